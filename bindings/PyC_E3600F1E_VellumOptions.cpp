// VellumOptions: an object carrying the settings of Config as instance properties, plus the
// font folders (a string array) and the cache implementation.
#include "bindings/PyC_classes.h"
#include "bindings/PyC_settings_properties.h"
#include "bindings/PyHT.h"
#include "bindings/pygn_generic_wrappers.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumOp_A3D751D8", in binding order:
// the constructor, the getter and setter of each property in property order, the built-ins.
// clang-format off
#define SV_ENTRIES_E3600F1E_VellumOptions(X)                                                   \
    X(ctor_000_VellumOptions, void*, ())                                                       \
    X(get_SaveHtmlAsZip, SV_SETTING_RESULT_B, (void*))                                         \
    X(set_SaveHtmlAsZip, void, (void*, SV_SETTING_NATIVE_B))                                   \
    X(get_SkipInvisibleShapes, SV_SETTING_RESULT_B, (void*))                                   \
    X(set_SkipInvisibleShapes, void, (void*, SV_SETTING_NATIVE_B))                             \
    X(get_LazyLoading, SV_SETTING_RESULT_B, (void*))                                           \
    X(set_LazyLoading, void, (void*, SV_SETTING_NATIVE_B))                                     \
    X(get_SameImageDetecting, SV_SETTING_RESULT_B, (void*))                                    \
    X(set_SameImageDetecting, void, (void*, SV_SETTING_NATIVE_B))                              \
    X(get_AutoOptimizeForLargeCells, SV_SETTING_RESULT_B, (void*))                             \
    X(set_AutoOptimizeForLargeCells, void, (void*, SV_SETTING_NATIVE_B))                       \
    X(get_IslimitShapeOrImage, SV_SETTING_RESULT_B, (void*))                                   \
    X(set_IslimitShapeOrImage, void, (void*, SV_SETTING_NATIVE_B))                             \
    X(get_MaxShapeOrImageCount, SV_SETTING_RESULT_I, (void*))                                  \
    X(set_MaxShapeOrImageCount, void, (void*, SV_SETTING_NATIVE_I))                            \
    X(get_MaxTotalShapeOrImageCount, SV_SETTING_RESULT_I, (void*))                             \
    X(set_MaxTotalShapeOrImageCount, void, (void*, SV_SETTING_NATIVE_I))                       \
    X(get_MaxShapeOrImageWidthOrHeight, SV_SETTING_RESULT_I, (void*))                          \
    X(set_MaxShapeOrImageWidthOrHeight, void, (void*, SV_SETTING_NATIVE_I))                    \
    X(get_MaxPdfSaveSeconds, SV_SETTING_RESULT_I, (void*))                                     \
    X(set_MaxPdfSaveSeconds, void, (void*, SV_SETTING_NATIVE_I))                               \
    X(get_IgnoreEmptyContent, SV_SETTING_RESULT_B, (void*))                                    \
    X(set_IgnoreEmptyContent, void, (void*, SV_SETTING_NATIVE_B))                              \
    X(get_UsePrintArea, SV_SETTING_RESULT_B, (void*))                                          \
    X(set_UsePrintArea, void, (void*, SV_SETTING_NATIVE_B))                                    \
    X(get_IsCollaborative, SV_SETTING_RESULT_B, (void*))                                       \
    X(set_IsCollaborative, void, (void*, SV_SETTING_NATIVE_B))                                 \
    X(get_LoadTimeOut, SV_SETTING_RESULT_I, (void*))                                           \
    X(set_LoadTimeOut, void, (void*, SV_SETTING_NATIVE_I))                                     \
    X(get_ShowChartSheet, SV_SETTING_RESULT_B, (void*))                                        \
    X(set_ShowChartSheet, void, (void*, SV_SETTING_NATIVE_B))                                  \
    X(get_EmptySheetMaxRow, SV_SETTING_RESULT_I, (void*))                                      \
    X(set_EmptySheetMaxRow, void, (void*, SV_SETTING_NATIVE_I))                                \
    X(get_EmptySheetMaxCol, SV_SETTING_RESULT_I, (void*))                                      \
    X(set_EmptySheetMaxCol, void, (void*, SV_SETTING_NATIVE_I))                                \
    X(get_PictureCacheDirectory, SV_SETTING_RESULT_S, (void*))                                 \
    X(set_PictureCacheDirectory, void, (void*, SV_SETTING_NATIVE_S))                           \
    X(get_FileCacheDirectory, SV_SETTING_RESULT_S, (void*))                                    \
    X(set_FileCacheDirectory, void, (void*, SV_SETTING_NATIVE_S))                              \
    X(get_FontFolders, void*, (void*))                                                         \
    X(set_FontFolders, void, (void*, const VariantArg*))                                       \
    X(get_BaseRouteName, SV_SETTING_RESULT_S, (void*))                                         \
    X(set_BaseRouteName, void, (void*, SV_SETTING_NATIVE_S))                                   \
    X(get_CacheImp, void*, (void*))                                                            \
    X(set_CacheImp, void, (void*, void*))                                                      \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_E3600F1E_VellumOptions, SV_ENTRIES_E3600F1E_VellumOptions)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_E3600F1E_VellumOptions, "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumOp_A3D751D8",
                          SV_ENTRIES_E3600F1E_VellumOptions)

