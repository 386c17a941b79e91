// Module initialisation of orlask.sheetvellum.
#include <Python.h>

#include "bindings/PyC_classes.h"
#include "bindings/PyJ_sheetvel_B4299C94.h"
#include "bindings/pygn_generic_wrappers.h"
#include "runtime/clr_host_init.h"
#include "runtime/py_base.h"
#include "runtime/py_cpp_guard.h"
#include "runtime/py_descr.h"
#include "runtime/py_gate.h"
#include "runtime/py_interop_module.h"
#include "runtime/py_module_name.h"
#include "runtime/py_own.h"
#include "runtime/py_types_map.h"

namespace {
const char kModuleName[] = SV_MODULE_NAME;
const char kAssemblyName[] = "WrpInterop.Orlask.SheetVellum";

const int32_t RefVer_specular_C6067AD5[4] = {24, 5, 3, 0};
const int32_t RefVer_fallow_15FC0AB4[4] = {24, 5, 3, 0};

const char* kHookPackages[] = {"sheetvellum", "specularium", "fallow", "basalt"};
}  // namespace

extern PyModuleDef wrpPy_mlds_B4299C94_sheetvellum;

PyObject* wrpPy_bltp_FFFFFFFF_get_pyinstaller_hook_dirs(PyObject*, PyObject*) {
    return fn_get_pyinstaller_hook_dirs(&wrpPy_mlds_B4299C94_sheetvellum, kHookPackages, 4, "__pyinstaller");
}

