// WeftUpdateMonitor: the update monitor hook (VellumWorkbook.update_monitor). Its method
// `after_update(op, uid, cells)` takes the cells through the array-list converter: None, a
// managed ArrayList, a Python list or another sized sequence.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"
#include "runtime/py_arrays.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftUpda_8FEA08F7", in binding order.
// clang-format off
#define SV_ENTRIES_CF9D98CA_WeftUpdateMonitor(X)                                               \
    X(call_000_AfterUpdate, void, (void*, const PyStringArg*, const PyStringArg*,             \
                                   const VariantArg*))                                         \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_CF9D98CA_WeftUpdateMonitor, SV_ENTRIES_CF9D98CA_WeftUpdateMonitor)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_CF9D98CA_WeftUpdateMonitor,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftUpda_8FEA08F7",
                          SV_ENTRIES_CF9D98CA_WeftUpdateMonitor)

SV_DEFINE_GENERATED_CLASS(CF9D98CA, WeftUpdateMonitor, PyHost_cs_CF9D98CA_WeftUpdateMonitor, PyShGeneratedClassVariant)
SV_DEFINE_CLASS_ARG_CONVERTER(CF9D98CA, WeftUpdateMonitor)
SV_DEFINE_CLASS_RESULT_CONVERTER(CF9D98CA, WeftUpdateMonitor)

namespace {
using T = PyHost_cs_CF9D98CA_WeftUpdateMonitor;
using M = pyht::Methods<wrpPy_trts_CF9D98CA_WeftUpdateMonitor>;
namespace arg = pyht::arg;

// The cells: an array-list record (kind 0 handle, 2 list, 3 sequence).
using ArrList = arg::VariantOf<wrpPye_conv_py_to_clr_arrlist>;
}  // namespace

PyObject* wrpPy_mtfn_CF9D98CA_WeftUpdateMonitor_000_after_update_CF9D98CA(PyObject* self, PyObject* args,
                                                                          PyObject* kwds) {
    return M::instance(
        self, args, kwds,
        pyht::overload<pyht::res::Void, arg::Str, arg::Uid, ArrList>(&T::call_000_AfterUpdate, "op", "uid", "cells"));
}

static PyMethodDef wrpPy_tymd_CF9D98CA_WeftUpdateMonitor_CF9D98CA[] = {
    SV_GC_METHOD("after_update", wrpPy_mtfn_CF9D98CA_WeftUpdateMonitor_000_after_update_CF9D98CA,
                 METH_VARARGS | METH_KEYWORDS),
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(CF9D98CA, WeftUpdateMonitor),
    {nullptr, nullptr, 0, nullptr}};

SV_DEFINE_GENERATED_TYPE_OBJECT(CF9D98CA, WeftUpdateMonitor, wrpPy_tymd_CF9D98CA_WeftUpdateMonitor_CF9D98CA, nullptr,
                                wrapClrObject_tp_init_fault)
