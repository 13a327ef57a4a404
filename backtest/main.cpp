// SPDX-License-Identifier: MIT
#include "backtest/backtest.h"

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
    return lanxing::runBacktest(argc, argv, std::cout, std::cerr);
}
