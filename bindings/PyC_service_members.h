// The thirteen members that VellumService and IVellumService share, over either type's
// table T and traits W. Only the keywords of `ole` differ between the two types: the
// class names its second and fourth parameters `sheet` and `filename`, the interface
// `sheetname` and `label`.
#pragma once

#include "bindings/PyHT.h"

// T is the class's entry-point table and W its traits. kSheetKeyword and kRefKeyword are pointer
// template arguments, so each type must pass a named character array with static storage. The
// driver finds a keyword's interned str by the address of its text; another pointer with the same
// text only takes a second table slot. Every member is an instance method with a single overload,
// so a bad argument raises the interpreter parser's own error. The object's handle is read only
// after the arguments convert and pass admit.
template <class T, class W, const char* kSheetKeyword, const char* kRefKeyword>
struct SvServiceMembers {
    using M = pyht::Methods<W>;
    using Str = pyht::arg::Str;
    using Uid = pyht::arg::Uid;
    using Path = pyht::arg::Path;
    using Stream = pyht::arg::Stream;
    using Obj = pyht::res::Obj;

    // The uid is a Kept text, refused with ValueError before the managed call when it holds a lone
    // surrogate. The one-byte answer becomes True for any nonzero value.
    static PyObject* check_in_cache_for_collaborative(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<pyht::res::Bool, Uid>(&T::call_000_CheckInCacheForCollaborative, "uid"));
    }
    // Positional order is p, then uid, matching the entry's (handle, p, uid). A null object with
    // no error pending becomes a failed call naming "the managed call".
    static PyObject* update_cell(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds, pyht::overload<Obj, Str, Uid>(&T::call_000_UpdateCell, "p", "uid"));
    }
    // The stream may be None, a managed stream or a Python byte-stream file object. file_path is a
    // Path, refused when it holds a surrogate. Void answers None unless an error is pending after
    // the call.
    static PyObject* detail_stream_json_with_uid(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<pyht::res::Void, Stream, Path, Uid>(&T::call_000_DetailStreamJsonWithUid,
                                                                              "stream", "file_path", "uid"));
    }
    // This is the same call without a uid. The entry receives (handle, stream record, path), so
    // the keyword order must stay stream then file_path.
    static PyObject* detail_stream_json(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(
            self, args, kwds,
            pyht::overload<pyht::res::Void, Stream, Path>(&T::call_000_DetailStreamJson, "stream", "file_path"));
    }
    // Unlike the uid, sheet_name is a plain Str and reaches the managed side without a surrogate
    // check.
    static PyObject* lazy_loading_stream_json(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<pyht::res::Void, Stream, Str, Uid>(&T::call_000_LazyLoadingStreamJson,
                                                                             "stream", "sheet_name", "uid"));
    }
    // The three strings go to the entry in keyword order (handle, p, uid, imageurl). Only the uid
    // is checked for surrogates.
    static PyObject* add_image_by_url(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<Obj, Str, Uid, Str>(&T::call_000_AddImageByURL, "p", "uid", "imageurl"));
    }
    // Same argument shape and result handling as update_cell.
    static PyObject* copy_image(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds, pyht::overload<Obj, Str, Uid>(&T::call_000_CopyImage, "p", "uid"));
    }
    // Here the uid comes first, so load(uid, filename) is the positional form. The filename is a
    // Path and is refused on a surrogate.
    static PyObject* load(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds, pyht::overload<Obj, Uid, Path>(&T::call_000_Load, "uid", "filename"));
    }
    // res::Stream zeroes a PyCollectionArg and passes it as an extra trailing argument. That is
    // the last parameter of the Image row, and it is read only when no error is pending.
    static PyObject* image(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<pyht::res::Stream, Uid, Str>(&T::call_000_Image, "uid", "picid"));
    }
    // The last argument must be a list whose item 0 is the current value. On success the output
    // replaces item 0, or is appended to an empty list; on failure the list is untouched. oleid is
    // converted to a signed 32-bit int.
    static PyObject* ole(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<pyht::res::ObjByRef, Uid, Str, pyht::arg::Int, pyht::arg::StrByRef>(
                               &T::call_000_Ole, "uid", kSheetKeyword, "oleid", kRefKeyword));
    }
    // The uid is last here, after base_url and picid, unlike most members.
    static PyObject* image_url(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<Obj, Str, Str, Uid>(&T::call_000_ImageUrl, "base_url", "picid", "uid"));
    }
    // The only member without a uid. fileid is a plain Str, and the stream comes back through the
    // trailing out-record as in image.
    static PyObject* get_file(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds, pyht::overload<pyht::res::Stream, Str>(&T::call_000_GetFile, "fileid"));
    }
    // The filename here is a Str, not a Path, so it reaches the entry without the surrogate check
    // that load applies.
    static PyObject* download(PyObject* self, PyObject* args, PyObject* kwds) {
        return M::instance(self, args, kwds,
                           pyht::overload<Obj, Str, Uid, Str>(&T::call_000_Download, "p", "uid", "filename"));
    }
};

// The native entry points both tables bind (h the object's handle).
// clang-format off
#define SV_SERVICE_ENTRY_CheckInCacheForCollaborative(X)                                       \
    X(call_000_CheckInCacheForCollaborative, uint8_t, (void*, const PyStringArg*))
// The handle comes first, then p and uid as string records. The result is a new reference, or null
// on failure.
#define SV_SERVICE_ENTRY_UpdateCell(X)                                                         \
    X(call_000_UpdateCell, PyObject*, (void*, const PyStringArg*, const PyStringArg*))
