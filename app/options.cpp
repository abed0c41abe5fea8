#include "app/options.hpp"

namespace vorn {

int runProgram(int argc, char** argv) {
    (void)argv;
    return argc <= 1 ? 1 : 0;
}

}  // namespace vorn
