/*
 * Hands the arguments, program name included, to runProgram and exits with its result.
 */
#include "app/program.hpp"

int main(int argc, char** argv) {
    return vorn::runProgram(argc, argv);
}
