// The fake wrapper library without its coreclr_wrap_shutdown entry point.
#define FAKEWRAP_NO_SHUTDOWN
#include "testlib_fakewrap.cpp"
