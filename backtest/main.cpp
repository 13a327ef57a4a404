// SPDX-License-Identifier: MIT
#include "backtest/backtest.h"
#include "common/program_arguments.h"

#include <iostream>

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The plan text carries its own CR LF line ends.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::vector<std::string> arguments = lanxing::programArguments(argc, argv);
    const std::vector<const char*> pointers = lanxing::argumentPointers(arguments);
    return lanxing::runBacktest(static_cast<int>(arguments.size()), pointers.data(), std::cout, std::cerr);
}
