// WeftUpdateMonitor: the update monitor hook (VellumWorkbook.update_monitor). Its method
// `after_update` takes its cells through the array-list converter, which comes with the
// array-list wrapper; until then the type has its table, converters and built-ins.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftUpda_8FEA08F7", in binding order.
#define SV_ENTRIES_CF9D98CA_WeftUpdateMonitor(X)                                               \
    X(call_000_AfterUpdate, void, (void*, const PyStringArg*, const PyStringArg*,             \
                                   const VariantArg*))                                         \
    SV_GT_CLASS_BUILTINS(X)

SV_DECLARE_GENERATED_TABLE(PyHost_cs_CF9D98CA_WeftUpdateMonitor,
                           SV_ENTRIES_CF9D98CA_WeftUpdateMonitor)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_CF9D98CA_WeftUpdateMonitor,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftUpda_8FEA08F7",
                          SV_ENTRIES_CF9D98CA_WeftUpdateMonitor)

SV_DEFINE_GENERATED_CLASS(CF9D98CA, WeftUpdateMonitor, PyHost_cs_CF9D98CA_WeftUpdateMonitor,
                          PyShGeneratedClassVariant)
SV_DEFINE_CLASS_ARG_CONVERTER(CF9D98CA, WeftUpdateMonitor)
SV_DEFINE_CLASS_RESULT_CONVERTER(CF9D98CA, WeftUpdateMonitor)

static PyMethodDef wrpPy_tymd_CF9D98CA_WeftUpdateMonitor_CF9D98CA[] = {
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(CF9D98CA, WeftUpdateMonitor),
    {nullptr, nullptr, 0, nullptr}};

SV_DEFINE_GENERATED_TYPE_OBJECT(CF9D98CA, WeftUpdateMonitor,
                                wrpPy_tymd_CF9D98CA_WeftUpdateMonitor_CF9D98CA, nullptr,
                                wrapClrObject_tp_init_fault)