// The rows are bound in the order given. The PyCollectionArg* that ends Image and GetFile is the
// out-record res::Stream adds. The PyObject** that ends Ole is the output slot res::ObjByRef adds.
#define SV_SERVICE_ENTRIES_REST(X)                                                             \
    X(call_000_DetailStreamJsonWithUid, void,                                                  \
      (void*, const VariantArg*, const PyStringArg*, const PyStringArg*))                      \
    X(call_000_DetailStreamJson, void, (void*, const VariantArg*, const PyStringArg*))         \
    X(call_000_LazyLoadingStreamJson, void,                                                    \
      (void*, const VariantArg*, const PyStringArg*, const PyStringArg*))                      \
    X(call_000_AddImageByURL, PyObject*,                                                       \
      (void*, const PyStringArg*, const PyStringArg*, const PyStringArg*))                     \
    X(call_000_CopyImage, PyObject*, (void*, const PyStringArg*, const PyStringArg*))          \
    X(call_000_Load, PyObject*, (void*, const PyStringArg*, const PyStringArg*))               \
    X(call_000_Image, void, (void*, const PyStringArg*, const PyStringArg*, PyCollectionArg*)) \
    X(call_000_Ole, PyObject*,                                                                 \
      (void*, const PyStringArg*, const PyStringArg*, int32_t, const PyStringArg*, PyObject**)) \
    X(call_000_ImageUrl, PyObject*,                                                            \
      (void*, const PyStringArg*, const PyStringArg*, const PyStringArg*))                     \
    X(call_000_GetFile, void, (void*, const PyStringArg*, PyCollectionArg*))                   \
    X(call_000_Download, PyObject*,                                                            \
      (void*, const PyStringArg*, const PyStringArg*, const PyStringArg*))
// clang-format on

// Method-table rows of the members from detail_stream_json_with_uid on, in table order; F
// names a member's function.
// clang-format off
#define SV_SERVICE_METHODS_REST(F)                                                             \
    SV_GC_METHOD("detail_stream_json_with_uid", F(detail_stream_json_with_uid), METH_VARARGS | METH_KEYWORDS), \
    SV_GC_METHOD("detail_stream_json", F(detail_stream_json), METH_VARARGS | METH_KEYWORDS),   \
    SV_GC_METHOD("lazy_loading_stream_json", F(lazy_loading_stream_json), METH_VARARGS | METH_KEYWORDS), \
    SV_GC_METHOD("add_image_by_url", F(add_image_by_url), METH_VARARGS | METH_KEYWORDS),       \
    SV_GC_METHOD("copy_image", F(copy_image), METH_VARARGS | METH_KEYWORDS),                   \
    SV_GC_METHOD("load", F(load), METH_VARARGS | METH_KEYWORDS),                               \
    SV_GC_METHOD("image", F(image), METH_VARARGS | METH_KEYWORDS),                             \
    SV_GC_METHOD("ole", F(ole), METH_VARARGS | METH_KEYWORDS),                                 \
    SV_GC_METHOD("image_url", F(image_url), METH_VARARGS | METH_KEYWORDS),                     \
    SV_GC_METHOD("get_file", F(get_file), METH_VARARGS | METH_KEYWORDS),                       \
    SV_GC_METHOD("download", F(download), METH_VARARGS | METH_KEYWORDS)
// clang-format on

// Defines the Python-facing function wrpPy_mtfn_<tag>_<Name>_000_<member>_<tag> of one
// member over the members struct S.
// clang-format off
#define SV_SERVICE_MEMBER_FN(tag, Name, S, member)                                             \
    PyObject* wrpPy_mtfn_##tag##_##Name##_000_##member##_##tag(PyObject* self, PyObject* args, \
                                                               PyObject* kwds) {               \
        return S::member(self, args, kwds);                                                    \
    }
// Expands to thirteen functions, one per member, each only forwarding to S. For tag ab, Name Svc
// and member load, the name is wrpPy_mtfn_ab_Svc_000_load_ab.
#define SV_SERVICE_MEMBER_FNS(tag, Name, S)                                                    \
    SV_SERVICE_MEMBER_FN(tag, Name, S, check_in_cache_for_collaborative)                      \
    SV_SERVICE_MEMBER_FN(tag, Name, S, update_cell)                                            \
    SV_SERVICE_MEMBER_FN(tag, Name, S, detail_stream_json_with_uid)                            \
    SV_SERVICE_MEMBER_FN(tag, Name, S, detail_stream_json)                                     \
    SV_SERVICE_MEMBER_FN(tag, Name, S, lazy_loading_stream_json)                               \
    SV_SERVICE_MEMBER_FN(tag, Name, S, add_image_by_url)                                       \
    SV_SERVICE_MEMBER_FN(tag, Name, S, copy_image)                                             \
    SV_SERVICE_MEMBER_FN(tag, Name, S, load)                                                   \
    SV_SERVICE_MEMBER_FN(tag, Name, S, image)                                                  \
    SV_SERVICE_MEMBER_FN(tag, Name, S, ole)                                                    \
    SV_SERVICE_MEMBER_FN(tag, Name, S, image_url)                                              \
    SV_SERVICE_MEMBER_FN(tag, Name, S, get_file)                                               \
    SV_SERVICE_MEMBER_FN(tag, Name, S, download)
// clang-format on
