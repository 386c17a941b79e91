// WeftCalculationData: one calculation request handed to the calculation engine: the cell,
// its sheet, formula and values, the parameters by index, and the one writable member, the
// calculated value. Python cannot construct one; its object results are passed on as the
// managed side built them.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftCalc_5BB4A13D", in binding order.
// clang-format off
#define SV_ENTRIES_9B5A00BD_WeftCalculationData(X)                                             \
    X(call_000_GetParamValue, PyObject*, (void*, int32_t))                                     \
    X(call_000_GetParamText, PyObject*, (void*, int32_t))                                      \
    X(get_CalculatedValue, PyObject*, (void*))                                                 \
    X(set_CalculatedValue, void, (void*, const VariantArg*))                                   \
    X(get_Row, int32_t, (void*))                                                               \
    X(get_Column, int32_t, (void*))                                                            \
    X(get_StringValue, PyObject*, (void*))                                                     \
    X(get_Value, PyObject*, (void*))                                                           \
    X(get_Formula, PyObject*, (void*))                                                         \
    X(get_SheetName, PyObject*, (void*))                                                       \
    X(get_FunctionName, PyObject*, (void*))                                                    \
    X(get_ParamCount, int32_t, (void*))                                                        \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_9B5A00BD_WeftCalculationData, SV_ENTRIES_9B5A00BD_WeftCalculationData)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_9B5A00BD_WeftCalculationData,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftCalc_5BB4A13D",
                          SV_ENTRIES_9B5A00BD_WeftCalculationData)

SV_DEFINE_GENERATED_CLASS(9B5A00BD, WeftCalculationData, PyHost_cs_9B5A00BD_WeftCalculationData,
                          PyShGeneratedClassVariant)
SV_DEFINE_CLASS_ARG_CONVERTER(9B5A00BD, WeftCalculationData)

namespace {
using T = PyHost_cs_9B5A00BD_WeftCalculationData;
using W = wrpPy_trts_9B5A00BD_WeftCalculationData;
using M = pyht::Methods<W>;
namespace arg = pyht::arg;
namespace res = pyht::res;
using pyht::overload;
}  // namespace

// get_param_value(index) binds one int under the keyword name index. Both get_param_value(2) and
// get_param_value(index=2) reach GetParamValue with the int32_t 2. The PyObject* that comes back
// is returned through res::Obj.
PyObject* wrpPy_mtfn_9B5A00BD_WeftCalculationData_000_get_param_value_9B5A00BD(PyObject* self, PyObject* args,
                                                                               PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Obj, arg::Int>(&T::call_000_GetParamValue, "index"));
}

// This handles arguments exactly as get_param_value does; it differs only in calling the
// GetParamText table entry.
PyObject* wrpPy_mtfn_9B5A00BD_WeftCalculationData_000_get_param_text_9B5A00BD(PyObject* self, PyObject* args,
                                                                              PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Obj, arg::Int>(&T::call_000_GetParamText, "index"));
}

// For example, SV_GETTER(res::Int, Row) expands to &pyht::get_property<W, res::Int, &T::get_Row>.
// Res chooses the result converter, so it has to fit the entry's declared return type: res::Int
// for int32_t and res::Obj for PyObject*. The macro is undefined right after the table.
#define SV_GETTER(Res, Name) &pyht::get_property<W, Res, &T::get_##Name>
// calculated_value is the one row with a setter. That setter turns any Python object through
// arg::Object into the VariantArg that set_CalculatedValue takes. All the other rows have a null
// setter, so CPython's getset descriptor raises AttributeError when Python assigns to them.
static PyGetSetDef wrpPy_typd_9B5A00BD_WeftCalculationData_9B5A00BD[] = {
    {SV_GS_NAME("calculated_value"), SV_GETTER(res::Obj, CalculatedValue),
     &pyht::set_property<W, arg::Object, &T::set_CalculatedValue>, nullptr, nullptr},
    {SV_GS_NAME("row"), SV_GETTER(res::Int, Row), nullptr, nullptr, nullptr},
    {SV_GS_NAME("column"), SV_GETTER(res::Int, Column), nullptr, nullptr, nullptr},
    {SV_GS_NAME("string_value"), SV_GETTER(res::Obj, StringValue), nullptr, nullptr, nullptr},
    {SV_GS_NAME("value"), SV_GETTER(res::Obj, Value), nullptr, nullptr, nullptr},
    {SV_GS_NAME("formula"), SV_GETTER(res::Obj, Formula), nullptr, nullptr, nullptr},
    {SV_GS_NAME("sheet_name"), SV_GETTER(res::Obj, SheetName), nullptr, nullptr, nullptr},
    {SV_GS_NAME("function_name"), SV_GETTER(res::Obj, FunctionName), nullptr, nullptr, nullptr},
    {SV_GS_NAME("param_count"), SV_GETTER(res::Int, ParamCount), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
#undef SV_GETTER

// SV_CM(get_param_value) pastes into
// wrpPy_mtfn_9B5A00BD_WeftCalculationData_000_get_param_value_9B5A00BD. The rows therefore name
// the functions above, and a rename on only one side fails to compile.
#define SV_CM(name) wrpPy_mtfn_9B5A00BD_WeftCalculationData_000_##name##_9B5A00BD
// Both methods use METH_VARARGS | METH_KEYWORDS because their wrappers accept the keyword index.
// The all-null row has to stay last.
static PyMethodDef wrpPy_tymd_9B5A00BD_WeftCalculationData_9B5A00BD[] = {
    SV_GC_METHOD("get_param_value", SV_CM(get_param_value), METH_VARARGS | METH_KEYWORDS),
    SV_GC_METHOD("get_param_text", SV_CM(get_param_text), METH_VARARGS | METH_KEYWORDS),
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(9B5A00BD, WeftCalculationData),
    {nullptr, nullptr, 0, nullptr}};
#undef SV_CM

// There is no constructor entry, and the init slot is wrapClrObject_tp_init_fault, so Python code
// cannot build one. The class argument converter defined above is what lets an existing instance
// be passed back into managed calls.
SV_DEFINE_GENERATED_TYPE_OBJECT(9B5A00BD, WeftCalculationData, wrpPy_tymd_9B5A00BD_WeftCalculationData_9B5A00BD,
                                wrpPy_typd_9B5A00BD_WeftCalculationData_9B5A00BD, wrapClrObject_tp_init_fault)
