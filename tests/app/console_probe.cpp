// SPDX-License-Identifier: MIT
// console_probe: a window program (no console of its own on Windows) that
// joins the console it was started from, as the main program's terminal
// modes do, and writes one line to standard output and one to standard error.
#include "app/console/terminal.h"

#include <iostream>

int main()
{
    lanxing::attachToParentConsole();
    std::cout << "console_probe: 标准输出" << std::endl;
    std::cerr << "console_probe: 标准错误" << std::endl;
    return std::cout && std::cerr ? 0 : 1;
}
