// Module initialisation of orlask.sheetvellum.
#include <Python.h>

#include "runtime/clr_host_init.h"
#include "runtime/py_base.h"

namespace {
const char kModuleName[] = "orlask.sheetvellum";
const char kAssemblyName[] = "WrpInterop.Orlask.SheetVellum";

const int32_t RefVer_specular_C6067AD5[4] = {24, 5, 3, 0};
const int32_t RefVer_fallow_15FC0AB4[4] = {24, 5, 3, 0};

const char* kHookPackages[] = {"sheetvellum", "specularium", "fallow", "basalt"};
}  // namespace

extern PyModuleDef wrpPy_mlds_B4299C94_sheetvellum;

PyObject* wrpPy_bltp_FFFFFFFF_get_pyinstaller_hook_dirs(PyObject*, PyObject*) {
    return fn_get_pyinstaller_hook_dirs(&wrpPy_mlds_B4299C94_sheetvellum, kHookPackages, 4,
                                        "__pyinstaller");
}

static PyMethodDef wrpPy_mlmd_B4299C94_sheetvellum[] = {
    {"get_pyinstaller_hook_dirs", wrpPy_bltp_FFFFFFFF_get_pyinstaller_hook_dirs, METH_NOARGS,
     "Function required by PyInstaller. Returns paths to module\nPyInstaller hooks. Not intended "
     "to be called explicitly.\n\n"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef wrpPy_mlds_B4299C94_sheetvellum = {
    PyModuleDef_HEAD_INIT, kModuleName, nullptr, -1, wrpPy_mlmd_B4299C94_sheetvellum,
    nullptr, nullptr, nullptr, nullptr};

// Imports orlask.specularium with its version check and takes its three capsules.
int wrpPyl_ciap_B4299C94_sheetvellum() {
    PyObject* m = PyShImport_ImportRefModule(kModuleName, "orlask.specularium",
                                             RefVer_specular_C6067AD5);
    if (!m) return -1;
    static const char* const capsules[] = {"orlask.specularium._C_APIT_Object",
                                           "orlask.specularium._C_APIT_Type",
                                           "orlask.specularium._C_APIT_Enum"};
    for (int i = 0; i < 3; ++i) {
        void** entries = static_cast<void**>(PyCapsule_Import(capsules[i], 0));
        if (!entries) {
            Py_DECREF(m);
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
    Py_DECREF(m);
    return 0;
}

// Creates the module object with its generated types.
PyObject* wrpPy_mlit_B4299C94_sheetvellum() {
    PyObject* module = PyModule_Create2(&wrpPy_mlds_B4299C94_sheetvellum, 1013);
    if (!module) {
        PyShlErr_ModuleInitializationInternalError(-1003, kModuleName);
        return nullptr;
    }
    PyObject* package = PyUnicode_FromString(kModuleName);
    if (!package || PyModule_AddObject(module, "__package__", package) < 0) {
        Py_XDECREF(package);
        PyShlErr_ModuleInitializationInternalError(-1022, kModuleName);
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

namespace {
PyObject* fail(int code, PyObject* module = nullptr) {
    Py_XDECREF(module);
    PyShlErr_ModulePyInitError(kModuleName, code);
    return nullptr;
}

int add_version(PyObject* module, const char* name, int major, int minor, int patch, int sub,
                const char* text) {
    PyObject* v = PyShVersionAttr_Create(major, minor, patch, sub, text);
    if (!v) return -1;
    if (PyModule_AddObject(module, name, v) < 0) {
        Py_DECREF(v);
        return -1;
    }
    return 0;
}
}  // namespace

PyMODINIT_FUNC PyInit_sheetvellum() {
    fn_intern_identifiers();

    if (wrpPyl_ciap_B4299C94_sheetvellum() < 0) return fail(-1009);

    PyObject* fallow = PyShImport_ImportRefModule(kModuleName, "orlask.fallow", RefVer_fallow_15FC0AB4);
    if (!fallow) return fail(-1008);
    void** cast_api = static_cast<void**>(PyCapsule_Import("orlask.fallow._C_APIF", 0));
    if (!cast_api) {
        Py_DECREF(fallow);
        PyShlErr_CapsuleImportError("orlask.fallow._C_APIF");
        return fail(-1008);
    }
    PyShCastOpResult_New = reinterpret_cast<decltype(PyShCastOpResult_New)>(cast_api[0]);
    Py_DECREF(fallow);

    if (initialize_clr_host(std::string(), kAssemblyName, false, "orlask", "sheetvellum") < 0)
        return fail(-1007);

    PyObject* module = wrpPy_mlit_B4299C94_sheetvellum();
    if (!module) return fail(-1006);

    if (PyShModule_AddType(module, &wrpPye_tyds_FFFFFFFF_ModuleVersion, "_ModuleVersionType") < 0)
        return fail(-1004, module);
    if (add_version(module, "VERSION", 25, 6, 0, 0, "25.6.0.0") < 0) return fail(-1001, module);
    if (add_version(module, "_BACKWARD_COMPATIBILITY_THRESHOLD", 22, 6, 0, 0, "22.6.0.0") < 0)
        return fail(-1019, module);
    return module;
}
