// VellumWorkbook: the central class of the wrapped API (load, render to JSON, update,
// cache, images and embedded objects, export), with the workbook settings and the three
// process-wide hooks as properties.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"
#include "bindings/PyJ_sheetvel_B4299C94.h"

// ---------------------------------------------------------------------------------------
// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumWo_AB11F15D", in binding order
// ---------------------------------------------------------------------------------------
using Str = const PyStringArg*;
using Var = const VariantArg*;

// clang-format off
#define SV_ENTRIES_6BD5EAAE_VellumWorkbook(X)                                                  \
    X(ctor_000_VellumWorkbook, void*, ())                                                      \
    X(call_000_ImportExcelFile, void, (void*, Str, Str, Str))                                  \
    X(call_001_ImportExcelFile, void, (void*, Str, Str))                                       \
    X(call_002_ImportExcelFile, void, (void*, Str))                                            \
    X(call_003_ImportExcelFile, void, (void*, Str, Var, int32_t, Str))                         \
    X(call_004_ImportExcelFile, void, (void*, Str, Var, int32_t))                              \
    X(call_005_ImportExcelFile, void, (void*, Var, int32_t, Str))                              \
    X(call_006_ImportExcelFile, void, (void*, Var, int32_t))                                   \
    X(call_000_ExportToJson, PyObject*, (void*, Str))                                          \
    X(call_001_ExportToJson, PyObject*, (void*))                                               \
    X(call_000_SaveToExcelFile, void, (void*, Var))                                            \
    X(call_001_SaveToExcelFile, void, (void*, Str))                                            \
    X(call_000_SaveToPdf, void, (void*, Str))                                                  \
    X(call_001_SaveToPdf, void, (void*, Var))                                                  \
    X(call_000_SaveToXlsx, void, (void*, Str))                                                 \
    X(call_001_SaveToXlsx, void, (void*, Var))                                                 \
    X(call_000_SaveToHtml, void, (void*, Str))                                                 \
    X(call_001_SaveToHtml, void, (void*, Var))                                                 \
    X(call_000_JsonToStreamByUid, uint8_t, (void*, Var, Str, Str))                             \
    X(call_000_JsonToStream, void, (void*, Var, Str))                                          \
    X(call_000_LazyLoadingStream, void, (void*, Var, Str, Str))                                \
    X(call_000_GetJsonStrByUid, PyObject*, (void*, Str, Str))                                  \
    X(call_000_LazyLoadingJsonStr, PyObject*, (void*, Str, Str))                               \
    X(call_000_GetUidForFile, PyObject*, (Str))                                                \
    X(call_000_ImportExcelFileFromJson, void, (void*, Str))                                    \
    X(call_000_MergeExcelFileFromJson, void, (void*, Str, Str))                                \
    X(call_000_SaveToCacheWithFileName, void, (void*, Str, Str, Str))                          \
    X(call_000_GetImageStream, void, (Str, Str, PyCollectionArg*))                             \
    X(call_000_GetOle, PyObject*, (void*, Str, Str, int32_t, Str, PyObject**))                 \
    X(call_000_CheckInCacheForCollaborative, uint8_t, (void*, Str))                            \
    X(call_000_UpdateCell, PyObject*, (void*, Str, Str))                                       \
    X(call_000_InsertImage, PyObject*, (void*, Str, Str, Var, Str))                            \
    X(call_000_CopyImageOrShape, PyObject*, (void*, Str, Str))                                 \
    X(call_000_ErrorJson, PyObject*, (void*, Str))                                             \
    X(call_000_GetWeftLoadFormat, int32_t, (Str))                                              \
    X(call_000_GetImageUrl, PyObject*, (Str, Str, Str))                                        \
    X(call_000_SetImageUrlBase, void, (Str))                                                   \
    X(get_Settings, void*, (void*))                                                            \
    X(set_Settings, void, (void*, void*))                                                      \
    X(getsa_CacheImp, void*, ())                                                               \
    X(setsa_CacheImp, void, (void*))                                                           \
    X(getsa_CalculateEngine, void*, ())                                                        \
    X(setsa_CalculateEngine, void, (void*))                                                    \
    X(getsa_UpdateMonitor, void*, ())                                                          \
    X(setsa_UpdateMonitor, void, (void*))                                                      \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_6BD5EAAE_VellumWorkbook, SV_ENTRIES_6BD5EAAE_VellumWorkbook)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_6BD5EAAE_VellumWorkbook, "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumWo_AB11F15D",
                          SV_ENTRIES_6BD5EAAE_VellumWorkbook)

