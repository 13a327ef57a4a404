// SPDX-License-Identifier: MIT
// A harmless program for the update tests: it writes its arguments (UTF-8)
// to started.txt in the working directory, each followed by a NUL byte.
#include "common/program_arguments.h"

#include <fstream>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = lanxing::programArguments(argc, argv);
    std::ofstream out("started.txt", std::ios::binary | std::ios::trunc);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        out << arguments[i] << '\0';
    return out ? 0 : 1;
}
