// The settings that Config holds as static properties and VellumOptions as instance
// properties, and the native and converter types of their kinds.
#pragma once

#include <Python.h>

#include <cstdint>

#include "bindings/PyHT.h"

// In binding order: P(Python name, managed name, kind), kind B bool (one byte), I signed
// 32-bit int, S string. Each class appends its own properties.
// clang-format off
#define SV_SETTINGS_PROPERTIES(P)                                                              \
    P(save_html_as_zip, SaveHtmlAsZip, B)                                                      \
    P(skip_invisible_shapes, SkipInvisibleShapes, B)                                           \
    P(lazy_loading, LazyLoading, B)                                                            \
    P(same_image_detecting, SameImageDetecting, B)                                             \
    P(auto_optimize_for_large_cells, AutoOptimizeForLargeCells, B)                             \
    P(islimit_shape_or_image, IslimitShapeOrImage, B)                                          \
    P(max_shape_or_image_count, MaxShapeOrImageCount, I)                                       \
    P(max_total_shape_or_image_count, MaxTotalShapeOrImageCount, I)                            \
    P(max_shape_or_image_width_or_height, MaxShapeOrImageWidthOrHeight, I)                     \
    P(max_pdf_save_seconds, MaxPdfSaveSeconds, I)                                              \
    P(ignore_empty_content, IgnoreEmptyContent, B)                                             \
    P(use_print_area, UsePrintArea, B)                                                         \
    P(is_collaborative, IsCollaborative, B)                                                    \
    P(load_time_out, LoadTimeOut, I)                                                           \
    P(show_chart_sheet, ShowChartSheet, B)                                                     \
    P(empty_sheet_max_row, EmptySheetMaxRow, I)                                                \
    P(empty_sheet_max_col, EmptySheetMaxCol, I)                                                \
    P(picture_cache_directory, PictureCacheDirectory, S)                                       \
    P(file_cache_directory, FileCacheDirectory, S)
// clang-format on

// Per kind: the native getter result, the native setter value, and the result and argument
// converters of pyht (SV_SETTING_ARG_<kind>(Python name)). A text setting is kept and read
// back, so a str .NET could not give back as it was is refused (pyht::arg::Kept, naming it
// by its SvSettingName_<Python name>).
#define SV_SETTING_RESULT_B uint8_t
#define SV_SETTING_RESULT_I int32_t
#define SV_SETTING_RESULT_S PyObject*
#define SV_SETTING_NATIVE_B uint8_t
#define SV_SETTING_NATIVE_I int32_t
#define SV_SETTING_NATIVE_S const PyStringArg*
#define SV_SETTING_RES_B pyht::res::Bool
#define SV_SETTING_RES_I pyht::res::Int
#define SV_SETTING_RES_S pyht::res::Obj
#define SV_SETTING_ARG_B(py_name) pyht::arg::Bool
#define SV_SETTING_ARG_I(py_name) pyht::arg::Int
#define SV_SETTING_ARG_S(py_name) pyht::arg::Kept<SvSettingName_##py_name>

// clang-format off
#define SV_SETTING_NAME(py_name, Name, kind)                                                   \
    struct SvSettingName_##py_name {                                                           \
        static constexpr const char* text = #py_name;                                          \
    };
SV_SETTINGS_PROPERTIES(SV_SETTING_NAME)
SV_SETTING_NAME(base_route_name, BaseRouteName, S)
// clang-format on
