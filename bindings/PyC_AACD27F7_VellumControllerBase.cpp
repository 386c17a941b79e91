// VellumControllerBase: a managed controller constructed around an IVellumService; it has
// the constructor and the type built-ins only.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumCo_EA49F8D9", in binding order.
// clang-format off
#define SV_ENTRIES_AACD27F7_VellumControllerBase(X)                                            \
    X(ctor_000_VellumControllerBase, void*, (const VariantArg*))                               \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_AACD27F7_VellumControllerBase, SV_ENTRIES_AACD27F7_VellumControllerBase)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_AACD27F7_VellumControllerBase,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumCo_EA49F8D9",
                          SV_ENTRIES_AACD27F7_VellumControllerBase)

SV_DEFINE_GENERATED_CLASS(AACD27F7, VellumControllerBase, PyHost_cs_AACD27F7_VellumControllerBase,
                          PyShGeneratedClassVariant)

namespace {
using T = PyHost_cs_AACD27F7_VellumControllerBase;
using W = wrpPy_trts_AACD27F7_VellumControllerBase;

// The service: the interface converter of IVellumService.
using Service = pyht::arg::VariantOf<wrpPy_conv_py_to_clr_679F075E_IVellumService>;
}  // namespace

int wrpPy_tpsb_AACD27F7_VellumControllerBase_tp_init_AACD27F7(PyObject* self, PyObject* args, PyObject* kwds) {
    return pyht::construct<W>(self, args, kwds,
                              pyht::overload<void*, Service>(&T::ctor_000_VellumControllerBase, "vellum_service"));
}

static PyMethodDef wrpPy_tymd_AACD27F7_VellumControllerBase_AACD27F7[] = {
    SV_GC_GET_TYPE_METHOD, SV_GC_BUILTIN_METHODS(AACD27F7, VellumControllerBase), {nullptr, nullptr, 0, nullptr}};

SV_DEFINE_GENERATED_TYPE_OBJECT(AACD27F7, VellumControllerBase, wrpPy_tymd_AACD27F7_VellumControllerBase_AACD27F7,
                                nullptr, wrpPy_tpsb_AACD27F7_VellumControllerBase_tp_init_AACD27F7)