static PyMethodDef wrpPy_mlmd_B4299C94_sheetvellum[] = {
    {"get_pyinstaller_hook_dirs", wrpPy_bltp_FFFFFFFF_get_pyinstaller_hook_dirs, METH_NOARGS,
     "Function required by PyInstaller. Returns paths to module\nPyInstaller hooks. Not intended "
     "to be called explicitly.\n\n"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef wrpPy_mlds_B4299C94_sheetvellum = {PyModuleDef_HEAD_INIT,
                                               kModuleName,
                                               nullptr,
                                               -1,
                                               wrpPy_mlmd_B4299C94_sheetvellum,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr};

// Imports orlask.specularium with its version check and takes its three capsules.
int wrpPyl_ciap_B4299C94_sheetvellum() {
    PyShRef m = PyShRef::steal(PyShImport_ImportRefModule(kModuleName, "orlask.specularium", RefVer_specular_C6067AD5));
    if (!m)
        return -1;
    static const char* const capsules[] = {"orlask.specularium._C_APIT_Object", "orlask.specularium._C_APIT_Type",
                                           "orlask.specularium._C_APIT_Enum"};
    for (int i = 0; i < 3; ++i) {
        void** entries = static_cast<void**>(PyCapsule_Import(capsules[i], 0));
        if (!entries) {
            PyShlErr_CapsuleImportError(capsules[i]);
            return -1;
        }
        switch (i) {
            case 0:
                wrpPyl_convcaps_clr_to_py_359C4ED8_Object =
                    reinterpret_cast<decltype(wrpPyl_convcaps_clr_to_py_359C4ED8_Object)>(entries[1]);
                wrpPyl_trancaps_py_to_clr_359C4ED8_Object =
                    reinterpret_cast<decltype(wrpPyl_trancaps_py_to_clr_359C4ED8_Object)>(entries[2]);
                break;
            case 1:
                wrpPyl_convcaps_clr_to_py_C08ECFAB_Type =
                    reinterpret_cast<decltype(wrpPyl_convcaps_clr_to_py_C08ECFAB_Type)>(entries[1]);
                wrpPyl_trancaps_py_to_clr_C08ECFAB_Type =
                    reinterpret_cast<decltype(wrpPyl_trancaps_py_to_clr_C08ECFAB_Type)>(entries[2]);
                break;
            default:
                wrpPyl_convcaps_clr_to_py_738AFABA_Enum =
                    reinterpret_cast<decltype(wrpPyl_convcaps_clr_to_py_738AFABA_Enum)>(entries[1]);
                break;
        }
    }
    return 0;
}

// The generated class types, in the order in which they are readied, registered, marked
// and added. A class joins the module by its row at its place in this order.
namespace {
struct GeneratedClass {
    PyTypeObject* type;            // added under its short name (after the module name)
    const char16_t* managed_name;  // key of the type registry
    PyTypeObject* interface;       // interface the class also stands for, or null
    int (*post_initialize)();      // stores the static-property descriptors, or null
};

// clang-format off
#define SV_CLASS(tag, Name, interface, post_initialize)                                        \
    {&wrpPy_tyds_##tag##_##Name, u"Orlask.SheetVellum." #Name, interface, post_initialize}
// clang-format on

const GeneratedClass kGeneratedClasses[] = {
    SV_CLASS(F0453045, Config, nullptr, wrpPy_eypi_F0453045_Config),
    SV_CLASS(3D293881, WeftAbstractCalculationEngine, nullptr, nullptr),
    SV_CLASS(6147A5E1, WeftCacheForStream, nullptr, nullptr),
    SV_CLASS(9B5A00BD, WeftCalculationData, nullptr, nullptr),
    SV_CLASS(932856B5, WeftCellException, nullptr, nullptr),
    SV_CLASS(AACD27F7, VellumControllerBase, nullptr, nullptr),
    SV_CLASS(E3600F1E, VellumOptions, nullptr, nullptr),
    SV_CLASS(1EA387D5, VellumService, &wrpPy_tyds_679F075E_IVellumService, nullptr),
    SV_CLASS(6BD5EAAE, VellumWorkbook, nullptr, wrpPy_eypi_6BD5EAAE_VellumWorkbook),
    SV_CLASS(186410AF, WeftReferredArea, nullptr, nullptr),
    SV_CLASS(CF9D98CA, WeftUpdateMonitor, nullptr, nullptr),
    SV_CLASS(4F5C8610, WeftWorkbookSettings, nullptr, nullptr),
    SV_CLASS(679F075E, IVellumService, nullptr, nullptr),
};
#undef SV_CLASS

// Builds an enumeration and adds it to the module; 0, or -1 with the error set.
int add_enumeration(PyObject* module, PyObject* (*build)(), const char* name, const char* full_name) {
    PyShRef type = PyShRef::steal(build());
    if (!type) {
        PyShlErr_TypeInitializationInternalError(PyShImportCode::EnumTypeCreateFailure, full_name);
        return -1;
    }
    if (PyModule_AddObject(module, name, type.get()) < 0) {
        PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeAddFailure, kModuleName, full_name);
        return -1;
    }
    type.release();  // the module took it
    return 0;
}

// Registers, marks and adds one class; 0, or -1 with the error set.
int add_class(PyObject* module, const GeneratedClass& c) {
    PyTypeObject* type = c.type;
    try {
        PyWrpTypesMap::get_instance()->add(c.managed_name, type);
    } catch (...) {
        fn_raise_cpp_exception();
        return -1;
    }
    PyTypeObject* const interfaces[3] = {c.interface, nullptr, nullptr};
    if (!fn_add_marked_type(module, kModuleName, type, c.interface ? 1 : 0, interfaces, interfaces, true)) {
        return -1;
    }
    return c.post_initialize ? c.post_initialize() : 0;
}

// The types of the module object: descriptors, class readiness, enumerations, classes.
int add_types(PyObject* module) {
    if (PyShDescr_ReadyTypes() < 0 || PyShModule_AddType(module, &wrpPye_tyds_FieldDescr, "_FieldDescrType") < 0 ||
        PyShModule_AddType(module, &wrpPye_tyds_MixMethodDescr, "_MixMethodDescrType") < 0)
        return -1;
    for (const GeneratedClass& c : kGeneratedClasses) {
        if (PyType_Ready(c.type) < 0) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeReadyFailure, c.type->tp_name);
            return -1;
        }
    }
    if (add_enumeration(module, wrpPy_eypi_E5FBC96E_WeftExceptionType, "WeftExceptionType",
                        SV_MODULE_NAME ".WeftExceptionType") < 0 ||
        add_enumeration(module, wrpPy_eypi_3F28EABD_WeftLoadFormat, "WeftLoadFormat",
                        SV_MODULE_NAME ".WeftLoadFormat") < 0)
        return -1;
    for (const GeneratedClass& c : kGeneratedClasses) {
        if (add_class(module, c) < 0)
            return -1;
    }
    return 0;
}
}  // namespace

