// WeftCellException: the report of one cell error, with its text and its WeftExceptionType
// code. An ordinary wrapper (its base is object): the module never raises it.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"
#include "bindings/PyJ_sheetvel_B4299C94.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftCell_5303E4CA", in binding order.
// clang-format off
#define SV_ENTRIES_932856B5_WeftCellException(X)                                               \
    X(call_000_ToString, PyObject*, (void*))                                                   \
    X(get_Code, int32_t, (void*))                                                              \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_932856B5_WeftCellException, SV_ENTRIES_932856B5_WeftCellException)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_932856B5_WeftCellException,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftCell_5303E4CA",
                          SV_ENTRIES_932856B5_WeftCellException)

SV_DEFINE_GENERATED_CLASS(932856B5, WeftCellException, PyHost_cs_932856B5_WeftCellException, PyShGeneratedClassVariant)

namespace {
using T = PyHost_cs_932856B5_WeftCellException;
using W = wrpPy_trts_932856B5_WeftCellException;
using M = pyht::Methods<W>;
namespace res = pyht::res;
using Code = res::Enum<wrpPy_conv_clr_to_py_E5FBC96E_WeftExceptionType>;
}  // namespace

// Python's to_string(). It is registered with METH_NOARGS, so CPython always passes a null second
// argument, which goes unnamed here. M::noargs hands the instance to the ToString table entry and
// returns that entry's PyObject* through res::Obj.
PyObject* wrpPy_mtfn_932856B5_WeftCellException_000_to_string_932856B5(PyObject* self, PyObject*) {
    return M::noargs<res::Obj>(self, &T::call_000_ToString);
}

// code is the only property and is read-only, since its setter is null. The int32_t from get_Code
// becomes a Python value through the WeftExceptionType enum converter, so what code returns
// follows that converter.
static PyGetSetDef wrpPy_typd_932856B5_WeftCellException_932856B5[] = {
    {SV_GS_NAME("code"), &pyht::get_property<W, Code, &T::get_Code>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// The row order is to_string, get-type, then the class built-ins. The all-null row ends the table,
// so any new row goes above it.
static PyMethodDef wrpPy_tymd_932856B5_WeftCellException_932856B5[] = {
    {"to_string", wrpPy_mtfn_932856B5_WeftCellException_000_to_string_932856B5, METH_NOARGS, nullptr},
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(932856B5, WeftCellException),
    {nullptr, nullptr, 0, nullptr}};

// The entry list has no constructor, and the init slot is wrapClrObject_tp_init_fault, so a call
// like WeftCellException() from Python does not reach the managed side.
SV_DEFINE_GENERATED_TYPE_OBJECT(932856B5, WeftCellException, wrpPy_tymd_932856B5_WeftCellException_932856B5,
                                wrpPy_typd_932856B5_WeftCellException_932856B5, wrapClrObject_tp_init_fault)
