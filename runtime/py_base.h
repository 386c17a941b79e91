// Python-side base of the interop runtime: interned identifiers, type markers, the
// initialisation error raisers, dependency import with its version rule, the version
// attribute type, import helpers, argument checks, PyInstaller hook folders and the
// capsule services of the sibling packages.
#pragma once

#include <Python.h>

#include <cstdarg>
#include <cstdint>

#include "runtime/import_error_codes.h"

// ---------------------------------------------------------------------------------------
// Interned identifiers (created once by fn_intern_identifiers, never released)
// ---------------------------------------------------------------------------------------
// X(variable, text) for each identifier, in creation order.
// clang-format off
#define SV_INTERNED_IDENTIFIERS(X)                                                   \
    X(PyWrpIdStr_Empty, "")                                                           \
    X(PyWrpIdRawIo_Write, "write")                                                    \
    X(PyWrpIdRawIo_ReadInto, "readinto")                                              \
    X(PyWrpIdRawIo_Seek, "seek")                                                      \
    X(PyWrpIdRawIo_Flush, "flush")                                                    \
    X(PyWrpIdRawIo_Close, "close")                                                    \
    X(PyWrpIdRawIo_Closed, "closed")                                                  \
    X(PyWrpIdRawIo_Readable, "readable")                                              \
    X(PyWrpIdRawIo_Writable, "writable")                                              \
    X(PyWrpIdRawIo_Seekable, "seekable")                                              \
    X(PyWrpIdRawIo_Tell, "tell")                                                      \
    X(PyWrpIdRawIo_Truncate, "truncate")                                              \
    X(PyWrpIdMarkattr_OrlaskClrHost, "_orlask_clr_host")                              \
    X(PyWrpIdMarkattr_OrlaskClrCastableObj, "_orlask_clr_castable_obj")               \
    X(PyWrpIdMarkattr_ExternalAncestor, "_external_ancestor")                         \
    X(PyWrpIdMarkattr_AdditionalInterfaces, "_additional_interfaces")                 \
    X(PyWrpIdMarkattr_ImplicitInterfaces, "_implicit_interfaces")                     \
    X(PyWrpIdTypeName_EnumType, "EnumType")                                           \
    X(PyWrpIdTypeName_IntEnum, "IntEnum")                                             \
    X(PyWrpIdTypeName_IntFlag, "IntFlag")                                             \
    X(PyWrpIdTypeName_Uuid, "UUID")                                                   \
    X(PyWrpIdTypeName_Decimal, "Decimal")                                             \
    X(PyWrpIdTypeName_DecimalTuple, "DecimalTuple")                                   \
    X(PyWrpIdTypeName_RawIOBase, "RawIOBase")                                         \
    X(PyWrpIdTypeName_BufferedIOBase, "BufferedIOBase")                               \
    X(PyWrpIdTypeName_BytesAsStream, "BytesAsStream")                                 \
    X(PyWrpIdTypeName_DateTime, "datetime")                                           \
    X(PyWrpIdTypeName_TimeZone, "timezone")                                           \
    X(PyWrpIdUuid_BytesLe, "bytes_le")                                                \
    X(PyWrpIdDecimal_Exponent, "exponent")                                            \
    X(PyWrpIdDecimal_Sign, "sign")                                                    \
    X(PyWrpIdDecimal_Digits, "digits")                                                \
    X(PyWrpIdDecimal_AsTuple, "as_tuple")                                             \
    X(PyWrpIdDateTime_Tzinfo, "tzinfo")                                               \
    X(PyWrpIdDateTime_UtcOffset, "utcoffset")                                         \
    X(PyWrpIdDateTime_Utc, "utc")                                                     \
    X(PyWrpIdList_Extend, "extend")                                                   \
    X(PyWrpIdList_Pop, "pop")                                                         \
    X(PyWrpIdList_Clear, "clear")                                                     \
    X(PyWrpIdList_Remove, "remove")                                                   \
    X(PyWrpIdList_Index, "index")                                                     \
    X(PyWrpIdTraceBack_FormatException, "format_exception")                           \
    X(PyWrpIdTraceBack_FormatExceptionOnly, "format_exception_only")                  \
    X(PyWrpIdTraceBack_FormatExceptionWarning, "FormatCallbackException")             \
    X(PyWrpIdTraceBack_Unknown, "<unknown>")                                          \
    X(PyWrpIdType_Qualname, "__qualname__")                                           \
    X(PyWrpIdWeakref_Finalize, "finalize")                                            \
    X(PyWrpIdOwn_Version, "VERSION")                                                  \
    X(PyWrpIdOwn_BackwardCompatibilityThreshold, "_BACKWARD_COMPATIBILITY_THRESHOLD") \
    X(PyWrpIdCastMeth_TypeOf, "_type_of")                                             \
    X(PyWrpIdCastMeth_AsUniEnum, "_as_uni_enum")                                      \
    X(PyWrpIdTypeName_PurePath, "PurePath")                                           \
    X(PyWrpIdOsPath_DirName, "dirname")                                               \
    X(PyWrpIdOsPath_Join, "join")