SV_DEFINE_GENERATED_CLASS(E3600F1E, VellumOptions, PyHost_cs_E3600F1E_VellumOptions, PyShGeneratedClassVariant)

namespace {
using T = PyHost_cs_E3600F1E_VellumOptions;
using W = wrpPy_trts_E3600F1E_VellumOptions;
namespace arg = pyht::arg;
namespace res = pyht::res;
using CacheImpArg = arg::Class<wrpPy_conv_py_to_clr_6147A5E1_WeftCacheForStream>;
using CacheImpRes = res::Class<wrpPy_conv_clr_to_py_6147A5E1_WeftCacheForStream>;
}  // namespace

// As a tp_init slot this returns 0, or -1 with a Python error set. The overload lists no argument
// types, so ctor_000_VellumOptions is called with none. This slot is what lets VellumOptions() be
// created from Python, unlike the result-only classes.
int wrpPy_tpsb_E3600F1E_VellumOptions_tp_init_E3600F1E(PyObject* self, PyObject* args, PyObject* kwds) {
    return pyht::construct<W>(self, args, kwds, pyht::overload<void*>(&T::ctor_000_VellumOptions));
}

// Property accessors (not gated): wrpPy_pafn_E3600F1E_VellumOptions_000_get_/set_<name>_E3600F1E,
// over the settings shared with Config, then over this class's own three properties.
// clang-format off
#define SV_OPT_ACCESSORS(py_name, Name, kind)                                                  \
    constexpr getter wrpPy_pafn_E3600F1E_VellumOptions_000_get_##py_name##_E3600F1E =          \
        &pyht::get_property<W, SV_SETTING_RES_##kind, &T::get_##Name>;                         \
    constexpr setter wrpPy_pafn_E3600F1E_VellumOptions_000_set_##py_name##_E3600F1E =          \
        &pyht::set_property<W, SV_SETTING_ARG_##kind(py_name), &T::set_##Name>;
// clang-format on
SV_SETTINGS_PROPERTIES(SV_OPT_ACCESSORS)

constexpr getter wrpPy_pafn_E3600F1E_VellumOptions_000_get_font_folders_E3600F1E =
    &pyht::get_property<W, res::StrArray, &T::get_FontFolders>;