SV_DEFINE_GENERATED_CLASS(6BD5EAAE, VellumWorkbook, PyHost_cs_6BD5EAAE_VellumWorkbook, PyShGeneratedClassVariant)

namespace {
using T = PyHost_cs_6BD5EAAE_VellumWorkbook;
using W = wrpPy_trts_6BD5EAAE_VellumWorkbook;
using M = pyht::Methods<W>;
namespace arg = pyht::arg;
namespace res = pyht::res;
using pyht::overload;
using Format = arg::Enum<wrpPy_conv_py_to_clr_3F28EABD_WeftLoadFormat>;
using Settings = arg::Class<wrpPy_conv_py_to_clr_4F5C8610_WeftWorkbookSettings>;

// The process-wide image URL base, kept and given back in every image URL.
struct ImageUrlBaseName {
    // This is the descriptive text carried by the ImageUrlBase argument kind. set_image_url_base
    // is its only user in this file.
    static constexpr const char* text = "the image URL base";
};
using ImageUrlBase = arg::Kept<ImageUrlBaseName>;
}  // namespace

// ---------------------------------------------------------------------------------------
// Constructor
// ---------------------------------------------------------------------------------------
int wrpPy_tpsb_6BD5EAAE_VellumWorkbook_tp_init_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    // The constructor has a single overload with no arguments, so VellumWorkbook() takes nothing.
    // ctor_000_VellumWorkbook returns the new managed object as void*. This function is the init
    // slot handed to the type object at the end of the file.
    return pyht::construct<W>(self, args, kwds, overload<void*>(&T::ctor_000_VellumWorkbook));
}

// ---------------------------------------------------------------------------------------
// Methods
// ---------------------------------------------------------------------------------------
PyObject* wrpPy_mgfn_6BD5EAAE_VellumWorkbook_000_import_excel_file_6BD5EAAE(PyObject* self, PyObject* args,
                                                                            PyObject* kwds) {
    // There are seven overloads in two groups: a file path (call_000 to call_002) and a stream
    // (call_003 to call_006). Within each group the longer forms come first. For example, uid,
    // file_name and password fit call_000, uid and file_name fit call_001, and a lone file_name
    // fits call_002. Every stream form needs a format, converted by the WeftLoadFormat argument
    // converter, and uid and password are optional only in the sense that shorter overloads exist.
    return M::instance(
        self, args, kwds,
        overload<res::Void, arg::Uid, arg::Path, arg::Str>(&T::call_000_ImportExcelFile, "uid", "file_name",
                                                           "password"),
        overload<res::Void, arg::Uid, arg::Path>(&T::call_001_ImportExcelFile, "uid", "file_name"),
        overload<res::Void, arg::Path>(&T::call_002_ImportExcelFile, "file_name"),
        overload<res::Void, arg::Uid, arg::Stream, Format, arg::Str>(&T::call_003_ImportExcelFile, "uid", "filestream",
                                                                     "format", "password"),
        overload<res::Void, arg::Uid, arg::Stream, Format>(&T::call_004_ImportExcelFile, "uid", "filestream", "format"),
        overload<res::Void, arg::Stream, Format, arg::Str>(&T::call_005_ImportExcelFile, "filestream", "format",
                                                           "password"),
        overload<res::Void, arg::Stream, Format>(&T::call_006_ImportExcelFile, "filestream", "format"));
}

