/*
 * Hands the arguments after argv[0] and the standard streams to Run, whose result is the exit
 * status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vq::cli::Run(args, std::cin, std::cout, std::cerr);
}
