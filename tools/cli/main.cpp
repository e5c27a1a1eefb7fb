/*
 * Passes the arguments after the program's name and the standard streams to Run, whose result is
 * the exit status.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/stdio_output.h"

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    vq::cli::StdioOutput standard_output(stdout);
    std::ostream out(&standard_output);
    return vq::cli::Run(args, std::cin, out, std::cerr);
}
