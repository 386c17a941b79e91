// VellumService: the managed service class behind the browser control (cell updates, cache
// checks, detail and lazily loaded JSON, images, embedded objects, files and downloads).
// Python cannot construct one. It stands for IVellumService: module initialisation gives it
// the additional- and implicit-interface markers naming that interface.
#include "bindings/PyC_classes.h"
#include "bindings/PyC_service_members.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumSe_DE12C2E5", in binding order:
// the cache check before update_cell (the interface binds them the other way round).
// clang-format off
#define SV_ENTRIES_1EA387D5_VellumService(X)                                                   \
    SV_SERVICE_ENTRY_CheckInCacheForCollaborative(X)                                           \
    SV_SERVICE_ENTRY_UpdateCell(X)                                                             \
    SV_SERVICE_ENTRIES_REST(X)                                                                 \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_1EA387D5_VellumService, SV_ENTRIES_1EA387D5_VellumService)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_1EA387D5_VellumService, "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumSe_DE12C2E5",
                          SV_ENTRIES_1EA387D5_VellumService)

SV_DEFINE_GENERATED_CLASS(1EA387D5, VellumService, PyHost_cs_1EA387D5_VellumService, PyShGeneratedClassVariant)

namespace {
constexpr char kSheet[] = "sheet";
constexpr char kFilename[] = "filename";
using S = SvServiceMembers<PyHost_cs_1EA387D5_VellumService, wrpPy_trts_1EA387D5_VellumService, kSheet, kFilename>;
}  // namespace

SV_SERVICE_MEMBER_FNS(1EA387D5, VellumService, S)

#define SV_CM(name) wrpPy_mtfn_1EA387D5_VellumService_000_##name##_1EA387D5
static PyMethodDef wrpPy_tymd_1EA387D5_VellumService_1EA387D5[] = {
    SV_GC_METHOD("check_in_cache_for_collaborative", SV_CM(check_in_cache_for_collaborative),
                 METH_VARARGS | METH_KEYWORDS),
    SV_GC_METHOD("update_cell", SV_CM(update_cell), METH_VARARGS | METH_KEYWORDS),
    SV_SERVICE_METHODS_REST(SV_CM),
    SV_GC_GET_TYPE_METHOD,
    SV_GC_BUILTIN_METHODS(1EA387D5, VellumService),
    {nullptr, nullptr, 0, nullptr}};
#undef SV_CM

SV_DEFINE_GENERATED_TYPE_OBJECT(1EA387D5, VellumService, wrpPy_tymd_1EA387D5_VellumService_1EA387D5, nullptr,
                                wrapClrObject_tp_init_fault)