// font_folders is typed directly, not through a SV_SETTING kind. The getter turns the void* from
// get_FontFolders into a string array through res::StrArray. This setter turns a Python value
// through arg::StrArray into the VariantArg that set_FontFolders takes.
constexpr setter wrpPy_pafn_E3600F1E_VellumOptions_000_set_font_folders_E3600F1E =
    &pyht::set_property<W, arg::StrArray, &T::set_FontFolders>;
// base_route_name is written by hand in the shape SV_OPT_ACCESSORS produces, because it is not in
// SV_SETTINGS_PROPERTIES; Config appends it to its own list instead. The constant names must be
// spelled exactly as below, because SV_OPT_ROW pastes base_route_name into them and the table
// would not compile otherwise.
constexpr getter wrpPy_pafn_E3600F1E_VellumOptions_000_get_base_route_name_E3600F1E =
    &pyht::get_property<W, SV_SETTING_RES_S, &T::get_BaseRouteName>;
// This follows the same pattern as every shared setting: the Python name is handed to
// SV_SETTING_ARG_S, and the native value goes to set_BaseRouteName.
constexpr setter wrpPy_pafn_E3600F1E_VellumOptions_000_set_base_route_name_E3600F1E =
    &pyht::set_property<W, SV_SETTING_ARG_S(base_route_name), &T::set_BaseRouteName>;
// cache_imp: the getter wraps the void* handle from get_CacheImp as a WeftCacheForStream through
// that class's result converter. It does not go through the settings kinds.
constexpr getter wrpPy_pafn_E3600F1E_VellumOptions_000_get_cache_imp_E3600F1E =
    &pyht::get_property<W, CacheImpRes, &T::get_CacheImp>;
// The setter unwraps a WeftCacheForStream through that class's argument converter and passes the
// raw void* that set_CacheImp takes.
constexpr setter wrpPy_pafn_E3600F1E_VellumOptions_000_set_cache_imp_E3600F1E =
    &pyht::set_property<W, CacheImpArg, &T::set_CacheImp>;

// The twenty-two instance properties in binding order.
// clang-format off
#define SV_OPT_ROW(py_name, Name, kind)                                                        \
    {SV_GS_NAME(#py_name), wrpPy_pafn_E3600F1E_VellumOptions_000_get_##py_name##_E3600F1E,      \
     wrpPy_pafn_E3600F1E_VellumOptions_000_set_##py_name##_E3600F1E, nullptr, nullptr},
// There are 22 rows: the 19 shared settings expanded from SV_SETTINGS_PROPERTIES, then
// font_folders, base_route_name and cache_imp. Each row pastes py_name into the get_ and set_
// constants above, so a property added to SV_SETTINGS_PROPERTIES also needs get_ and set_ entries
// in the entry list, or T::get_<Name> will not exist. SV_OPT_ROW ignores its kind argument, so A,
// S and C in the last three rows only label them.
static PyGetSetDef wrpPy_typd_E3600F1E_VellumOptions_E3600F1E[] = {
    SV_SETTINGS_PROPERTIES(SV_OPT_ROW)
    SV_OPT_ROW(font_folders, FontFolders, A)
    SV_OPT_ROW(base_route_name, BaseRouteName, S)
    SV_OPT_ROW(cache_imp, CacheImp, C)
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
// clang-format on

static PyMethodDef wrpPy_tymd_E3600F1E_VellumOptions_E3600F1E[] = {
    SV_GC_GET_TYPE_METHOD, SV_GC_BUILTIN_METHODS(E3600F1E, VellumOptions), {nullptr, nullptr, 0, nullptr}};

// The getset table supplies all 22 properties. Each has both a getter and a setter, so every
// option can be read and written on an instance.
SV_DEFINE_GENERATED_TYPE_OBJECT(E3600F1E, VellumOptions, wrpPy_tymd_E3600F1E_VellumOptions_E3600F1E,
                                wrpPy_typd_E3600F1E_VellumOptions_E3600F1E,
                                wrpPy_tpsb_E3600F1E_VellumOptions_tp_init_E3600F1E)
