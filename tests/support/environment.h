// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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

// Lets a test set the time zone (set()); gives the process its zone back
// when it goes, whatever the test did meanwhile.
class TimeZoneOverride {
public:
    TimeZoneOverride()
    {
        if (const char* zone = std::getenv("TZ"))
            m_saved = zone;
    }
    ~TimeZoneOverride()
    {
        if (m_saved)
            setEnvironment("TZ", m_saved->c_str());
        else
            unsetEnvironment("TZ");
        rereadTimeZone();
    }
    TimeZoneOverride(const TimeZoneOverride&) = delete;
    TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;

    void set(const char* zone)
    {
        setEnvironment("TZ", zone);
        rereadTimeZone();
    }

private:
    std::optional<std::string> m_saved;
};

} // namespace lanxing::testing