// clang-format on
#define SV_DECLARE_IDENTIFIER(name, text) extern PyObject* name;
SV_INTERNED_IDENTIFIERS(SV_DECLARE_IDENTIFIER)
#undef SV_DECLARE_IDENTIFIER

// Creates the 54 identifiers in table order. Identifiers already made by an earlier
// (failed) import are kept. When one cannot be made it stops there with the MemoryError
// pending, so the caller may test PyErr_Occurred() afterwards.
void fn_intern_identifiers();

// ---------------------------------------------------------------------------------------
// Type markers (entries of a wrapper type's own dictionary)
// ---------------------------------------------------------------------------------------
// Writers: true on success, false with the error pending.
bool fn_set_obj_type_host_markattr(PyTypeObject* type);                   // host marker None
bool fn_set_stc_type_host_markattr(PyTypeObject* type);                   // host marker Ellipsis
bool fn_set_castable_type_markattr(PyTypeObject* type, PyObject* value);  // None or Ellipsis
bool fn_set_any_ifcs_markattr(PyTypeObject* type, PyObject* key, int n, va_list ifcs);
bool fn_set_additional_ifcs_markattr(PyTypeObject* type, int n, ...);  // n PyTypeObject*
bool fn_set_implicit_ifcs_markattr(PyTypeObject* type, int n, ...);    // n PyTypeObject*
bool fn_set_external_ancestor_markattr(PyTypeObject* type, PyTypeObject* ancestor);

// Readers: never raise; a failed look-up reads as false.
bool fn_is_refobj_has_host_markattr(PyObject* obj);
bool fn_is_instance_has_host_markattr(PyObject* obj, int* kind);  // kind 0 None, 1 Ellipsis
bool fn_contains_any_ifc_markattr(PyTypeObject* type, PyObject* key, PyTypeObject* ifc);
bool fn_contains_additional_ifc_markattr(PyObject* obj, PyTypeObject* ifc);
bool fn_contains_implicit_ifc_markattr(PyTypeObject* type, PyTypeObject* ifc);
bool fn_has_external_ancestor_markattr(PyObject* obj, PyTypeObject* type);

// Object predicates.
bool PyShlObject_HasLength(PyObject* obj);
// Has an iteration slot, or passes the interpreter's sequence check.
inline bool PyShlObject_HasIter(PyObject* obj) { return Py_TYPE(obj)->tp_iter != nullptr || PySequence_Check(obj); }
// Passes the interpreter's sequence check and has a sequence length slot.
inline bool fn_is_sized_sequence(PyObject* obj) {
    PySequenceMethods* sq = Py_TYPE(obj)->tp_as_sequence;
    return PySequence_Check(obj) && sq != nullptr && sq->sq_length != nullptr;
}

// ---------------------------------------------------------------------------------------
// Error raisers. All but ChainFormat and EnumTypeInitialization chain onto a pending
// error and raise plainly otherwise. All raise ImportError unless given a type. The
// ImportError raisers leave a pending error that is not an Exception (see below) as it is.
// ---------------------------------------------------------------------------------------
// True when the pending error is a BaseException that is not an Exception
// (KeyboardInterrupt, SystemExit, GeneratorExit): a request to stop, never wrapped into
// another error, so that Ctrl-C during the import reaches the caller as itself.
bool PyShErr_PendingIsNotException();
void PyShlErr_ChainFormat(PyObject* exc_type, const char* format, ...);
void PyShlErr_ChainFormatV(PyObject* exc_type, const char* format, va_list vargs);
void PyShlErr_ChainOrFormat(PyObject* exc_type, const char* message);
void PyShlErr_ModuleInitializationInternalError(PyShImportCode code);
void PyShlErr_ModuleInitializationInternalError(PyShImportCode code, const char* name);
void PyShlErr_ModuleInitializationInternalError(PyShImportCode code, const char* parent, const char* child);
void PyShlErr_ModulePyInitError(const char* module_name, PyShImportCode code);
void PyShlErr_DependencyImportError(const char* dependency);
void PyShlErr_UnableToImportModule(const char* module_name);
void PyShlErr_CapsuleImportError(const char* capsule_name);
void PyShlErr_TypeInitializationInternalError(PyShImportCode code, const char* name);
void PyShlErr_TypeInitializationInternalError(PyShImportCode code, const char* first, const char* second);
void PyShlErr_UnableToImportType(PyObject* attr_name, const char* module_name);
void PyShlErr_UnableToImportNestedType(const char* type_name, PyObject* attr_name);
void PyShlErr_EnumTypeInitialization(const char* text, const char* enum_name);

// ---------------------------------------------------------------------------------------
// Version objects (_ModuleVersionType)
// ---------------------------------------------------------------------------------------
struct PyShVersionObject {
    PyObject_HEAD int32_t major;
    int32_t minor;
    int32_t patch;
    int32_t sub;
    PyObject* view;  // owned display str, e.g. "25.6.0.0"
};

