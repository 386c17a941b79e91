// The settings that Config holds as static properties and VellumOptions as instance
// properties, and the native and converter types of their kinds.
#pragma once

#include <Python.h>

#include <cstdint>

#include "bindings/PyHT.h"

// In binding order: P(X, Python name, managed name, kind), kind B bool (one byte), I signed
// 32-bit int, S string. Each class appends its own properties.
#define SV_SETTINGS_PROPERTIES(P, X)                                                           \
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
    P(X, file_cache_directory, FileCacheDirectory, S)

// Per kind: the native getter result, the native setter value, and the result and argument
// converters of pyht.
#define SV_SETTING_RESULT_B uint8_t
#define SV_SETTING_RESULT_I int32_t
#define SV_SETTING_RESULT_S PyObject*
#define SV_SETTING_NATIVE_B uint8_t
#define SV_SETTING_NATIVE_I int32_t
#define SV_SETTING_NATIVE_S const PyStringArg*
#define SV_SETTING_RES_B pyht::res::Bool
#define SV_SETTING_RES_I pyht::res::Int
#define SV_SETTING_RES_S pyht::res::Obj
#define SV_SETTING_ARG_B pyht::arg::Bool
#define SV_SETTING_ARG_I pyht::arg::Int
#define SV_SETTING_ARG_S pyht::arg::Str
