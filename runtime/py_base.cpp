// Interned identifiers, type markers, object predicates, the error raisers and the
// capsule service globals.
#include "runtime/py_base.h"

#include "runtime/py_compat.h"
#include "runtime/py_own.h"

// ---------------------------------------------------------------------------------------
// Interned identifiers
// ---------------------------------------------------------------------------------------
#define SV_DEFINE_IDENTIFIER(name, text) PyObject* name = nullptr;
SV_INTERNED_IDENTIFIERS(SV_DEFINE_IDENTIFIER)
#undef SV_DEFINE_IDENTIFIER

namespace {

struct IdentifierEntry {
    PyObject** slot;
    const char* text;
};

// Creation order of the identifiers.
const IdentifierEntry k_identifiers[] = {
#define SV_IDENTIFIER_ENTRY(name, text) {&name, text},
    SV_INTERNED_IDENTIFIERS(SV_IDENTIFIER_ENTRY)
#undef SV_IDENTIFIER_ENTRY
};

static_assert(sizeof(k_identifiers) / sizeof(k_identifiers[0]) == 54, "the runtime interns 54 identifiers");

}  // namespace

void fn_intern_identifiers() {
    for (const IdentifierEntry& entry : k_identifiers) {
        // A repeated import after a failed one keeps what was made the first time.
        if (*entry.slot != nullptr)
            continue;
        PyObject* text = PyUnicode_InternFromString(entry.text);
        if (text == nullptr)
            return;  // MemoryError pending
        *entry.slot = text;
    }
}

// ---------------------------------------------------------------------------------------
// Type markers
// ---------------------------------------------------------------------------------------
namespace {

// Stores value under key in the type's own dictionary.
bool set_type_markattr(PyTypeObject* type, PyObject* key, PyObject* value) {
    if (type == nullptr || type->tp_dict == nullptr || key == nullptr) {
        PyErr_SetString(PyExc_SystemError, "type marker set on a type that is not ready");
        return false;
    }
    if (PyDict_SetItem(type->tp_dict, key, value) != 0)
        return false;
    PyType_Modified(type);
    return true;
}

// Borrowed marker value from the type's own dictionary, or null; never raises.
PyObject* get_type_markattr(PyTypeObject* type, PyObject* key) {
    if (type == nullptr || key == nullptr)
        return nullptr;
    PyObject* dict = type->tp_dict;
    if (dict == nullptr || !PyDict_Check(dict))
        return nullptr;
    return PyDict_GetItem(dict, key);  // suppresses look-up errors
}

}  // namespace

bool fn_set_obj_type_host_markattr(PyTypeObject* type) {
    return set_type_markattr(type, PyWrpIdMarkattr_OrlaskClrHost, Py_None);
}

bool fn_set_stc_type_host_markattr(PyTypeObject* type) {
    return set_type_markattr(type, PyWrpIdMarkattr_OrlaskClrHost, Py_Ellipsis);
}

bool fn_set_castable_type_markattr(PyTypeObject* type, PyObject* value) {
    return set_type_markattr(type, PyWrpIdMarkattr_OrlaskClrCastableObj, value);
}

bool fn_set_any_ifcs_markattr(PyTypeObject* type, PyObject* key, int n, va_list ifcs) {
    PyShRef set = PyShRef::steal(PySet_New(nullptr));
    if (!set)
        return false;
    for (int i = 0; i < n; ++i) {
        PyTypeObject* ifc = va_arg(ifcs, PyTypeObject*);
        if (PySet_Add(set.get(), reinterpret_cast<PyObject*>(ifc)) != 0)
            return false;
    }
    return set_type_markattr(type, key, set.get());
}

bool fn_set_additional_ifcs_markattr(PyTypeObject* type, int n, ...) {
    va_list ifcs;
    va_start(ifcs, n);
    bool ok = fn_set_any_ifcs_markattr(type, PyWrpIdMarkattr_AdditionalInterfaces, n, ifcs);
    va_end(ifcs);
    return ok;
}

bool fn_set_implicit_ifcs_markattr(PyTypeObject* type, int n, ...) {
    va_list ifcs;
    va_start(ifcs, n);
    bool ok = fn_set_any_ifcs_markattr(type, PyWrpIdMarkattr_ImplicitInterfaces, n, ifcs);
    va_end(ifcs);
    return ok;
}

