// Config: the process-wide settings of the spreadsheet library as twenty static properties,
// read through _FieldDescrType descriptors and written through set_<name>, and the two
// static methods that set the font folders.
#include "bindings/PyC_classes.h"
#include "bindings/PyC_settings_properties.h"
#include "bindings/PyHT.h"
#include "bindings/pygn_generic_wrappers.h"

// The twenty static properties in binding order.
// clang-format off
#define SV_CONFIG_PROPERTIES(P)                                                                \
    SV_SETTINGS_PROPERTIES(P)                                                                  \
    P(base_route_name, BaseRouteName, S)
// clang-format on

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_Config_30373446", in binding order:
// the constructor, the two methods, the getter and setter of each property in property
// order, the built-ins.
// clang-format off
#define SV_ENTRIES_F0453045_Config(X)                                                          \
    X(ctor_000_Config, void*, ())                                                              \
    X(call_000_SetFontFolder, void, (const PyStringArg*, uint8_t))                             \
    X(call_000_SetFontFolders, void, (const VariantArg*, uint8_t))                             \
    X(getsa_SaveHtmlAsZip, SV_SETTING_RESULT_B, ())                                            \
    X(setsa_SaveHtmlAsZip, void, (SV_SETTING_NATIVE_B))                                        \
    X(getsa_SkipInvisibleShapes, SV_SETTING_RESULT_B, ())                                      \
    X(setsa_SkipInvisibleShapes, void, (SV_SETTING_NATIVE_B))                                  \
    X(getsa_LazyLoading, SV_SETTING_RESULT_B, ())                                              \
    X(setsa_LazyLoading, void, (SV_SETTING_NATIVE_B))                                          \
    X(getsa_SameImageDetecting, SV_SETTING_RESULT_B, ())                                       \
    X(setsa_SameImageDetecting, void, (SV_SETTING_NATIVE_B))                                   \
    X(getsa_AutoOptimizeForLargeCells, SV_SETTING_RESULT_B, ())                                \
    X(setsa_AutoOptimizeForLargeCells, void, (SV_SETTING_NATIVE_B))                            \
    X(getsa_IslimitShapeOrImage, SV_SETTING_RESULT_B, ())                                      \
    X(setsa_IslimitShapeOrImage, void, (SV_SETTING_NATIVE_B))                                  \
    X(getsa_MaxShapeOrImageCount, SV_SETTING_RESULT_I, ())                                     \
    X(setsa_MaxShapeOrImageCount, void, (SV_SETTING_NATIVE_I))                                 \
    X(getsa_MaxTotalShapeOrImageCount, SV_SETTING_RESULT_I, ())                                \
    X(setsa_MaxTotalShapeOrImageCount, void, (SV_SETTING_NATIVE_I))                            \
    X(getsa_MaxShapeOrImageWidthOrHeight, SV_SETTING_RESULT_I, ())                             \
    X(setsa_MaxShapeOrImageWidthOrHeight, void, (SV_SETTING_NATIVE_I))                         \
    X(getsa_MaxPdfSaveSeconds, SV_SETTING_RESULT_I, ())                                        \
    X(setsa_MaxPdfSaveSeconds, void, (SV_SETTING_NATIVE_I))                                    \
    X(getsa_IgnoreEmptyContent, SV_SETTING_RESULT_B, ())                                       \
    X(setsa_IgnoreEmptyContent, void, (SV_SETTING_NATIVE_B))                                   \
    X(getsa_UsePrintArea, SV_SETTING_RESULT_B, ())                                             \
    X(setsa_UsePrintArea, void, (SV_SETTING_NATIVE_B))                                         \
    X(getsa_IsCollaborative, SV_SETTING_RESULT_B, ())                                          \
    X(setsa_IsCollaborative, void, (SV_SETTING_NATIVE_B))                                      \
    X(getsa_LoadTimeOut, SV_SETTING_RESULT_I, ())                                              \
    X(setsa_LoadTimeOut, void, (SV_SETTING_NATIVE_I))                                          \
    X(getsa_ShowChartSheet, SV_SETTING_RESULT_B, ())                                           \
    X(setsa_ShowChartSheet, void, (SV_SETTING_NATIVE_B))                                       \
    X(getsa_EmptySheetMaxRow, SV_SETTING_RESULT_I, ())                                         \
    X(setsa_EmptySheetMaxRow, void, (SV_SETTING_NATIVE_I))                                     \
    X(getsa_EmptySheetMaxCol, SV_SETTING_RESULT_I, ())                                         \
    X(setsa_EmptySheetMaxCol, void, (SV_SETTING_NATIVE_I))                                     \
    X(getsa_PictureCacheDirectory, SV_SETTING_RESULT_S, ())                                    \
    X(setsa_PictureCacheDirectory, void, (SV_SETTING_NATIVE_S))                                \
    X(getsa_FileCacheDirectory, SV_SETTING_RESULT_S, ())                                       \
    X(setsa_FileCacheDirectory, void, (SV_SETTING_NATIVE_S))                                   \
    X(getsa_BaseRouteName, SV_SETTING_RESULT_S, ())                                            \
    X(setsa_BaseRouteName, void, (SV_SETTING_NATIVE_S))                                        \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_F0453045_Config, SV_ENTRIES_F0453045_Config)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_F0453045_Config, "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_Config_30373446",
                          SV_ENTRIES_F0453045_Config)

