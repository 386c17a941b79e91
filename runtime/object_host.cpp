#include "runtime/object_host.h"

SV_DEFINE_ENTRY_TABLE(ObjectHost, EntryPointTable, "Orlask.Bindery.Interop.ObjectHost", SV_ENTRIES_ObjectHost)