bool fn_set_external_ancestor_markattr(PyTypeObject* type, PyTypeObject* ancestor) {
    return set_type_markattr(type, PyWrpIdMarkattr_ExternalAncestor, reinterpret_cast<PyObject*>(ancestor));
}

bool fn_is_refobj_has_host_markattr(PyObject* obj) {
    if (obj == nullptr)
        return false;
    return get_type_markattr(Py_TYPE(obj), PyWrpIdMarkattr_OrlaskClrHost) == Py_None;
}

bool fn_is_instance_has_host_markattr(PyObject* obj, int* kind) {
    if (obj == nullptr)
        return false;
    PyObject* marker = get_type_markattr(Py_TYPE(obj), PyWrpIdMarkattr_OrlaskClrHost);
    if (marker == Py_None) {
        *kind = 0;
        return true;
    }
    if (marker == Py_Ellipsis) {
        *kind = 1;
        return true;
    }
    return false;
}

bool fn_contains_any_ifc_markattr(PyTypeObject* type, PyObject* key, PyTypeObject* ifc) {
    PyObject* set = get_type_markattr(type, key);
    if (set == nullptr || !PySet_Check(set))
        return false;
    // The membership test may run Python code (an element's __eq__), so the set is held.
    int found = PySet_Contains(PyShRef::borrow(set).get(), reinterpret_cast<PyObject*>(ifc));
    if (found < 0) {
        PyErr_Clear();
        return false;
    }
    return found == 1;
}

bool fn_contains_additional_ifc_markattr(PyObject* obj, PyTypeObject* ifc) {
    if (obj == nullptr)
        return false;
    return fn_contains_any_ifc_markattr(Py_TYPE(obj), PyWrpIdMarkattr_AdditionalInterfaces, ifc);
}

bool fn_contains_implicit_ifc_markattr(PyTypeObject* type, PyTypeObject* ifc) {
    return fn_contains_any_ifc_markattr(type, PyWrpIdMarkattr_ImplicitInterfaces, ifc);
}

bool fn_has_external_ancestor_markattr(PyObject* obj, PyTypeObject* type) {
    if (obj == nullptr)
        return false;
    PyObject* ancestor = get_type_markattr(Py_TYPE(obj), PyWrpIdMarkattr_ExternalAncestor);
    return ancestor != nullptr && ancestor == reinterpret_cast<PyObject*>(type);
}

// ---------------------------------------------------------------------------------------
// Object predicates
// ---------------------------------------------------------------------------------------
bool PyShlObject_HasLength(PyObject* obj) {
    PyTypeObject* tp = Py_TYPE(obj);
    return (tp->tp_as_sequence != nullptr && tp->tp_as_sequence->sq_length != nullptr) ||
           (tp->tp_as_mapping != nullptr && tp->tp_as_mapping->mp_length != nullptr);
}

// ---------------------------------------------------------------------------------------
// Error raisers
// ---------------------------------------------------------------------------------------
void PyShlErr_ChainFormatV(PyObject* exc_type, const char* format, va_list vargs) {
    PyShRef earlier = PyShRef::steal(PyShErr_FetchRaised());
    PyErr_FormatV(exc_type, format, vargs);
    if (!earlier)
        return;  // nothing to chain to: the new error stands alone
    PyObject* raised = PyShErr_FetchRaised();
    if (raised == nullptr)
        return;
    // SetCause and SetContext each take one reference; SetCause also suppresses the
    // context in the display, so the chain reads "raised from".
    Py_INCREF(earlier.get());
    PyException_SetCause(raised, earlier.get());
    PyException_SetContext(raised, earlier.release());
    PyShErr_RestoreRaised(raised);
}

void PyShlErr_ChainFormat(PyObject* exc_type, const char* format, ...) {
    va_list vargs;
    va_start(vargs, format);
    PyShlErr_ChainFormatV(exc_type, format, vargs);
    va_end(vargs);
}