// export_to_json calls call_000 when a filename is given and call_001 when there is no argument.
// Both return the entry point's PyObject* through res::Obj.
PyObject* wrpPy_mgfn_6BD5EAAE_VellumWorkbook_000_export_to_json_6BD5EAAE(PyObject* self, PyObject* args,
                                                                         PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Obj, arg::Str>(&T::call_000_ExportToJson, "filename"),
                       overload<res::Obj>(&T::call_001_ExportToJson));
}

// The stream overload first here; the other savers try the path first.
PyObject* wrpPy_mgfn_6BD5EAAE_VellumWorkbook_000_save_to_excel_file_6BD5EAAE(PyObject* self, PyObject* args,
                                                                             PyObject* kwds) {
    // The two overloads use different keyword names, stream and path, so a keyword call names the
    // form it wants. Note that here call_000 is the stream form.
    return M::instance(self, args, kwds, overload<res::Void, arg::Stream>(&T::call_000_SaveToExcelFile, "stream"),
                       overload<res::Void, arg::Path>(&T::call_001_SaveToExcelFile, "path"));
}

// save_to_pdf, save_to_xlsx and save_to_html share one shape: a path overload (call_000) listed
// before a stream overload (call_001). This is the reverse of save_to_excel_file, whose call_000
// is the stream.
PyObject* wrpPy_mgfn_6BD5EAAE_VellumWorkbook_000_save_to_pdf_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Void, arg::Path>(&T::call_000_SaveToPdf, "path"),
                       overload<res::Void, arg::Stream>(&T::call_001_SaveToPdf, "stream"));
}

PyObject* wrpPy_mgfn_6BD5EAAE_VellumWorkbook_000_save_to_xlsx_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Void, arg::Path>(&T::call_000_SaveToXlsx, "path"),
                       overload<res::Void, arg::Stream>(&T::call_001_SaveToXlsx, "stream"));
}

PyObject* wrpPy_mgfn_6BD5EAAE_VellumWorkbook_000_save_to_html_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Void, arg::Path>(&T::call_000_SaveToHtml, "path"),
                       overload<res::Void, arg::Stream>(&T::call_001_SaveToHtml, "stream"));
}

// json_to_stream_by_uid is the only JSON-to-stream writer here that returns a value: the uint8_t
// of call_000_JsonToStreamByUid, given back through res::Bool. Its arguments run stream, uid,
// filename.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_json_to_stream_by_uid_6BD5EAAE(PyObject* self, PyObject* args,
                                                                                PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Bool, arg::Stream, arg::Uid, arg::Str>(&T::call_000_JsonToStreamByUid, "stream",
                                                                            "uid", "filename"));
}

// json_to_stream takes the stream and a filename with no uid, and returns nothing.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_json_to_stream_6BD5EAAE(PyObject* self, PyObject* args,
                                                                         PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Void, arg::Stream, arg::Str>(&T::call_000_JsonToStream, "stream", "filename"));
}

// lazy_loading_stream and lazy_loading_json_str take the same uid and sheet_name pair. The first
// also takes a stream argument and returns nothing, while the second returns the entry point's
// Python object.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_lazy_loading_stream_6BD5EAAE(PyObject* self, PyObject* args,
                                                                              PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Void, arg::Stream, arg::Uid, arg::Str>(&T::call_000_LazyLoadingStream, "stream",
                                                                            "uid", "sheet_name"));
}

// get_json_str_by_uid takes the same uid and filename as json_to_stream_by_uid but no stream, and
// returns the entry point's PyObject*.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_get_json_str_by_uid_6BD5EAAE(PyObject* self, PyObject* args,
                                                                              PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Obj, arg::Uid, arg::Str>(&T::call_000_GetJsonStrByUid, "uid", "filename"));
}

PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_lazy_loading_json_str_6BD5EAAE(PyObject* self, PyObject* args,
                                                                                PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Obj, arg::Uid, arg::Str>(&T::call_000_LazyLoadingJsonStr, "uid", "sheet_name"));
}

// get_uid_for_file is static. It goes through M::static_, its entry point takes no instance
// pointer, only the file name, and the method table marks it kStatic.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_get_uid_for_file_6BD5EAAE(PyObject* self, PyObject* args,
                                                                           PyObject* kwds) {
    return M::static_(self, args, kwds, overload<res::Obj, arg::Str>(&T::call_000_GetUidForFile, "file_name"));
}

// import_excel_file_from_json takes only the JSON text. merge_excel_file_from_json, next, adds a
// uid before the JSON.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_import_excel_file_from_json_6BD5EAAE(PyObject* self, PyObject* args,
                                                                                      PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Void, arg::Str>(&T::call_000_ImportExcelFileFromJson, "json"));
}

PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_merge_excel_file_from_json_6BD5EAAE(PyObject* self, PyObject* args,
                                                                                     PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Void, arg::Uid, arg::Str>(&T::call_000_MergeExcelFileFromJson, "uid", "json"));
}

// save_to_cache_with_file_name has a single overload, so uid, filename and password are all
// required strings.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_save_to_cache_with_file_name_6BD5EAAE(PyObject* self, PyObject* args,
                                                                                       PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Void, arg::Uid, arg::Str, arg::Str>(&T::call_000_SaveToCacheWithFileName, "uid",
                                                                         "filename", "password"));
}

// get_image_stream is static and, like load_stream of the cache hook, its entry point fills a
// trailing PyCollectionArg out-parameter. res::Stream stands for that out-parameter, so uid and
// picid are the only Python arguments.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_get_image_stream_6BD5EAAE(PyObject* self, PyObject* args,
                                                                           PyObject* kwds) {
    return M::static_(self, args, kwds,
                      overload<res::Stream, arg::Uid, arg::Str>(&T::call_000_GetImageStream, "uid", "picid"));
}

// The four Python arguments map to the four values after the instance pointer in call_000_GetOle.
// The trailing PyObject** has no keyword name of its own; it goes with the by-reference kinds,
// arg::StrByRef for label and res::ObjByRef for the result. oleid is the one int32_t argument in
// the file outside the stream import overloads.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_get_ole_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::ObjByRef, arg::Uid, arg::Str, arg::Int, arg::StrByRef>(
                           &T::call_000_GetOle, "uid", "sheetname", "oleid", "label"));
}

// check_in_cache_for_collaborative takes only the uid and returns the entry point's uint8_t
// through res::Bool.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_check_in_cache_for_collaborative_6BD5EAAE(PyObject* self,
                                                                                           PyObject* args,
                                                                                           PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Bool, arg::Uid>(&T::call_000_CheckInCacheForCollaborative, "uid"));
}

// update_cell takes p before uid, the reverse of insert_image and copy_image_or_shape, which put
// uid first. Keyword callers must use the names p and uid.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_update_cell_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Obj, arg::Str, arg::Uid>(&T::call_000_UpdateCell, "p", "uid"));
}

// insert_image takes uid, then p, then the image as the stream s, then image_url. This matches the
// Str, Str, Var, Str order of call_000_InsertImage.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_insert_image_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Obj, arg::Uid, arg::Str, arg::Stream, arg::Str>(&T::call_000_InsertImage, "uid",
                                                                                     "p", "s", "image_url"));
}

// copy_image_or_shape takes the same uid and p pair as insert_image, without the stream or URL.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_copy_image_or_shape_6BD5EAAE(PyObject* self, PyObject* args,
                                                                              PyObject* kwds) {
    return M::instance(self, args, kwds,
                       overload<res::Obj, arg::Uid, arg::Str>(&T::call_000_CopyImageOrShape, "uid", "p"));
}

