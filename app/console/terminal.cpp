// SPDX-License-Identifier: MIT
#include "app/console/terminal.h"

#ifdef _WIN32
#  include <io.h>
#  include <cstdio>
#else
#  include <unistd.h>
#endif

namespace lanxing {

bool standardInputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

} // namespace lanxing
