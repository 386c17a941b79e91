/*
 * Keeps one process-wide on/off flag for host tracing. initialize sets it from COREHOST_TRACE,
 * while enable and disable set it directly. info, verbose and warning print only while the flag is
 * on, and error always prints.
 */
#include "host/host_trace.h"

#include <cstdarg>
#include <string>

#include "host/pal.nix.h"

namespace trace
{
bool g_enabled = false;

void initialize()
{
    if (g_enabled)
        return;
    std::string value;
    if (pal::getenv("COREHOST_TRACE", value))
    {
        // to_int follows strtol, so "1", " 2" and "3x" turn tracing on, while "0", "-1" and "abc"
        // leave it off.
        g_enabled = pal::to_int(value) > 0;
        if (g_enabled)
            info("%s", "CLR host tracing enabled");
    }
}

namespace
{
// info, verbose and warning print alike: only while tracing is on.
void out_if_enabled(const char* format, va_list args)
{
    if (g_enabled)
        pal::out_vprintf(format, args);
}
} // namespace

void info(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Each variadic front end forwards its va_list to one shared check, so the three levels differ
    // only in name.
    out_if_enabled(format, args);
    va_end(args);
}

void verbose(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    out_if_enabled(format, args);
    va_end(args);
}

void warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    out_if_enabled(format, args);
    va_end(args);
}

void error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    pal::err_vprintf(format, args);
    va_end(args);
}

void enable()
{
    g_enabled = true;
}

void disable()
{
    g_enabled = false;
}

bool is_enabled()
{
    return g_enabled;
}
} // namespace trace
