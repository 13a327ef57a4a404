// SPDX-License-Identifier: MIT
// exec_probe PROGRAM [ARGUMENTS...]: hands itself over to PROGRAM the way the
// main program starts the updater.
#include "update/process_exec.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string error;
    lanxing::replaceProcess(argv[1], std::vector<std::string>(argv + 2, argv + argc), error);
    std::cerr << "exec_probe: " << error << '\n';
    return 3;
}
