// The entry-point tables of the generic string array, its enumerable and its enumerator,
// and the validity states of the two generic types.
#include "bindings/pygn_generic_wrappers.h"

#include "runtime/py_arrays.h"
#include "runtime/py_enumerables.h"

SV_DEFINE_GENERATED_TABLE(PyHost_gn_Array_CBE911FC, "Orlask.Bindery.Generic.SiApiArray_CBE911FC",
                          SV_ENTRIES_gn_Array_CBE911FC)
SV_DEFINE_GENERATED_TABLE(PyHost_gn_Iterable_CBE911FC, "Orlask.Bindery.Generic.SiApiEnumerable_CBE911FC",
                          SV_ENTRIES_gn_Iterable_CBE911FC)
SV_DEFINE_GENERATED_TABLE(PyHost_gn_Iter_CBE911FC, "Orlask.Bindery.Generic.SiApiEnumerator_CBE911FC",
                          SV_ENTRIES_gn_Iter_CBE911FC)

// The array relies on the whole runtime array wrapper (its array and enumerable tables) and
// on the generic enumerable table; the enumerator on the disposable table.
SV_DEFINE_HOST_STATE(wrpPygn_uafn_CBE911FC_array_get_aggregate_host_state_CBE911FC,
                     wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC, PyHost_gn_Array_CBE911FC,
                     &wrpPye_bltp_array_is_not_valid, &fn_table_is_not_valid<PyHost_gn_Iterable_CBE911FC>)
SV_DEFINE_HOST_STATE(wrpPygn_uafn_CBE911FC_iter_get_aggregate_host_state_CBE911FC,
                     wrpPygn_uafn_CBE911FC_iter_invalidate_CBE911FC, PyHost_gn_Iter_CBE911FC,
                     &fn_table_is_not_valid<PyHost_ph_Disposable>)

SV_DEFINE_HOST_STATE_REPORT(wrpPygn_bltp_CBE911FC_array_is_not_valid,
                            wrpPygn_uafn_CBE911FC_array_get_aggregate_host_state_CBE911FC)
SV_DEFINE_TABLE_REPORT(wrpPygn_bltp_CBE911FC_iterable_is_not_valid, PyHost_gn_Iterable_CBE911FC)
SV_DEFINE_TABLE_REPORT(wrpPygn_bltp_CBE911FC_iter_is_not_valid, PyHost_gn_Iter_CBE911FC)
