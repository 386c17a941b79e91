// Starting the .NET side: the host, the managed bridge and the native callbacks.
#pragma once
#include <string>

// Starts the host on first use, binds ExchangeHost, registers every native callback,
// runs "InitServices" and requires a valid ObjectHost. 0, or -1 with a Python
// exception pending (RuntimeError, before anything starts, when no generic callback
// tables are registered). `assembly` must live for the whole process.
int initialize_clr_host(std::string text, const char* assembly, bool debug, std::string host, std::string module);

// The table of the nine static callback tables handed to the managed side.
void*** get_all_py_wrapper_callbacks();
// Registers the table of the generic callback tables handed to the managed side. They
// belong to the bindings above this layer, which register them before starting the host.
void fn_register_generic_callbacks(void*** tables);
