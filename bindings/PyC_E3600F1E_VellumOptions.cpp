// VellumOptions: an object carrying the settings of Config as instance properties, plus the
// font folders (a string array) and the cache implementation.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"
#include "bindings/PyC_settings_properties.h"
#include "bindings/pygn_generic_wrappers.h"

// The twenty-two instance properties in binding order; kind A string array, C the cache.
#define SV_OPTIONS_PROPERTIES(P, X)                                                            \
    SV_SETTINGS_PROPERTIES(P, X)                                                               \
    P(X, font_folders, FontFolders, A)                                                         \
    P(X, base_route_name, BaseRouteName, S)                                                    \
    P(X, cache_imp, CacheImp, C)

#define SV_SETTING_RESULT_A void*
#define SV_SETTING_RESULT_C void*
#define SV_SETTING_NATIVE_A const VariantArg*
#define SV_SETTING_NATIVE_C void*
#define SV_OPT_ENTRIES(X, py_name, Name, kind)                                                 \
    X(get_##Name, SV_SETTING_RESULT_##kind, (void*))                                           \
    X(set_##Name, void, (void*, SV_SETTING_NATIVE_##kind))

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumOp_A3D751D8", in binding order.
#define SV_ENTRIES_E3600F1E_VellumOptions(X)                                                   \
    X(ctor_000_VellumOptions, void*, ())                                                       \
    SV_OPTIONS_PROPERTIES(SV_OPT_ENTRIES, X)                                                   \
    SV_GT_CLASS_BUILTINS(X)

SV_DECLARE_GENERATED_TABLE(PyHost_cs_E3600F1E_VellumOptions, SV_ENTRIES_E3600F1E_VellumOptions)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_E3600F1E_VellumOptions,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumOp_A3D751D8",
                          SV_ENTRIES_E3600F1E_VellumOptions)

SV_DEFINE_GENERATED_CLASS(E3600F1E, VellumOptions, PyHost_cs_E3600F1E_VellumOptions,
                          PyShGeneratedClassVariant)

namespace {
using T = PyHost_cs_E3600F1E_VellumOptions;
using W = wrpPy_trts_E3600F1E_VellumOptions;
namespace arg = pyht::arg;
namespace res = pyht::res;
using CacheImpArg = arg::Class<wrpPy_conv_py_to_clr_6147A5E1_WeftCacheForStream>;
using CacheImpRes = res::Class<wrpPy_conv_clr_to_py_6147A5E1_WeftCacheForStream>;
}  // namespace

int wrpPy_tpsb_E3600F1E_VellumOptions_tp_init_E3600F1E(PyObject* self, PyObject* args, PyObject* kwds) {
    return pyht::construct<W>(self, args, kwds, pyht::overload<void*>(&T::ctor_000_VellumOptions));
}

// Property accessors (not gated): wrpPy_pafn_E3600F1E_VellumOptions_000_get_/set_<name>_E3600F1E.
#define SV_SETTING_RES_A res::StrArray
#define SV_SETTING_RES_C CacheImpRes
#define SV_SETTING_ARG_A arg::StrArray
#define SV_SETTING_ARG_C CacheImpArg
#define SV_OPT_ACCESSORS(X, py_name, Name, kind)                                               \
    constexpr getter wrpPy_pafn_E3600F1E_VellumOptions_000_get_##py_name##_E3600F1E =          \
        &pyht::get_property<W, SV_SETTING_RES_##kind, &T::get_##Name>;                         \
    constexpr setter wrpPy_pafn_E3600F1E_VellumOptions_000_set_##py_name##_E3600F1E =          \
        &pyht::set_property<W, SV_SETTING_ARG_##kind, &T::set_##Name>;
SV_OPTIONS_PROPERTIES(SV_OPT_ACCESSORS, )

#define SV_OPT_ROW(X, py_name, Name, kind)                                                     \
    {SV_GS_NAME(#py_name), wrpPy_pafn_E3600F1E_VellumOptions_000_get_##py_name##_E3600F1E,      \
     wrpPy_pafn_E3600F1E_VellumOptions_000_set_##py_name##_E3600F1E, nullptr, nullptr},
static PyGetSetDef wrpPy_typd_E3600F1E_VellumOptions_E3600F1E[] = {
    SV_OPTIONS_PROPERTIES(SV_OPT_ROW, ){nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyMethodDef wrpPy_tymd_E3600F1E_VellumOptions_E3600F1E[] = {
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(E3600F1E, VellumOptions),
    {nullptr, nullptr, 0, nullptr}};

SV_DEFINE_GENERATED_TYPE_OBJECT(E3600F1E, VellumOptions, wrpPy_tymd_E3600F1E_VellumOptions_E3600F1E,
                                wrpPy_typd_E3600F1E_VellumOptions_E3600F1E,
                                wrpPy_tpsb_E3600F1E_VellumOptions_tp_init_E3600F1E)