// error_json passes the msg string to call_000_ErrorJson and returns its PyObject*.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_error_json_6BD5EAAE(PyObject* self, PyObject* args, PyObject* kwds) {
    return M::instance(self, args, kwds, overload<res::Obj, arg::Str>(&T::call_000_ErrorJson, "msg"));
}

// get_weft_load_format is static and works the other way round from the Format argument kind. The
// int32_t from the entry point is turned into a Python value by the WeftLoadFormat clr-to-py
// converter.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_get_weft_load_format_6BD5EAAE(PyObject* self, PyObject* args,
                                                                               PyObject* kwds) {
    return M::static_(self, args, kwds,
                      overload<res::Enum<wrpPy_conv_clr_to_py_3F28EABD_WeftLoadFormat>, arg::Str>(
                          &T::call_000_GetWeftLoadFormat, "extension"));
}

// get_image_url is static and has one overload, so uid, picid and delimiter are all required
// strings.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_get_image_url_6BD5EAAE(PyObject* self, PyObject* args,
                                                                        PyObject* kwds) {
    return M::static_(
        self, args, kwds,
        overload<res::Obj, arg::Uid, arg::Str, arg::Str>(&T::call_000_GetImageUrl, "uid", "picid", "delimiter"));
}

// set_image_url_base passes base_image_url through the ImageUrlBase kind rather than arg::Str. It
// is the only argument in this file that uses arg::Kept.
PyObject* wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_set_image_url_base_6BD5EAAE(PyObject* self, PyObject* args,
                                                                             PyObject* kwds) {
    return M::static_(self, args, kwds,
                      overload<res::Void, ImageUrlBase>(&T::call_000_SetImageUrlBase, "base_image_url"));
}

// ---------------------------------------------------------------------------------------
// Properties: the instance property `settings` and three static properties, each written
// through its static setter set_<name>.
// ---------------------------------------------------------------------------------------
namespace {
using CacheImpArg = arg::Class<wrpPy_conv_py_to_clr_6147A5E1_WeftCacheForStream>;
using CacheImpRes = res::Class<wrpPy_conv_clr_to_py_6147A5E1_WeftCacheForStream>;
using EngineArg = arg::Class<wrpPy_conv_py_to_clr_3D293881_WeftAbstractCalculationEngine>;
using EngineRes = res::Class<wrpPy_conv_clr_to_py_3D293881_WeftAbstractCalculationEngine>;
using MonitorArg = arg::Class<wrpPy_conv_py_to_clr_CF9D98CA_WeftUpdateMonitor>;
using MonitorRes = res::Class<wrpPy_conv_clr_to_py_CF9D98CA_WeftUpdateMonitor>;
using SettingsRes = res::Class<wrpPy_conv_clr_to_py_4F5C8610_WeftWorkbookSettings>;
}  // namespace

// For the instance property settings, the getter wraps the void* from get_Settings with the
// WeftWorkbookSettings result converter. The setter converts the Python value with the matching
// argument converter before calling set_Settings.
constexpr getter wrpPy_pafn_6BD5EAAE_VellumWorkbook_000_get_settings_6BD5EAAE =
    &pyht::get_property<W, SettingsRes, &T::get_Settings>;
constexpr setter wrpPy_pafn_6BD5EAAE_VellumWorkbook_000_set_settings_6BD5EAAE =
    &pyht::set_property<W, Settings, &T::set_Settings>;

// The getsa_ entries take no void* instance, so these getters read process-wide values. Each
// setter is a PyCFunction rather than a setter slot, because it is bound as the static method
// set_<name> in the method table, while the static property records leave the setter field null.
constexpr getter wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_get_cache_imp_6BD5EAAE =
    &pyht::get_static_property<W, CacheImpRes, &T::getsa_CacheImp>;
