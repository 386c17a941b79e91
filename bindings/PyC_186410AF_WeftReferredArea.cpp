// WeftReferredArea: a cell area that a formula refers to (its bounds, sheet, external file
// and values). Python cannot construct one; areas reach Python as parameter values of a
// WeftCalculationData, typed by the type registry. The properties keep the managed
// declaration order (ends before starts).
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftRefe_58B61DBF", in binding order.
// clang-format off
#define SV_ENTRIES_186410AF_WeftReferredArea(X)                                                \
    X(call_000_GetValues, PyObject*, (void*))                                                  \
    X(call_000_GetValue, PyObject*, (void*, int32_t, int32_t))                                 \
    X(get_IsExternalLink, uint8_t, (void*))                                                    \
    X(get_ExternalFileName, PyObject*, (void*))                                                \
    X(get_SheetName, PyObject*, (void*))                                                       \
    X(get_IsArea, uint8_t, (void*))                                                            \
    X(get_EndColumn, int32_t, (void*))                                                         \
    X(get_StartColumn, int32_t, (void*))                                                       \
    X(get_EndRow, int32_t, (void*))                                                            \
    X(get_StartRow, int32_t, (void*))                                                          \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_186410AF_WeftReferredArea, SV_ENTRIES_186410AF_WeftReferredArea)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_186410AF_WeftReferredArea, "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftRefe_58B61DBF",
                          SV_ENTRIES_186410AF_WeftReferredArea)

SV_DEFINE_GENERATED_CLASS(186410AF, WeftReferredArea, PyHost_cs_186410AF_WeftReferredArea, PyShGeneratedClassVariant)

namespace {
using T = PyHost_cs_186410AF_WeftReferredArea;
using W = wrpPy_trts_186410AF_WeftReferredArea;
using M = pyht::Methods<W>;
namespace arg = pyht::arg;
namespace res = pyht::res;
using pyht::overload;
}  // namespace

PyObject* wrpPy_mtfn_186410AF_WeftReferredArea_000_get_values_186410AF(PyObject* self, PyObject*) {
    return M::noargs<res::Obj>(self, &T::call_000_GetValues);
}

PyObject* wrpPy_mtfn_186410AF_WeftReferredArea_000_get_value_186410AF(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Obj, arg::Int, arg::Int>(&T::call_000_GetValue, "row_offset", "col_offset"));
}

// clang-format off
#define SV_GETTER(py_name, Res, Name)                                                          \
    {SV_GS_NAME(py_name), &pyht::get_property<W, Res, &T::get_##Name>, nullptr, nullptr, nullptr}
// clang-format on
static PyGetSetDef wrpPy_typd_186410AF_WeftReferredArea_186410AF[] = {
    SV_GETTER("is_external_link", res::Bool, IsExternalLink),
    SV_GETTER("external_file_name", res::Obj, ExternalFileName),
    SV_GETTER("sheet_name", res::Obj, SheetName),
    SV_GETTER("is_area", res::Bool, IsArea),
    SV_GETTER("end_column", res::Int, EndColumn),
    SV_GETTER("start_column", res::Int, StartColumn),
    SV_GETTER("end_row", res::Int, EndRow),
    SV_GETTER("start_row", res::Int, StartRow),
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
#undef SV_GETTER

#define SV_CM(name) wrpPy_mtfn_186410AF_WeftReferredArea_000_##name##_186410AF
static PyMethodDef wrpPy_tymd_186410AF_WeftReferredArea_186410AF[] = {
    {"get_values", SV_CM(get_values), METH_NOARGS, nullptr},
    SV_GC_METHOD("get_value", SV_CM(get_value), METH_VARARGS | METH_KEYWORDS),
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(186410AF, WeftReferredArea),
    {nullptr, nullptr, 0, nullptr}};
#undef SV_CM

SV_DEFINE_GENERATED_TYPE_OBJECT(186410AF, WeftReferredArea, wrpPy_tymd_186410AF_WeftReferredArea_186410AF,
                                wrpPy_typd_186410AF_WeftReferredArea_186410AF, wrapClrObject_tp_init_fault)
