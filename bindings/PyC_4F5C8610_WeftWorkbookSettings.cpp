// WeftWorkbookSettings: the calculation and document settings of a workbook, constructible
// from Python and held by VellumWorkbook.settings.
#include "bindings/PyC_classes.h"
#include "bindings/PyHT.h"

// Entry points of "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftWork_8F0D21E6", in binding order.
#define SV_BOOL_PROPERTY(X, Name) X(get_##Name, uint8_t, (void*)) X(set_##Name, void, (void*, uint8_t))
// clang-format off
#define SV_ENTRIES_4F5C8610_WeftWorkbookSettings(X)                                            \
    X(ctor_000_WeftWorkbookSettings, void*, ())                                                \
    X(get_MaxIteration, int32_t, (void*))                                                      \
    X(set_MaxIteration, void, (void*, int32_t))                                                \
    SV_BOOL_PROPERTY(X, Iteration)                                                             \
    SV_BOOL_PROPERTY(X, ForceFullCalculate)                                                    \
    SV_BOOL_PROPERTY(X, CreateCalcChain)                                                       \
    SV_BOOL_PROPERTY(X, ReCalculateOnOpen)                                                     \
    SV_BOOL_PROPERTY(X, PrecisionAsDisplayed)                                                  \
    SV_BOOL_PROPERTY(X, Date1904)                                                              \
    SV_BOOL_PROPERTY(X, EnableMacros)                                                          \
    SV_BOOL_PROPERTY(X, CheckCustomNumberFormat)                                               \
    X(get_Author, PyObject*, (void*))                                                          \
    X(set_Author, void, (void*, const PyStringArg*))                                           \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_cs_4F5C8610_WeftWorkbookSettings, SV_ENTRIES_4F5C8610_WeftWorkbookSettings)
SV_DEFINE_GENERATED_TABLE(PyHost_cs_4F5C8610_WeftWorkbookSettings,
                          "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftWork_8F0D21E6",
                          SV_ENTRIES_4F5C8610_WeftWorkbookSettings)

SV_DEFINE_GENERATED_CLASS(4F5C8610, WeftWorkbookSettings, PyHost_cs_4F5C8610_WeftWorkbookSettings,
                          PyShGeneratedClassVariant)
SV_DEFINE_CLASS_ARG_CONVERTER(4F5C8610, WeftWorkbookSettings)
SV_DEFINE_CLASS_RESULT_CONVERTER(4F5C8610, WeftWorkbookSettings)

namespace {
using T = PyHost_cs_4F5C8610_WeftWorkbookSettings;
using W = wrpPy_trts_4F5C8610_WeftWorkbookSettings;
namespace arg = pyht::arg;
namespace res = pyht::res;

// The author, kept and read back (and saved as the document's creator).
struct AuthorName {
    static constexpr const char* text = "author";
};
using AuthorArg = arg::Kept<AuthorName>;
}  // namespace

int wrpPy_tpsb_4F5C8610_WeftWorkbookSettings_tp_init_4F5C8610(PyObject* self, PyObject* args, PyObject* kwds) {
    return pyht::construct<W>(self, args, kwds, pyht::overload<void*>(&T::ctor_000_WeftWorkbookSettings));
}

// The ten read-write properties, in order.
// clang-format off
#define SV_PROPERTY(py_name, Res, Arg, Name)                                                   \
    {SV_GS_NAME(py_name), &pyht::get_property<W, Res, &T::get_##Name>,                                     \
     &pyht::set_property<W, Arg, &T::set_##Name>, nullptr, nullptr}
// clang-format on
static PyGetSetDef wrpPy_typd_4F5C8610_WeftWorkbookSettings_4F5C8610[] = {
    SV_PROPERTY("max_iteration", res::Int, arg::Int, MaxIteration),
    SV_PROPERTY("iteration", res::Bool, arg::Bool, Iteration),
    SV_PROPERTY("force_full_calculate", res::Bool, arg::Bool, ForceFullCalculate),
    SV_PROPERTY("create_calc_chain", res::Bool, arg::Bool, CreateCalcChain),
    SV_PROPERTY("re_calculate_on_open", res::Bool, arg::Bool, ReCalculateOnOpen),
    SV_PROPERTY("precision_as_displayed", res::Bool, arg::Bool, PrecisionAsDisplayed),
    SV_PROPERTY("date1904", res::Bool, arg::Bool, Date1904),
    SV_PROPERTY("enable_macros", res::Bool, arg::Bool, EnableMacros),
    SV_PROPERTY("check_custom_number_format", res::Bool, arg::Bool, CheckCustomNumberFormat),
    SV_PROPERTY("author", res::Obj, AuthorArg, Author),
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
#undef SV_PROPERTY

static PyMethodDef wrpPy_tymd_4F5C8610_WeftWorkbookSettings_4F5C8610[] = {
    SV_GC_GET_TYPE_METHOD, SV_GC_BUILTIN_METHODS(4F5C8610, WeftWorkbookSettings), {nullptr, nullptr, 0, nullptr}};

SV_DEFINE_GENERATED_TYPE_OBJECT(4F5C8610, WeftWorkbookSettings, wrpPy_tymd_4F5C8610_WeftWorkbookSettings_4F5C8610,
                                wrpPy_typd_4F5C8610_WeftWorkbookSettings_4F5C8610,
                                wrpPy_tpsb_4F5C8610_WeftWorkbookSettings_tp_init_4F5C8610)