// Creates the module object with its generated types.
PyObject* wrpPy_mlit_B4299C94_sheetvellum() {
    PyShRef module = PyShRef::steal(PyModule_Create2(&wrpPy_mlds_B4299C94_sheetvellum, 1013));
    if (!module) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::ModuleCreateFailure, kModuleName);
        return nullptr;
    }
    if (add_types(module.get()) < 0)
        return nullptr;
    PyShRef package = PyShRef::steal(PyUnicode_FromString(kModuleName));
    if (!package || PyModule_AddObject(module.get(), "__package__", package.get()) < 0) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::PackageAttrFailure, kModuleName);
        return nullptr;
    }
    package.release();  // the module took it
    return module.release();
}

namespace {
// Raises the import's ImportError with the step's code; the caller's owners release what
// the import made.
PyObject* fail(PyShImportCode code) {
    PyShlErr_ModulePyInitError(kModuleName, code);
    return nullptr;
}

int add_version(PyObject* module, const char* name, int major, int minor, int patch, int sub, const char* text) {
    PyShRef v = PyShRef::steal(PyShVersionAttr_Create(major, minor, patch, sub, text));
    if (!v)
        return -1;
    if (PyModule_AddObject(module, name, v.get()) < 0)
        return -1;
    v.release();  // the module took it
    return 0;
}

// The import steps. `code` follows the step under way, so that a C++ exception thrown in
// a step is reported with that step's code.
PyObject* import_steps(PyShImportCode& code) {
    fn_intern_identifiers();
    // The runtime reaches `_generic` and its callback rows only through these registrations,
    // made before the host start hands the tables to the managed side and before `_bindery`
    // adds the sub-module.
    fn_register_generic_callbacks(get_all_pygn_generic_callbacks());
    fn_register_generic_module(wrpPygn_mlit_FFFFFFFF_generic_wrappers);

    code = PyShImportCode::SpeculariumImportFailure;
    if (wrpPyl_ciap_B4299C94_sheetvellum() < 0)
        return fail(code);

    code = PyShImportCode::FallowImportFailure;
    {
        PyShRef fallow =
            PyShRef::steal(PyShImport_ImportRefModule(kModuleName, "orlask.fallow", RefVer_fallow_15FC0AB4));
        if (!fallow)
            return fail(code);
        void** cast_api = static_cast<void**>(PyCapsule_Import("orlask.fallow._C_APIF", 0));
        if (!cast_api) {
            fallow.reset();
            PyShlErr_CapsuleImportError("orlask.fallow._C_APIF");
            return fail(code);
        }
        PyShCastOpResult_New = reinterpret_cast<decltype(PyShCastOpResult_New)>(cast_api[0]);
    }

    code = PyShImportCode::ClrHostStartFailure;
    if (initialize_clr_host(std::string(), kAssemblyName, false, "orlask", "sheetvellum") < 0)
        return fail(code);

    code = PyShImportCode::GeneratedModuleFailure;
    PyShRef module = PyShRef::steal(wrpPy_mlit_B4299C94_sheetvellum());
    if (!module)
        return fail(code);

    code = PyShImportCode::BinderySetupFailure;
    if (!wrpPye_mlit_FFFFFFFF_common_wrappers(module.get()))
        return fail(code);

    code = PyShImportCode::ModuleVersionTypeFailure;
    if (PyShModule_AddType(module.get(), &wrpPye_tyds_FFFFFFFF_ModuleVersion, "_ModuleVersionType") < 0)
        return fail(code);
    code = PyShImportCode::VersionAttrFailure;
    if (add_version(module.get(), "VERSION", 25, 6, 0, 0, "25.6.0.0") < 0)
        return fail(code);
    code = PyShImportCode::CompatThresholdAttrFailure;
    if (add_version(module.get(), "_BACKWARD_COMPATIBILITY_THRESHOLD", 22, 6, 0, 0, "22.6.0.0") < 0)
        return fail(code);
    return module.release();
}
}  // namespace

// A C++ exception never leaves the import: it becomes the ImportError of the step in which
// it was thrown, caused by a RuntimeError (MemoryError for a failed allocation).
PyMODINIT_FUNC PyInit_sheetvellum() {
    PyShImportCode code = PyShImportCode::SpeculariumImportFailure;
    try {
        return import_steps(code);
    } catch (...) {
        fn_raise_cpp_exception();
        return fail(code);
    }
}