// The table registers this setter with METH_O, so it receives the single new value. CacheImpArg
// converts that value with the WeftCacheForStream argument converter before setsa_CacheImp.
constexpr PyCFunction wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_set_cache_imp_6BD5EAAE =
    &pyht::set_static_property<W, CacheImpArg, &T::setsa_CacheImp>;
// The calculate_engine getter and setter pair uses the WeftAbstractCalculationEngine converters in
// both directions.
constexpr getter wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_get_calculate_engine_6BD5EAAE =
    &pyht::get_static_property<W, EngineRes, &T::getsa_CalculateEngine>;
constexpr PyCFunction wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_set_calculate_engine_6BD5EAAE =
    &pyht::set_static_property<W, EngineArg, &T::setsa_CalculateEngine>;
// The update_monitor getter and setter pair uses the WeftUpdateMonitor converters in both
// directions.
constexpr getter wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_get_update_monitor_6BD5EAAE =
    &pyht::get_static_property<W, MonitorRes, &T::getsa_UpdateMonitor>;
constexpr PyCFunction wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_set_update_monitor_6BD5EAAE =
    &pyht::set_static_property<W, MonitorArg, &T::setsa_UpdateMonitor>;

// The instance property table holds only settings and ends with an all-null row. It is the table
// passed to the type object below.
static PyGetSetDef wrpPy_typd_6BD5EAAE_VellumWorkbook_6BD5EAAE[] = {
    {SV_GS_NAME("settings"), wrpPy_pafn_6BD5EAAE_VellumWorkbook_000_get_settings_6BD5EAAE,
     wrpPy_pafn_6BD5EAAE_VellumWorkbook_000_set_settings_6BD5EAAE, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// The static property records, in declaration order (getters only).
static PyGetSetDef wrpPy_sgsf_6BD5EAAE_VellumWorkbook_6BD5EAAE[] = {
    {SV_GS_NAME("cache_imp"), wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_get_cache_imp_6BD5EAAE, nullptr, nullptr, nullptr},
    {SV_GS_NAME("calculate_engine"), wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_get_calculate_engine_6BD5EAAE, nullptr,
     nullptr, nullptr},
    {SV_GS_NAME("update_monitor"), wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_get_update_monitor_6BD5EAAE, nullptr, nullptr,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// This hands the type and the static property table to pyht::post_initialize and returns its int
// result. This is the only place in the file where the static table is used, because the type
// object receives only the instance table.
int wrpPy_eypi_6BD5EAAE_VellumWorkbook() {
    return pyht::post_initialize(&wrpPy_tyds_6BD5EAAE_VellumWorkbook, wrpPy_sgsf_6BD5EAAE_VellumWorkbook_6BD5EAAE);
}

// ---------------------------------------------------------------------------------------
// Method table and type object
// ---------------------------------------------------------------------------------------
#define SV_VW(name) wrpPy_mgfn_6BD5EAAE_VellumWorkbook_000_##name##_6BD5EAAE
// SV_VW names the mgfn functions (import_excel_file, export_to_json and the four savers), and
// SV_VT names the mtfn functions. A row built with the wrong macro refers to a function that is
// not defined.
#define SV_VT(name) wrpPy_mtfn_6BD5EAAE_VellumWorkbook_000_##name##_6BD5EAAE
// kInstance and kStatic differ only in METH_STATIC. Each method routed through M::static_ is
// registered with kStatic: get_uid_for_file, get_image_stream, get_weft_load_format, get_image_url
// and set_image_url_base.
static const int kInstance = METH_VARARGS | METH_KEYWORDS;
static const int kStatic = METH_VARARGS | METH_KEYWORDS | METH_STATIC;

// The order is the instance and static methods, the type method, the three static hook setters
// with METH_O, and then the shared built-ins, ended by the all-null row.
static PyMethodDef wrpPy_tymd_6BD5EAAE_VellumWorkbook_6BD5EAAE[] = {
    SV_GC_METHOD("import_excel_file", SV_VW(import_excel_file), kInstance),
    SV_GC_METHOD("export_to_json", SV_VW(export_to_json), kInstance),
    SV_GC_METHOD("save_to_excel_file", SV_VW(save_to_excel_file), kInstance),
    SV_GC_METHOD("save_to_pdf", SV_VW(save_to_pdf), kInstance),
    SV_GC_METHOD("save_to_xlsx", SV_VW(save_to_xlsx), kInstance),
    SV_GC_METHOD("save_to_html", SV_VW(save_to_html), kInstance),
    SV_GC_METHOD("json_to_stream_by_uid", SV_VT(json_to_stream_by_uid), kInstance),
    SV_GC_METHOD("json_to_stream", SV_VT(json_to_stream), kInstance),
    SV_GC_METHOD("lazy_loading_stream", SV_VT(lazy_loading_stream), kInstance),
    SV_GC_METHOD("get_json_str_by_uid", SV_VT(get_json_str_by_uid), kInstance),
    SV_GC_METHOD("lazy_loading_json_str", SV_VT(lazy_loading_json_str), kInstance),
    SV_GC_METHOD("get_uid_for_file", SV_VT(get_uid_for_file), kStatic),
    SV_GC_METHOD("import_excel_file_from_json", SV_VT(import_excel_file_from_json), kInstance),
    SV_GC_METHOD("merge_excel_file_from_json", SV_VT(merge_excel_file_from_json), kInstance),
    SV_GC_METHOD("save_to_cache_with_file_name", SV_VT(save_to_cache_with_file_name), kInstance),
    SV_GC_METHOD("get_image_stream", SV_VT(get_image_stream), kStatic),
    SV_GC_METHOD("get_ole", SV_VT(get_ole), kInstance),
    SV_GC_METHOD("check_in_cache_for_collaborative", SV_VT(check_in_cache_for_collaborative), kInstance),
    SV_GC_METHOD("update_cell", SV_VT(update_cell), kInstance),
    SV_GC_METHOD("insert_image", SV_VT(insert_image), kInstance),
    SV_GC_METHOD("copy_image_or_shape", SV_VT(copy_image_or_shape), kInstance),
    SV_GC_METHOD("error_json", SV_VT(error_json), kInstance),
    SV_GC_METHOD("get_weft_load_format", SV_VT(get_weft_load_format), kStatic),
    SV_GC_METHOD("get_image_url", SV_VT(get_image_url), kStatic),
    SV_GC_METHOD("set_image_url_base", SV_VT(set_image_url_base), kStatic),
    SV_GC_GET_TYPE_METHOD,
    {"set_cache_imp", wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_set_cache_imp_6BD5EAAE, METH_O | METH_STATIC, nullptr},
    {"set_calculate_engine", wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_set_calculate_engine_6BD5EAAE, METH_O | METH_STATIC,
     nullptr},
    {"set_update_monitor", wrpPy_spvg_6BD5EAAE_VellumWorkbook_000_set_update_monitor_6BD5EAAE, METH_O | METH_STATIC,
     nullptr},
    SV_GC_BUILTIN_METHODS(6BD5EAAE, VellumWorkbook),
    {nullptr, nullptr, 0, nullptr}};
#undef SV_VW
#undef SV_VT

// Unlike the cache hook and the service interface, this type object gets both the instance
// property table and its own init slot, so the class can be called from Python to build a workbook
// through ctor_000_VellumWorkbook.
SV_DEFINE_GENERATED_TYPE_OBJECT(6BD5EAAE, VellumWorkbook, wrpPy_tymd_6BD5EAAE_VellumWorkbook_6BD5EAAE,
                                wrpPy_typd_6BD5EAAE_VellumWorkbook_6BD5EAAE,
                                wrpPy_tpsb_6BD5EAAE_VellumWorkbook_tp_init_6BD5EAAE)
