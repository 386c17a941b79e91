// IVellumService: the managed service interface that VellumControllerBase takes. Python
// cannot construct one; interface wrappers come from its cast built-ins. Its validity state
// is filled from its exported validity query. Its argument converter accepts None, an
// IVellumService, a wrapper of this module whose type declares the interface (a
// VellumService, without a managed call), or a managed object the interface reports
// assignable.
#include "bindings/PyC_classes.h"
#include "bindings/PyC_service_members.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_IVellumS_A71C0512", in binding order:
// update_cell first, no btp_ReInterpretObj, and records for btp_CastAs and btp_IsAssignable.
// clang-format off
#define SV_ENTRIES_679F075E_IVellumService(X)                                                  \
    SV_SERVICE_ENTRY_UpdateCell(X)                                                             \
    SV_SERVICE_ENTRY_CheckInCacheForCollaborative(X)                                           \
    SV_SERVICE_ENTRIES_REST(X)                                                                 \
    X(btp_TypeOf, int32_t, (void**))                                                           \
    X(btp_CastTo, int32_t, (const VariantArg*, void**))                                        \
    X(btp_CastAs, int32_t, (const VariantArg*, void**))                                        \
    X(btp_IsAssignable, int32_t, (const VariantArg*))
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_679F075E_IVellumService, SV_ENTRIES_679F075E_IVellumService)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_679F075E_IVellumService, "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_IVellumS_A71C0512",
                          SV_ENTRIES_679F075E_IVellumService)

// The exported query reads the table's flag on every call; the gate's state is filled once
// from the same table.
SV_DEFINE_TABLE_REPORT(wrpPy_bltp_679F075E_IVellumService_is_not_valid, PyHost_cs_679F075E_IVellumService)
SV_DEFINE_GENERATED_GATE(679F075E, IVellumService, PyHost_cs_679F075E_IVellumService)
SV_DEFINE_GENERATED_BUILTINS(679F075E, IVellumService, PyHost_cs_679F075E_IVellumService, PyShGeneratedInterfaceVariant)

int wrpPy_conv_py_to_clr_679F075E_IVellumService(PyObject* obj, VariantArg* out) {
    if (obj == Py_None) {
        out->kind = 0;
        out->payload = nullptr;
        return 1;
    }
    PyTypeObject* ifc = &wrpPy_tyds_679F075E_IVellumService;
    // An interface wrapper, or a wrapper of this module whose type declares the interface:
    // no managed question. One that holds no managed object (made by __new__) is refused.
    int kind = 0;
    if (Py_TYPE(obj) == ifc ||
        (fn_is_this_module_clr_instance(obj, &kind) && fn_contains_additional_ifc_markattr(obj, ifc))) {
        void* handle = PyShClrObject_Handle(obj);
        if (handle == nullptr) {
            return 0;
        }
        out->kind = Py_TYPE(obj) == ifc ? 0 : kind;
        out->payload = handle;
        return 1;
    }
    VariantArg record{0, nullptr};
    if (fn_conv_py_obj_to_clr_gen_not_null_handle(obj, &record)) {
        if (wrpPy_uafn_679F075E_IVellumService_invalidate_679F075E()) {
            return 0;
        }
        int32_t assignable = PyHost_cs_679F075E_IVellumService::get_instance()->btp_IsAssignable(&record);
        if (PyErr_Occurred()) {
            return 0;
        }
        if (assignable != 0) {
            *out = record;
            return 1;
        }
    }
    PyErr_Format(PyExc_TypeError, "can't build IVellumService value from '%s'", Py_TYPE(obj)->tp_name);
    return 0;
}

namespace {
constexpr char kSheetname[] = "sheetname";
constexpr char kLabel[] = "label";
using S = SvServiceMembers<PyHost_cs_679F075E_IVellumService, wrpPy_trts_679F075E_IVellumService, kSheetname, kLabel>;
}  // namespace

SV_SERVICE_MEMBER_FNS(679F075E, IVellumService, S)

#define SV_CM(name) wrpPy_mtfn_679F075E_IVellumService_000_##name##_679F075E
static PyMethodDef wrpPy_tymd_679F075E_IVellumService_679F075E[] = {
    SV_GC_METHOD("update_cell", SV_CM(update_cell), METH_VARARGS | METH_KEYWORDS),
    SV_GC_METHOD("check_in_cache_for_collaborative", SV_CM(check_in_cache_for_collaborative),
                 METH_VARARGS | METH_KEYWORDS),
    SV_SERVICE_METHODS_REST(SV_CM),
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(679F075E, IVellumService),
    {nullptr, nullptr, 0, nullptr}};
#undef SV_CM

SV_DEFINE_GENERATED_TYPE_OBJECT(679F075E, IVellumService, wrpPy_tymd_679F075E_IVellumService_679F075E, nullptr,
                                wrapClrObject_tp_init_fault)
