// WeftAbstractCalculationEngine: the calculation engine hook
// (VellumWorkbook.calculate_engine); `calculate(data)` hands one WeftCalculationData to the
// managed engine (None passes a null handle).
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftAbst_FD83B00D", in binding order.
// clang-format off
#define SV_ENTRIES_3D293881_WeftAbstractCalculationEngine(X)                                   \
    X(call_000_Calculate, void, (void*, void*))                                                \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_3D293881_WeftAbstractCalculationEngine,
                           SV_ENTRIES_3D293881_WeftAbstractCalculationEngine)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_3D293881_WeftAbstractCalculationEngine,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftAbst_FD83B00D",
                          SV_ENTRIES_3D293881_WeftAbstractCalculationEngine)

SV_DEFINE_GENERATED_CLASS(3D293881, WeftAbstractCalculationEngine, PyHost_cs_3D293881_WeftAbstractCalculationEngine,
                          PyShGeneratedClassVariant)
SV_DEFINE_CLASS_ARG_CONVERTER(3D293881, WeftAbstractCalculationEngine)
SV_DEFINE_CLASS_RESULT_CONVERTER(3D293881, WeftAbstractCalculationEngine)

namespace {
using T = PyHost_cs_3D293881_WeftAbstractCalculationEngine;
using M = pyht::Methods<wrpPy_trts_3D293881_WeftAbstractCalculationEngine>;
using Data = pyht::arg::Class<wrpPy_conv_py_to_clr_9B5A00BD_WeftCalculationData>;
}  // namespace

PyObject* wrpPy_mtfn_3D293881_WeftAbstractCalculationEngine_000_calculate_3D293881(PyObject* self, PyObject* args,
                                                                                   PyObject* kwds) {
    return M::instance(self, args, kwds, pyht::overload<pyht::res::Void, Data>(&T::call_000_Calculate, "data"));
}

static PyMethodDef wrpPy_tymd_3D293881_WeftAbstractCalculationEngine_3D293881[] = {
    SV_GC_METHOD("calculate", wrpPy_mtfn_3D293881_WeftAbstractCalculationEngine_000_calculate_3D293881,
                 METH_VARARGS | METH_KEYWORDS),
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(3D293881, WeftAbstractCalculationEngine),
    {nullptr, nullptr, 0, nullptr}};

SV_DEFINE_GENERATED_TYPE_OBJECT(3D293881, WeftAbstractCalculationEngine,
                                wrpPy_tymd_3D293881_WeftAbstractCalculationEngine_3D293881, nullptr,
                                wrapClrObject_tp_init_fault)
