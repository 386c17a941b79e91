// VellumOptions: an object carrying the settings of Config as instance properties, plus the
// font folders (a string array) and the cache implementation.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"
#include "bindings/pygn_generic_wrappers.h"

// The twenty-two instance properties in binding order: P(X, Python name, managed name,
// kind), kind B bool (one byte), I signed 32-bit int, S string, A string array, C the cache.
#define SV_OPTIONS_PROPERTIES(P, X)                                                            \
    P(X, save_html_as_zip, SaveHtmlAsZip, B)                                                   \
    P(X, skip_invisible_shapes, SkipInvisibleShapes, B)                                        \
    P(X, lazy_loading, LazyLoading, B)                                                         \
    P(X, same_image_detecting, SameImageDetecting, B)                                          \
    P(X, auto_optimize_for_large_cells, AutoOptimizeForLargeCells, B)                          \
    P(X, islimit_shape_or_image, IslimitShapeOrImage, B)                                       \
    P(X, max_shape_or_image_count, MaxShapeOrImageCount, I)                                    \
    P(X, max_total_shape_or_image_count, MaxTotalShapeOrImageCount, I)                         \
    P(X, max_shape_or_image_width_or_height, MaxShapeOrImageWidthOrHeight, I)                  \
    P(X, max_pdf_save_seconds, MaxPdfSaveSeconds, I)                                           \
    P(X, ignore_empty_content, IgnoreEmptyContent, B)                                          \
    P(X, use_print_area, UsePrintArea, B)                                                      \
    P(X, is_collaborative, IsCollaborative, B)                                                 \
    P(X, load_time_out, LoadTimeOut, I)                                                        \
    P(X, show_chart_sheet, ShowChartSheet, B)                                                  \
    P(X, empty_sheet_max_row, EmptySheetMaxRow, I)                                             \
    P(X, empty_sheet_max_col, EmptySheetMaxCol, I)                                             \
    P(X, picture_cache_directory, PictureCacheDirectory, S)                                    \
    P(X, file_cache_directory, FileCacheDirectory, S)                                          \
    P(X, font_folders, FontFolders, A)                                                         \
    P(X, base_route_name, BaseRouteName, S)                                                    \
    P(X, cache_imp, CacheImp, C)

// Native getter result and setter value of each kind.
#define SV_OPT_RESULT_B uint8_t
#define SV_OPT_RESULT_I int32_t
#define SV_OPT_RESULT_S PyObject*
#define SV_OPT_RESULT_A void*
#define SV_OPT_RESULT_C void*
#define SV_OPT_NATIVE_B uint8_t
#define SV_OPT_NATIVE_I int32_t
#define SV_OPT_NATIVE_S const PyStringArg*
#define SV_OPT_NATIVE_A const VariantArg*
#define SV_OPT_NATIVE_C void*
#define SV_OPT_ENTRIES(X, py_name, Name, kind)                                                 \
    X(get_##Name, SV_OPT_RESULT_##kind, (void*))                                               \
    X(set_##Name, void, (void*, SV_OPT_NATIVE_##kind))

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
#define SV_OPT_RES_B res::Bool
#define SV_OPT_RES_I res::Int
#define SV_OPT_RES_S res::Obj
#define SV_OPT_RES_A res::StrArray
#define SV_OPT_RES_C CacheImpRes
#define SV_OPT_ARG_B arg::Bool
#define SV_OPT_ARG_I arg::Int
#define SV_OPT_ARG_S arg::Str
#define SV_OPT_ARG_A arg::StrArray
#define SV_OPT_ARG_C CacheImpArg
#define SV_OPT_ACCESSORS(X, py_name, Name, kind)                                               \
    constexpr getter wrpPy_pafn_E3600F1E_VellumOptions_000_get_##py_name##_E3600F1E =          \
        &pyht::get_property<W, SV_OPT_RES_##kind, &T::get_##Name>;                             \
    constexpr setter wrpPy_pafn_E3600F1E_VellumOptions_000_set_##py_name##_E3600F1E =          \
        &pyht::set_property<W, SV_OPT_ARG_##kind, &T::set_##Name>;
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