extern PyTypeObject wrpPye_tyds_FFFFFFFF_ModuleVersion;  // "orlask.sheetvellum._ModuleVersionType"
extern PyGetSetDef wrpPye_typd_Version[];

// New version object, or null with the error set.
PyObject* PyShVersionAttr_Create(int major, int minor, int patch, int sub, const char* text);
// True when obj is a version object of this runtime's layout: an instance of this
// module's type, or of another module's static _ModuleVersionType with the same layout.
bool PyShVersionAttr_Check(PyObject* obj);
// 1: version lower than referenced; -1: higher; 0: equal. obj must pass PyShVersionAttr_Check.
int PyShVersionAttr_Compare(const int32_t referenced[4], PyObject* version);
// The display str, borrowed.
PyObject* PyShVersionAttr_GetView(PyObject* version);

// ---------------------------------------------------------------------------------------
// Imports and modules
// ---------------------------------------------------------------------------------------
// New reference to the dependency module, or null with ImportError set.
PyObject* PyShImport_ImportRefModule(const char* importer, const char* dependency, const int32_t referenced[4]);
// Readies a static type and adds it to the module; 0, or -1 with the error set.
int PyShModule_AddType(PyObject* module, PyTypeObject* type, const char* name);
// New reference to module_name.attr_name, or null with ImportError set.
PyObject* PyShImport_ImportType(const char* module_name, PyObject* attr_name);
PyObject* PyShImport_ImportTypeEx(const char* module_name, PyObject* attr_name);
PyObject* PyShImport_ImportTypeExV(const char* module_name, int count, PyObject* first_name, ...);

// ---------------------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------------------
// True with TypeError set when given lies outside [min, max].
bool fn_check_args_count_out_of_range(Py_ssize_t given, const char* name, Py_ssize_t min, Py_ssize_t max);
// "O&" converters.
int fn_conv_py_obj_to_ssize_t(PyObject* obj, Py_ssize_t* out);
int fn_conv_py_optional_to_ssize_t(PyObject* args, Py_ssize_t* out);  // args: 1-tuple

// Managed version record: component count (-1 for None) and up to four components.
struct PySysVersionArg {
    int32_t count;
    int32_t parts[4];
};
int fn_conv_py_tuple_to_clr_version(PyObject* obj, PySysVersionArg* out);
PyObject* fn_conv_clr_version_to_py_tuple(const PySysVersionArg& value);

// Keeps a converted temporary alive for one call: two words, the second an owned object.
struct PyInterimArgBuilder {
    void* value = nullptr;
    PyObject* temp = nullptr;
    PyInterimArgBuilder() = default;
    PyInterimArgBuilder(const PyInterimArgBuilder&) = delete;
    PyInterimArgBuilder& operator=(const PyInterimArgBuilder&) = delete;
    ~PyInterimArgBuilder() { Py_XDECREF(temp); }
};

// ---------------------------------------------------------------------------------------
// PyInstaller
// ---------------------------------------------------------------------------------------
// [d/folder, d/pkg_1/folder, ..., d/pkg_count/folder] with d the folder of the module's file.
PyObject* fn_get_pyinstaller_hook_dirs(PyModuleDef* def, const char** package_names, Py_ssize_t count,
                                       const char* folder_name);
// The same, given the module object itself (a module function's self).
PyObject* fn_get_pyinstaller_hook_dirs(PyObject* module, const char** package_names, Py_ssize_t count,
                                       const char* folder_name);

// ---------------------------------------------------------------------------------------
// Capsule services of the sibling packages (filled by module initialisation)
// ---------------------------------------------------------------------------------------
// fallow "_C_APIF" entry 1: (status, borrowed value or null) -> new reference or null.
typedef PyObject* (*PyShCastOpResultNewFunc)(int32_t status, PyObject* value);
// specularium entry 2 of "_C_APIT_Object", "_C_APIT_Type", "_C_APIT_Enum":
// managed handle (ownership passes) -> new reference or null with an exception.
typedef PyObject* (*PyShConvCapsClrToPyFunc)(void* handle);
// specularium entry 3 of "_C_APIT_Object", "_C_APIT_Type": non-zero with *handle set
// (borrowed for the call) when obj stands for a managed object, 0 otherwise.
typedef int (*PyShTranCapsPyToClrFunc)(PyObject* obj, void** handle);

extern PyShCastOpResultNewFunc PyShCastOpResult_New;
extern PyShConvCapsClrToPyFunc wrpPyl_convcaps_clr_to_py_359C4ED8_Object;  // stored, never called
extern PyShTranCapsPyToClrFunc wrpPyl_trancaps_py_to_clr_359C4ED8_Object;
extern PyShConvCapsClrToPyFunc wrpPyl_convcaps_clr_to_py_C08ECFAB_Type;
extern PyShTranCapsPyToClrFunc wrpPyl_trancaps_py_to_clr_C08ECFAB_Type;  // stored, never called
extern PyShConvCapsClrToPyFunc wrpPyl_convcaps_clr_to_py_738AFABA_Enum;
