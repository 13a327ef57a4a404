// SPDX-License-Identifier: MIT
// exec_probe PROGRAM [ARGUMENTS...]: hands itself over to PROGRAM the way the
// main program starts the updater.
#include "common/program_arguments.h"
#include "update/process_exec.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = lanxing::programArguments(argc, argv);
    if (arguments.size() < 2)
        return 2;
    std::string error;
    lanxing::replaceProcess(std::filesystem::u8path(arguments[1]),
                            std::vector<std::string>(arguments.begin() + 2, arguments.end()), error);
    std::cerr << "exec_probe: " << error << '\n';
    return 3;
}
