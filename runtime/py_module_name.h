// The Python name of the extension module, and of its sub-modules; every type's own name
// begins with one of them (for example SV_INTEROP_NAME "._StreamWrapper").
#pragma once

#define SV_MODULE_NAME "orlask.sheetvellum"
#define SV_BINDERY_NAME SV_MODULE_NAME "._bindery"
#define SV_INTEROP_NAME SV_BINDERY_NAME "._interop"
#define SV_GENERIC_NAME SV_BINDERY_NAME "._generic"
