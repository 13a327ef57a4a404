// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <ctime>

namespace lanxing::testing {

// Sets an environment variable of this process.
inline void setEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

// Removes an environment variable of this process (on Windows an empty
// value is the same as none).
inline void unsetEnvironment(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// Makes the C library read TZ again.
inline void rereadTimeZone()
{
#ifdef _WIN32
    _tzset();
#else
    ::tzset();
#endif
}

} // namespace lanxing::testing
