// The entry point: the three option sources read into jobs, every job run in order, and the
// closing line.
#pragma once

namespace vorn {

// The whole program: reads the three option sources, runs every job, prints the closing line.
// Returns one of the exit statuses of options.hpp.
int runProgram(int argc, char** argv);

}  // namespace vorn