SV_DEFINE_GENERATED_CLASS(F0453045, Config, PyHost_cs_F0453045_Config, PyShGeneratedClassVariant)

namespace {
using T = PyHost_cs_F0453045_Config;
using W = wrpPy_trts_F0453045_Config;
using M = pyht::Methods<W>;
namespace arg = pyht::arg;
namespace res = pyht::res;
using pyht::overload;
}  // namespace

// Config() builds an instance through ctor_000_Config with no arguments. Every setting and both
// font methods are static, so none of them needs this instance.
int wrpPy_tpsb_F0453045_Config_tp_init_F0453045(PyObject* self, PyObject* args, PyObject* kwds) {
    return pyht::construct<W>(self, args, kwds, overload<void*>(&T::ctor_000_Config));
}

// set_font_folder(font_folder, recursive): M::static_ converts a string and a bool and calls
// SetFontFolder without an instance handle. This matches the entry's (const PyStringArg*, uint8_t)
// signature, with the bool crossing as uint8_t.
PyObject* wrpPy_mtfn_F0453045_Config_000_set_font_folder_F0453045(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::static_(self, args, kwds,
                      overload<res::Void, arg::Str, arg::Bool>(&T::call_000_SetFontFolder, "font_folder", "recursive"));
}

// set_font_folders(font_folders, recursive) is handled like set_font_folder. The difference is
// that font_folders goes through arg::StrArray into the VariantArg that SetFontFolders takes, so a
// list such as ['a', 'b'] is passed on in one call.
PyObject* wrpPy_mtfn_F0453045_Config_000_set_font_folders_F0453045(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::static_(
        self, args, kwds,
        overload<res::Void, arg::StrArray, arg::Bool>(&T::call_000_SetFontFolders, "font_folders", "recursive"));
}

// Static property getters (gated, reached through the descriptors) and setters set_<name>.
// clang-format off
#define SV_CFG_ACCESSORS(py_name, Name, kind)                                                  \
    constexpr getter wrpPy_spvg_F0453045_Config_000_get_##py_name##_F0453045 =                 \
        &pyht::get_static_property<W, SV_SETTING_RES_##kind, &T::getsa_##Name>;                \
    constexpr PyCFunction wrpPy_spvg_F0453045_Config_000_set_##py_name##_F0453045 =            \
        &pyht::set_static_property<W, SV_SETTING_ARG_##kind(py_name), &T::setsa_##Name>;
// clang-format on
SV_CONFIG_PROPERTIES(SV_CFG_ACCESSORS)

// The static property records (getters only), in binding order.
// clang-format off
#define SV_CFG_RECORD(py_name, Name, kind)                                                     \
    {SV_GS_NAME(#py_name), wrpPy_spvg_F0453045_Config_000_get_##py_name##_F0453045, nullptr,    \
     nullptr, nullptr},
static PyGetSetDef wrpPy_sgsf_F0453045_Config_F0453045[] = {
    SV_CONFIG_PROPERTIES(SV_CFG_RECORD)
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
// clang-format on

int wrpPy_eypi_F0453045_Config() {
    // This hands the type object and the twenty getter-only records (19 shared settings plus
    // base_route_name) to post_initialize, and returns its int result unchanged. The records have
    // null setters, so writing goes through the set_<name> static methods.
    return pyht::post_initialize(&wrpPy_tyds_F0453045_Config, wrpPy_sgsf_F0453045_Config_F0453045);
}

// clang-format off
#define SV_CFG_SETTER_ROW(py_name, Name, kind)                                                 \
    {"set_" #py_name, wrpPy_spvg_F0453045_Config_000_set_##py_name##_F0453045,                 \
     METH_O | METH_STATIC, nullptr},
// The rows are the two font methods, get-type, then one set_<name> per property (twenty in all),
// then the built-ins. Each setter row is METH_O | METH_STATIC, so it takes exactly one value and
// no instance. For example, Config.set_base_route_name("x") runs the PyCFunction from
// SV_CFG_ACCESSORS, which calls setsa_BaseRouteName through set_static_property.
static PyMethodDef wrpPy_tymd_F0453045_Config_F0453045[] = {
    SV_GC_METHOD("set_font_folder", wrpPy_mtfn_F0453045_Config_000_set_font_folder_F0453045,
                 METH_VARARGS | METH_KEYWORDS | METH_STATIC),
    SV_GC_METHOD("set_font_folders", wrpPy_mtfn_F0453045_Config_000_set_font_folders_F0453045,
                 METH_VARARGS | METH_KEYWORDS | METH_STATIC),
    SV_GC_GET_TYPE_METHOD,
    SV_CONFIG_PROPERTIES(SV_CFG_SETTER_ROW)
    SV_GC_BUILTIN_METHODS(F0453045, Config),
    {nullptr, nullptr, 0, nullptr}};
// clang-format on

SV_DEFINE_GENERATED_TYPE_OBJECT(F0453045, Config, wrpPy_tymd_F0453045_Config_F0453045, nullptr,
                                wrpPy_tpsb_F0453045_Config_tp_init_F0453045)
