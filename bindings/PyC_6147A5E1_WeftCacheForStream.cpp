// WeftCacheForStream: the stream cache hook (VellumWorkbook.cache_imp), which saves and
// loads streams by unique id.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftCach_A144DBE6", in binding order.
// clang-format off
#define SV_ENTRIES_6147A5E1_WeftCacheForStream(X)                                              \
    X(call_000_SaveStream, void, (void*, const VariantArg*, const PyStringArg*))              \
    X(call_000_LoadStream, void, (void*, const PyStringArg*, PyCollectionArg*))               \
    X(call_000_IsExisted, uint8_t, (void*, const PyStringArg*))                               \
    X(call_000_GetFileUrl, PyObject*, (void*, const PyStringArg*))                            \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_6147A5E1_WeftCacheForStream, SV_ENTRIES_6147A5E1_WeftCacheForStream)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_6147A5E1_WeftCacheForStream,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftCach_A144DBE6",
                          SV_ENTRIES_6147A5E1_WeftCacheForStream)

SV_DEFINE_GENERATED_CLASS(6147A5E1, WeftCacheForStream, PyHost_cs_6147A5E1_WeftCacheForStream,
                          PyShGeneratedClassVariant)
SV_DEFINE_CLASS_ARG_CONVERTER(6147A5E1, WeftCacheForStream)
SV_DEFINE_CLASS_RESULT_CONVERTER(6147A5E1, WeftCacheForStream)

namespace {
using T = PyHost_cs_6147A5E1_WeftCacheForStream;
using M = pyht::Methods<wrpPy_trts_6147A5E1_WeftCacheForStream>;
namespace arg = pyht::arg;
namespace res = pyht::res;
using pyht::overload;
}  // namespace

// save_stream has one overload. Its argument kinds, stream then uid, line up with the (const
// VariantArg*, const PyStringArg*) parameters of call_000_SaveStream in the entry table. The
// strings after the function pointer are the keyword names, in the same order.
PyObject* wrpPy_mtfn_6147A5E1_WeftCacheForStream_000_save_stream_6147A5E1(PyObject* self, PyObject* args,
                                                                          PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Void, arg::Stream, arg::Uid>(&T::call_000_SaveStream, "s", "uid"));
}

// call_000_LoadStream returns void and takes a trailing PyCollectionArg* out-parameter.
// res::Stream stands in the result slot for that out-parameter, so uid is the only Python
// argument.
PyObject* wrpPy_mtfn_6147A5E1_WeftCacheForStream_000_load_stream_6147A5E1(PyObject* self, PyObject* args,
                                                                          PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Stream, arg::Uid>(&T::call_000_LoadStream, "uid"));
}

// is_existed gets its answer as the uint8_t of call_000_IsExisted, given back through res::Bool.
PyObject* wrpPy_mtfn_6147A5E1_WeftCacheForStream_000_is_existed_6147A5E1(PyObject* self, PyObject* args,
                                                                         PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Bool, arg::Uid>(&T::call_000_IsExisted, "uid"));
}

// get_file_url uses res::Obj because its entry point already returns a PyObject*.
PyObject* wrpPy_mtfn_6147A5E1_WeftCacheForStream_000_get_file_url_6147A5E1(PyObject* self, PyObject* args,
                                                                           PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Obj, arg::Uid>(&T::call_000_GetFileUrl, "uid"));
}

// SV_CM pastes a short name into the full generated function name, so each row below must match a
// function defined above. It is undefined right after the table, so the short name does not stay
// defined past it.
#define SV_CM(name) wrpPy_mtfn_6147A5E1_WeftCacheForStream_000_##name##_6147A5E1
// The four bound methods come first, then the shared type and built-in entries. The all-null row
// ends the array, as CPython requires.
static PyMethodDef wrpPy_tymd_6147A5E1_WeftCacheForStream_6147A5E1[] = {
    SV_GC_METHOD("save_stream", SV_CM(save_stream), METH_VARARGS | METH_KEYWORDS),
    SV_GC_METHOD("load_stream", SV_CM(load_stream), METH_VARARGS | METH_KEYWORDS),
    SV_GC_METHOD("is_existed", SV_CM(is_existed), METH_VARARGS | METH_KEYWORDS),
    SV_GC_METHOD("get_file_url", SV_CM(get_file_url), METH_VARARGS | METH_KEYWORDS),
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(6147A5E1, WeftCacheForStream),
    {nullptr, nullptr, 0, nullptr}};
#undef SV_CM

// No property table is passed (nullptr), and the init slot is wrapClrObject_tp_init_fault.
// VellumWorkbook, by contrast, passes both a property table and its own constructor.
SV_DEFINE_GENERATED_TYPE_OBJECT(6147A5E1, WeftCacheForStream, wrpPy_tymd_6147A5E1_WeftCacheForStream_6147A5E1, nullptr,
                                wrapClrObject_tp_init_fault)