namespace {

// The raiser rule for ImportError: chained to a pending error, plain without one. A pending
// error that is not an Exception stays pending as it is.
void raise_import_error(const char* format, ...) {
    if (PyShErr_PendingIsNotException())
        return;
    va_list vargs;
    va_start(vargs, format);
    if (PyErr_Occurred())
        PyShlErr_ChainFormatV(PyExc_ImportError, format, vargs);
    else
        PyErr_FormatV(PyExc_ImportError, format, vargs);
    va_end(vargs);
}

}  // namespace

bool PyShErr_PendingIsNotException() {
    PyObject* pending = PyErr_Occurred();
    return pending != nullptr && !PyErr_GivenExceptionMatches(pending, PyExc_Exception);
}

void PyShlErr_ChainOrFormat(PyObject* exc_type, const char* message) {
    // The message carries no arguments; "%s" keeps a stray '%' in it literal.
    if (PyErr_Occurred())
        PyShlErr_ChainFormat(exc_type, "%s", message);
    else
        PyErr_Format(exc_type, "%s", message);
}

void PyShlErr_ModuleInitializationInternalError(PyShImportCode code) {
    raise_import_error("Module initialization internal error (%i)", static_cast<int>(code));
}

void PyShlErr_ModuleInitializationInternalError(PyShImportCode code, const char* name) {
    raise_import_error("Module initialization internal error (%i) <%s>", static_cast<int>(code), name);
}

void PyShlErr_ModuleInitializationInternalError(PyShImportCode code, const char* parent, const char* child) {
    raise_import_error("Module initialization internal error (%i) <%s,%s>", static_cast<int>(code), parent, child);
}

void PyShlErr_ModulePyInitError(const char* module_name, PyShImportCode code) {
    raise_import_error("One or more errors occurred while loading the module '%s' (%i)", module_name,
                       static_cast<int>(code));
}

void PyShlErr_DependencyImportError(const char* dependency) {
    raise_import_error(
        "Unable to import module dependencies. Cannot import the %s module. "
        "The module not found or errors occurred while initializing it.",
        dependency);
}

void PyShlErr_UnableToImportModule(const char* module_name) {
    raise_import_error(
        "Unable to import the specified module %s. The module not found or "
        "errors occurred while initializing it.",
        module_name);
}

void PyShlErr_CapsuleImportError(const char* capsule_name) {
    raise_import_error("can't import capsule '%s'", capsule_name);
}

void PyShlErr_TypeInitializationInternalError(PyShImportCode code, const char* name) {
    raise_import_error("Type initialization internal error (%i) <%s>", static_cast<int>(code), name);
}

void PyShlErr_TypeInitializationInternalError(PyShImportCode code, const char* first, const char* second) {
    raise_import_error("Type initialization internal error (%i) <%s,%s>", static_cast<int>(code), first, second);
}

void PyShlErr_UnableToImportType(PyObject* attr_name, const char* module_name) {
    raise_import_error(
        "Unable to import the specified type %U from the module %s. The type "
        "not found or errors occurred while initializing it.",
        attr_name, module_name);
}

void PyShlErr_UnableToImportNestedType(const char* type_name, PyObject* attr_name) {
    raise_import_error("%s does not contain nested type %U", type_name, attr_name);
}

void PyShlErr_EnumTypeInitialization(const char* text, const char* enum_name) {
    PyErr_SetString(PyExc_TypeError, text);
    PyShlErr_ChainFormat(PyExc_ImportError, "enum type '%s' is not initialized", enum_name);
}

// ---------------------------------------------------------------------------------------
// Capsule services of the sibling packages
// ---------------------------------------------------------------------------------------
PyShCastOpResultNewFunc PyShCastOpResult_New = nullptr;
PyShConvCapsClrToPyFunc wrpPyl_convcaps_clr_to_py_359C4ED8_Object = nullptr;
PyShTranCapsPyToClrFunc wrpPyl_trancaps_py_to_clr_359C4ED8_Object = nullptr;
PyShConvCapsClrToPyFunc wrpPyl_convcaps_clr_to_py_C08ECFAB_Type = nullptr;
PyShTranCapsPyToClrFunc wrpPyl_trancaps_py_to_clr_C08ECFAB_Type = nullptr;
PyShConvCapsClrToPyFunc wrpPyl_convcaps_clr_to_py_738AFABA_Enum = nullptr;
