#pragma once

// Host tracing: printf-formatted lines ending in "\r\n" on standard output, printed only
// when the environment variable COREHOST_TRACE holds an integer above 0.
namespace trace
{
extern bool g_enabled;

// Reads COREHOST_TRACE while tracing is off; once on, tracing stays on.
void initialize();

void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void verbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Always printed, to standard error.
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

void enable();
void disable();
bool is_enabled();
} // namespace trace
