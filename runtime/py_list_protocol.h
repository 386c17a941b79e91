// The collection and list protocol of every collection wrapper, written once.
//
// The wrapper families (collection, list, collection base, array, array list, generic
// string array) run one algorithm and differ only in a small traits type:
//
//   struct MyTraits : PyShVariantValue {          // or PyShStringValue: the value record
//       static int32_t length(void* h);           // length source ("SqLength" of a table)
//       static int32_t contains(void* h, Value*); // "SqContains"
//       static int32_t count_of(void* h, Value*); // "CountOf"
//       // list families add:
//       static int32_t get_item(void* h, int32_t i, PyObject** out);   // "SqGetItem"
//       static PyObject* get_item_nocheck(void* h, int32_t i);         // "SqGetItemNoCheck"
//       static int32_t set_item(void* h, int32_t i, Value*);           // "SqSetItem"
//       static int32_t set_item_nocheck(void* h, int32_t i, Value*);   // "SqSetItemNoCheck"/"NoChek"
//       static int32_t mp_set_items(void* h, VariantArg* src, int32_t start, int32_t count,
//                                   int32_t step);                     // "MpSetItems"
//       static int32_t index_by(void* h, int32_t, int32_t, int32_t, int32_t, Value*);
//       static int32_t reverse(void* h);
//       static int32_t sort(void* h, int32_t reverse);
//       static constexpr PyShListDeletion deletion = ...;  // deletion convention
//       static constexpr bool reserves_on_extend = ...;    // "EnsureCapacity" before extend
//       // resizable families (deletion != Refused) add:
//       add, insert, remove, remove_at, pop, clear, inplace_concat, inplace_repeat,
//       mp_remove_items, and ensure_capacity when reserves_on_extend.
//   };
//
// A family's named slot functions are one-line forwards to PyShCollectionProtocol<T> (a
// sized collection whose items are reached by iterating over it) or PyShListProtocol<T>
// (items reached by index). Members a family does not offer are never instantiated.
//
// Common rules: the length is read anew for every operation and never cached; every index,
// count and length handed to the managed side is a signed 32-bit value; after every
// managed call a pending Python error is the failure, whatever the result says, and a
// result that reports failure with nothing pending raises RuntimeError; truth values from
// the managed side are normalised to 0/1; slices, concatenations, repetitions and copies
// are new Python lists, sized (overflow-safely) before any item is read.
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_essential.h"
#include "runtime/py_own.h"
#include "runtime/py_slice.h"
#include "runtime/py_variant.h"

// How a list family removes items.
enum class PyShListDeletion {
    Refused,             // fixed length: ValueError "elements removing not supported"
    HighestFirst,        // "MpRemoveItems"(highest index, count, negative step)
    LowestIfContiguous,  // as HighestFirst, but step -1 hands over the lowest index
};

// Value records: items and search values go to the managed side as one of these.
struct PyShVariantValue {
    using Value = VariantArg;
    static void reset(Value* v) { *v = VariantArg{0, nullptr}; }
    static int convert(PyObject* obj, Value* v) { return fn_conv_py_variant_to_clr_variant(obj, v); }
};
struct PyShStringValue {
    using Value = PyStringArg;
    static void reset(Value* v) { *v = PyStringArg{-1, 0, nullptr}; }
    static int convert(PyObject* obj, Value* v) { return fn_conv_py_string_to_clr_string(obj, v); }
};

namespace sv_list {

constexpr Py_ssize_t kInt32Min = INT32_MIN;
constexpr Py_ssize_t kInt32Max = INT32_MAX;

inline bool fits_int32(Py_ssize_t v) { return v >= kInt32Min && v <= kInt32Max; }

// OverflowError "the index (%zi) is out of the INT32 range"; true when raised.
inline bool index_out_of_range(Py_ssize_t i) {
    if (fits_int32(i)) {
        return false;
    }
    PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", i);
    return true;
}

// OverflowError "the value of 'count' (%zi) is out of the INT32 range"; true when raised.
inline bool count_out_of_range(Py_ssize_t k) {
    if (fits_int32(k)) {
        return false;
    }
    PyErr_Format(PyExc_OverflowError, "the value of 'count' (%zi) is out of the INT32 range", k);
    return true;
}

// A status other than 0 and 2 after a managed call: the pending error, or RuntimeError.
inline PyObject* failed(const char* entry) { return PyShClrCall_Failed(entry); }

// Status 2 is IndexError with `text`; anything else is the managed side's failure.
inline PyObject* status_error(int32_t status, const char* entry, const char* text = "list index out of range") {
    if (status == 2 && !PyErr_Occurred()) {
        PyErr_SetString(PyExc_IndexError, text);
        return nullptr;
    }
    return failed(entry);
}

inline PyObject* none_or_null() {
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// The source of a fast managed path: a wrapper of this module, or an object that carries
// the host marker with the wrapper layout, with a handle. Writes {kind, handle}.
inline bool managed_source(PyObject* obj, VariantArg* record) {
    *record = VariantArg{0, nullptr};
    int kind = 0;
    if (fn_is_this_module_clr_instance(obj, &kind)) {
        void* handle = reinterpret_cast<PyClrObject*>(obj)->handle;
        if (handle == nullptr) {
            return false;
        }
        *record = VariantArg{kind, handle};
        return true;
    }
    return fn_conv_py_obj_to_clr_gen_not_null_handle(obj, record) == 1 && record->payload != nullptr;
}

// Whether the object is any wrapper at all (its items may alias the target's).
inline bool is_wrapper(PyObject* obj) {
    int kind = 0;
    return fn_is_this_module_clr_instance(obj, &kind) || fn_is_clr_wrapper_instance(obj, &kind);
}

// A tuple that holds the items of an exact list or tuple for as long as the caller needs
// them, whatever Python code run meanwhile does to the source. New reference or null.
inline PyObject* hold_items(PyObject* list_or_tuple) {
    if (PyTuple_CheckExact(list_or_tuple)) {
        Py_INCREF(list_or_tuple);
        return list_or_tuple;
    }
    return PyList_AsTuple(list_or_tuple);
}

// The first `size` items of a sequence, read by index into a new tuple (or null).
inline PyObject* read_items(PyObject* seq, Py_ssize_t size) {
    PyShRef items = PyShRef::steal(PyTuple_New(size));
    if (!items) {
        return nullptr;
    }
    for (Py_ssize_t k = 0; k < size; ++k) {
        PyObject* item = PySequence_GetItem(seq, k);
        if (item == nullptr) {
            return nullptr;
        }
        PyTuple_SET_ITEM(items.get(), k, item);
    }
    return items.release();
}

inline PyObject* value_error(const char* text) {
    PyErr_SetString(PyExc_ValueError, text);
    return nullptr;
}

// A new empty list of `n` places, refusing sizes beyond the largest list (MemoryError).
inline PyObject* new_list(Py_ssize_t n) { return PyList_New(n); }

// The one walk over the items of x shared by concatenation and extension: an exact list
// or tuple through a held tuple of its items, a sized sequence by index, otherwise an
// iterator. `start(size)` runs once before the first item with the number of items (-1 when
// only the iterator knows); `each(k, item)` gets each item borrowed. Either returns false
// to stop with an error set. 0, or -1 with an error.
template <class Start, class Each>
int for_each_item(PyObject* x, Start start, Each each) {
    if (PyList_CheckExact(x) || PyTuple_CheckExact(x)) {
        PyShRef items = PyShRef::steal(hold_items(x));
        if (!items) {
            return -1;
        }
        const Py_ssize_t size = PyTuple_GET_SIZE(items.get());
        if (!start(size)) {
            return -1;
        }
        for (Py_ssize_t k = 0; k < size; ++k) {
            if (!each(k, PyTuple_GET_ITEM(items.get(), k))) {
                return -1;
            }
        }
        return 0;
    }
    if (fn_is_sized_sequence(x)) {
        const Py_ssize_t size = PySequence_Size(x);
        if (size < 0 || !start(size)) {
            return -1;
        }
        for (Py_ssize_t k = 0; k < size; ++k) {
            PyShRef item = PyShRef::steal(PySequence_GetItem(x, k));
            if (!item || !each(k, item.get())) {
                return -1;
            }
        }
        return 0;
    }
    if (PyShlObject_HasIter(x)) {
        if (!start(-1)) {
            return -1;
        }
        PyShRef it = PyShRef::steal(PyObject_GetIter(x));
        if (!it) {
            if (!PyErr_Occurred()) {
                value_error("argument must be iterable");
            }
            return -1;
        }
        for (Py_ssize_t k = 0;; ++k) {
            PyShRef item = PyShRef::steal(PyIter_Next(it.get()));
            if (!item || !each(k, item.get())) {
                break;
            }
        }
        return PyErr_Occurred() ? -1 : 0;
    }
    value_error("argument must be iterable or sequence");
    return -1;
}

// Concatenation into a new Python list: the first n places are filled by `fill(list)`,
// then the items of x follow (exact list or tuple; sized sequence by index; iterable).
template <class Fill>
PyObject* concat(Py_ssize_t n, PyObject* x, Fill fill) {
    PyShRef result;
    auto start = [&](Py_ssize_t size) {
        if (size > PY_SSIZE_T_MAX - n) {
            PyErr_NoMemory();
            return false;
        }
        result.reset(new_list(size < 0 ? n : n + size));
        return result && fill(result.get());
    };
    bool sized = false;
    auto each = [&](Py_ssize_t k, PyObject* item) {
        if (sized) {
            Py_INCREF(item);
            PyList_SET_ITEM(result.get(), n + k, item);
            return true;
        }
        return PyList_Append(result.get(), item) == 0;
    };
    auto start_sized = [&](Py_ssize_t size) {
        sized = size >= 0;
        return start(size);
    };
    if (for_each_item(x, start_sized, each) < 0) {
        return nullptr;
    }
    return result.release();
}

// Repetition into a new Python list of n·k places; `fill(list, k)` stores item i at
// i, i + n, ..., i + (k-1)·n. A count of 0 or less reads nothing.
template <class ReadLength, class Fill>
PyObject* repeat(Py_ssize_t k, ReadLength read_length, Fill fill) {
    if (k <= 0) {
        return PyList_New(0);
    }
    Py_ssize_t n = 0;
    if (!read_length(&n)) {
        return nullptr;
    }
    if (n > 0 && k > PY_SSIZE_T_MAX / n) {
        return PyErr_NoMemory();
    }
    PyShRef result = PyShRef::steal(new_list(n * k));
    if (!result || !fill(result.get(), k)) {
        return nullptr;
    }
    return result.release();
}

// Stores `item` (one reference, taken over) at i, i + n, ..., taking k references in all.
inline void store_repeated(PyObject* list, PyObject* item, Py_ssize_t i, Py_ssize_t n, Py_ssize_t k) {
    for (Py_ssize_t j = 0; j < k; ++j) {
        if (j > 0) {
            Py_INCREF(item);
        }
        PyList_SET_ITEM(list, i + j * n, item);
    }
}

// Fills the first n places of `list` (k copies, see store_repeated) by iterating over the
// collection itself: exactly n items must come.
inline bool fill_by_iteration(PyObject* self, PyObject* list, Py_ssize_t n, Py_ssize_t k) {
    Py_ssize_t i = 0;
    bool ok = true;
    {
        PyShRef it = PyShRef::steal(PyObject_GetIter(self));
        if (!it) {
            if (!PyErr_Occurred()) {
                PyErr_SetString(PyExc_ValueError, "the collection was modified during the operation");
            }
            return false;
        }
        while (PyShRef item = PyShRef::steal(PyIter_Next(it.get()))) {
            if (i >= n) {
                ok = false;
                break;
            }
            store_repeated(list, item.release(), i, n, k);
            ++i;
        }
    }
    if (PyErr_Occurred()) {
        return false;
    }
    if (!ok || i != n) {
        PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
        return false;
    }
    return true;
}

}  // namespace sv_list

// ---------------------------------------------------------------------------------------
// Length, containment and counting: every collection family
// ---------------------------------------------------------------------------------------
template <class T>
struct PyShSizedProtocol {
    using Value = typename T::Value;

    // The length, read anew: false with an error when the managed side failed.
    static bool read_length(void* h, Py_ssize_t* n) {
        int32_t length = T::length(h);
        if (PyErr_Occurred()) {
            return false;
        }
        if (length < 0) {
            sv_list::failed("SqLength");
            return false;
        }
        *n = length;
        return true;
    }

    static bool read_length(PyObject* self, void** h, Py_ssize_t* n) {
        *h = PyShClrObject_Handle(self);
        return *h != nullptr && read_length(*h, n);
    }

    static Py_ssize_t sq_length(PyObject* self) {
        void* h = nullptr;
        Py_ssize_t n = 0;
        return read_length(self, &h, &n) ? n : -1;
    }

    static PyObject* length(PyObject* self, void*) {
        void* h = nullptr;
        Py_ssize_t n = 0;
        return read_length(self, &h, &n) ? PyLong_FromSsize_t(n) : nullptr;
    }

    // `*result = call(h, &record)` on self's handle with `value` converted to a record:
    // false with an error when there is no handle, the value does not convert or the
    // managed call raised.
    template <class Call>
    static bool call_with_value(PyObject* self, PyObject* value, int32_t* result, Call call) {
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr) {
            return false;
        }
        Value record;
        T::reset(&record);
        if (!T::convert(value, &record)) {
            return false;
        }
        *result = call(h, &record);
        return !PyErr_Occurred();
    }

    // A managed call without a result on self's handle: None, or null with an error.
    template <class Call>
    static PyObject* none_after(PyObject* self, Call call) {
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr) {
            return nullptr;
        }
        call(h);
        return sv_list::none_or_null();
    }

    // 1, 0, or -1 with an error.
    static int sq_contains(PyObject* self, PyObject* value) {
        int32_t r = 0;
        if (!call_with_value(self, value, &r, T::contains)) {
            return -1;
        }
        return r != 0 ? 1 : 0;
    }

    static PyObject* contains(PyObject* self, PyObject* value) {
        int r = sq_contains(self, value);
        return r < 0 ? nullptr : PyBool_FromLong(r);
    }

    static PyObject* count(PyObject* self, PyObject* value) {
        int32_t r = 0;
        if (!call_with_value(self, value, &r, T::count_of)) {
            return nullptr;
        }
        return PyLong_FromLong(r);
    }

    // ---- new lists ------------------------------------------------------------------------

    // The items, then those of `other`, in a new list; `fill(h, list, n, 1)` reads the
    // items into the first n places.
    template <class Fill>
    static PyObject* concat_items(PyObject* self, PyObject* other, Fill fill) {
        void* h = nullptr;
        Py_ssize_t n = 0;
        if (!read_length(self, &h, &n)) {
            return nullptr;
        }
        return sv_list::concat(n, other, [&](PyObject* list) { return fill(h, list, n, 1); });
    }

    // `count` copies of the items in a new list; `fill(h, list, n, k)` reads them (see
    // sv_list::repeat).
    template <class Fill>
    static PyObject* repeat_items(PyObject* self, Py_ssize_t count, Fill fill) {
        void* h = nullptr;
        Py_ssize_t n = 0;
        return sv_list::repeat(
            count,
            [&](Py_ssize_t* out) {
                if (!read_length(self, &h, out)) {
                    return false;
                }
                n = *out;
                return true;
            },
            [&](PyObject* list, Py_ssize_t k) { return fill(h, list, n, k); });
    }
};

// ---------------------------------------------------------------------------------------
// Collections whose items are reached by iterating over them
// ---------------------------------------------------------------------------------------
template <class T>
struct PyShCollectionProtocol : PyShSizedProtocol<T> {
    using Base = PyShSizedProtocol<T>;

    static PyObject* sq_concat(PyObject* self, PyObject* other) {
        return Base::concat_items(self, other, [self](void*, PyObject* list, Py_ssize_t n, Py_ssize_t k) {
            return sv_list::fill_by_iteration(self, list, n, k);
        });
    }

    static PyObject* sq_repeat(PyObject* self, Py_ssize_t count) {
        return Base::repeat_items(self, count, [self](void*, PyObject* list, Py_ssize_t n, Py_ssize_t k) {
            return sv_list::fill_by_iteration(self, list, n, k);
        });
    }

    static PyObject* copy(PyObject* self, PyObject*) { return sq_repeat(self, 1); }
};

// ---------------------------------------------------------------------------------------
// Lists: items reached by index
// ---------------------------------------------------------------------------------------
template <class T>
struct PyShListProtocol : PyShSizedProtocol<T> {
    using Base = PyShSizedProtocol<T>;
    using Value = typename T::Value;
    static constexpr bool kResizable = T::deletion != PyShListDeletion::Refused;

    // ---- reading ------------------------------------------------------------------------

    // The item at an index the caller already adjusted (32-bit check, then "SqGetItem").
    static PyObject* item_at(void* h, Py_ssize_t i) {
        if (sv_list::index_out_of_range(i)) {
            return nullptr;
        }
        PyObject* written = nullptr;
        int32_t status = T::get_item(h, static_cast<int32_t>(i), &written);
        PyShRef item = PyShRef::steal(written);
        if (PyErr_Occurred() || status != 0 || !item) {
            item.reset();
            if (status == 0) {
                return sv_list::failed("SqGetItem");
            }
            return sv_list::status_error(status, "SqGetItem");
        }
        return item.release();
    }

    static PyObject* sq_item(PyObject* self, Py_ssize_t i) {
        void* h = PyShClrObject_Handle(self);
        return h == nullptr ? nullptr : item_at(h, i);
    }

    // "SqGetItemNoCheck": a new reference, or null with an error.
    static PyObject* item_nocheck(void* h, Py_ssize_t i) {
        PyShRef item = PyShRef::steal(T::get_item_nocheck(h, static_cast<int32_t>(i)));
        if (PyErr_Occurred() || !item) {
            item.reset();
            sv_list::failed("SqGetItemNoCheck");
            return nullptr;
        }
        return item.release();
    }

    // Fills the first n places of `list` by index, each item stored k times.
    static bool fill_by_index(void* h, PyObject* list, Py_ssize_t n, Py_ssize_t k) {
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = item_nocheck(h, i);
            if (item == nullptr) {
                return false;
            }
            sv_list::store_repeated(list, item, i, n, k);
        }
        return true;
    }

    // The key of a subscript: 1 index (adjusted once for a negative value), 2 slice
    // (unpacked and adjusted: start, step, slice length), 0 with an error.
    static int read_key(PyObject* key, Py_ssize_t n, Py_ssize_t* index, Py_ssize_t* step, Py_ssize_t* m) {
        if (PyIndex_Check(key)) {
            Py_ssize_t i = PyNumber_AsSsize_t(key, PyExc_IndexError);
            if (i == -1 && PyErr_Occurred()) {
                return 0;
            }
            *index = i < 0 ? i + n : i;
            return 1;
        }
        if (PySlice_Check(key)) {
            Py_ssize_t start = 0, stop = 0;
            if (PyShSlice_Unpack(key, &start, &stop, step) < 0) {
                return 0;
            }
            *m = PyShSlice_AdjustIndices(n, &start, &stop, *step);
            *index = start;
            return 2;
        }
        PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s", Py_TYPE(key)->tp_name);
        return 0;
    }

    static PyObject* mp_subscript(PyObject* self, PyObject* key) {
        void* h = nullptr;
        Py_ssize_t n = 0;
        if (!Base::read_length(self, &h, &n)) {
            return nullptr;
        }
        Py_ssize_t start = 0, step = 0, m = 0;
        switch (read_key(key, n, &start, &step, &m)) {
            case 1:
                return item_at(h, start);
            case 2:
                break;
            default:
                return nullptr;
        }
        if (m <= 0) {
            return PyList_New(0);
        }
        PyShRef result = PyShRef::steal(PyList_New(m));
        if (!result) {
            return nullptr;
        }
        for (Py_ssize_t k = 0; k < m; ++k) {
            PyObject* item = item_nocheck(h, start + k * step);
            if (item == nullptr) {
                return nullptr;
            }
            PyList_SET_ITEM(result.get(), k, item);
        }
        return result.release();
    }

    // ---- writing ------------------------------------------------------------------------

    static int refuse_deletion() {
        PyErr_SetString(PyExc_ValueError, "elements removing not supported");
        return -1;
    }

    // Item assignment and deletion at an index the caller already adjusted.
    static int assign_at(void* h, Py_ssize_t i, PyObject* value) {
        if constexpr (!kResizable) {
            if (value == nullptr) {
                return refuse_deletion();
            }
        }
        if (sv_list::index_out_of_range(i)) {
            return -1;
        }
        int32_t status = 0;
        const char* entry = "SqSetItem";
        if (value == nullptr) {
            if constexpr (kResizable) {
                status = T::remove_at(h, static_cast<int32_t>(i));
                entry = "RemoveAt";
            } else {
                return refuse_deletion();
            }
        } else {
            Value record;
            T::reset(&record);
            if (!T::convert(value, &record)) {
                return -1;
            }
            status = T::set_item(h, static_cast<int32_t>(i), &record);
            entry = "SqSetItem";
        }
        if (PyErr_Occurred() || status != 0) {
            sv_list::status_error(status, entry);
            return -1;
        }
        return 0;
    }

    static int sq_ssitem(PyObject* self, Py_ssize_t i, PyObject* value) {
        void* h = PyShClrObject_Handle(self);
        return h == nullptr ? -1 : assign_at(h, i, value);
    }

    // A step the managed side can hold: any step works for a slice of at most one item,
    // so a step beyond 32 bits is handed over as ±1 rather than truncated.
    static int32_t step_for_managed(Py_ssize_t step, Py_ssize_t m) {
        if (m <= 1 && !sv_list::fits_int32(step)) {
            return step < 0 ? -1 : 1;
        }
        return static_cast<int32_t>(step);
    }

    static int delete_slice(void* h, Py_ssize_t start, Py_ssize_t step, Py_ssize_t m) {
        if constexpr (!kResizable) {
            return refuse_deletion();
        } else {
            // The managed side removes from the highest index down.
            if (step > 0) {
                start = m > 0 ? start + step * (m - 1) : start - step;
                step = -step;
            }
            int32_t managed_step = step_for_managed(step, m);
            if constexpr (T::deletion == PyShListDeletion::LowestIfContiguous) {
                if (managed_step == -1) {
                    start = start - m + 1;
                }
            }
            if (start < 0) {
                start = 0;
            }
            T::mp_remove_items(h, static_cast<int32_t>(start), static_cast<int32_t>(m), managed_step);
            return PyErr_Occurred() ? -1 : 0;
        }
    }

    // Stores the items of `items` (a tuple of m values) at start + k·step.
    static int store_items(void* h, PyObject* items, Py_ssize_t start, Py_ssize_t step, Py_ssize_t m) {
        for (Py_ssize_t k = 0; k < m; ++k) {
            Value record;
            T::reset(&record);
            if (!T::convert(PyTuple_GET_ITEM(items, k), &record)) {
                return -1;
            }
            T::set_item_nocheck(h, static_cast<int32_t>(start + k * step), &record);
            if (PyErr_Occurred()) {
                return -1;
            }
        }
        return 0;
    }

    static int size_mismatch(Py_ssize_t size, Py_ssize_t m) {
        PyErr_Format(PyExc_ValueError, "attempt to assign sequence of size %zd to extended slice of size %zd", size, m);
        return -1;
    }

    // Slice assignment: never changes the length.
    static int assign_slice(void* h, Py_ssize_t start, Py_ssize_t step, Py_ssize_t m, PyObject* value) {
        if (m < 0) {
            m = 0;
        }
        if (PyList_CheckExact(value) || PyTuple_CheckExact(value)) {
            if (Py_SIZE(value) != m) {
                return size_mismatch(Py_SIZE(value), m);
            }
            PyShRef items = PyShRef::steal(sv_list::hold_items(value));
            return items ? store_items(h, items.get(), start, step, m) : -1;
        }
        if (!fn_is_sized_sequence(value)) {
            PyErr_SetString(PyExc_TypeError, "must assign iterable to extended slice");
            return -1;
        }
        Py_ssize_t size = PySequence_Size(value);
        if (size < 0) {
            return -1;
        }
        if (size != m) {
            return size_mismatch(size, m);
        }
        VariantArg source;
        if (sv_list::managed_source(value, &source)) {
            int32_t r = T::mp_set_items(h, &source, static_cast<int32_t>(start), static_cast<int32_t>(m),
                                        step_for_managed(step, m));
            if (PyErr_Occurred()) {
                return -1;
            }
            if (r == 1) {
                return 0;
            }
        }
        if (sv_list::is_wrapper(value)) {
            // A managed source may be the target itself (l[::-1] = l): read it all first.
            PyShRef items = PyShRef::steal(sv_list::read_items(value, m));
            return items ? store_items(h, items.get(), start, step, m) : -1;
        }
        for (Py_ssize_t k = 0; k < m; ++k) {
            PyShRef item = PyShRef::steal(PySequence_GetItem(value, k));
            if (!item) {
                return -1;
            }
            Value record;
            T::reset(&record);
            int ok = T::convert(item.get(), &record);
            if (ok) {
                T::set_item_nocheck(h, static_cast<int32_t>(start + k * step), &record);
            }
            if (!ok || PyErr_Occurred()) {
                return -1;
            }
        }
        return 0;
    }

    static int mp_ssubscript(PyObject* self, PyObject* key, PyObject* value) {
        void* h = nullptr;
        Py_ssize_t n = 0;
        if (!Base::read_length(self, &h, &n)) {
            return -1;
        }
        Py_ssize_t start = 0, step = 0, m = 0;
        switch (read_key(key, n, &start, &step, &m)) {
            case 1:
                return assign_at(h, start, value);
            case 2:
                return value == nullptr ? delete_slice(h, start, step, m) : assign_slice(h, start, step, m, value);
            default:
                return -1;
        }
    }

    // ---- methods of every list family -----------------------------------------------------

    static PyObject* index_by(PyObject* self, PyObject* args) {
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr) {
            return nullptr;
        }
        Value record;
        T::reset(&record);
        Py_ssize_t start = 0, stop = 0;
        if (!PyArg_ParseTuple(args, "O&|nn", T::convert, &record, &start, &stop)) {
            return nullptr;
        }
        if (sv_list::index_out_of_range(start) || sv_list::index_out_of_range(stop)) {
            return nullptr;
        }
        Py_ssize_t given = PyTuple_GET_SIZE(args);
        int32_t r = T::index_by(h, given >= 2 ? 1 : 0, static_cast<int32_t>(start), given == 3 ? 1 : 0,
                                static_cast<int32_t>(stop), &record);
        if (PyErr_Occurred()) {
            return nullptr;
        }
        if (r < 0) {
            return sv_list::value_error("value is not in list");
        }
        return PyLong_FromLong(r);
    }

    static PyObject* sort(PyObject* self, PyObject* args, PyObject* kwds) {
        static const char* const keywords[] = {"key", "reverse", nullptr};
        PyObject* key = Py_None;
        int reverse = 0;
        if (!PyArg_ParseTupleAndKeywords(args, kwds, "|Op", const_cast<char**>(keywords), &key, &reverse)) {
            return nullptr;
        }
        if (key != Py_None) {
            return sv_list::value_error("custom sorting key is not supported");
        }
        return Base::none_after(self, [reverse](void* h) { T::sort(h, reverse != 0 ? 1 : 0); });
    }

    static PyObject* reverse(PyObject* self, PyObject*) { return Base::none_after(self, T::reverse); }

    // ---- new lists ------------------------------------------------------------------------

    static PyObject* sq_concat(PyObject* self, PyObject* other) {
        return Base::concat_items(self, other, fill_by_index);
    }

    static PyObject* sq_repeat(PyObject* self, Py_ssize_t count) {
        return Base::repeat_items(self, count, fill_by_index);
    }

    static PyObject* copy(PyObject* self, PyObject*) { return sq_repeat(self, 1); }

    // ---- methods of the resizable families ------------------------------------------------

    // Converts one item and appends it ("Add"); 0, or -1 with an error.
    static int append_item(void* h, PyObject* item) {
        Value record;
        T::reset(&record);
        if (!T::convert(item, &record)) {
            return -1;
        }
        T::add(h, &record);
        return PyErr_Occurred() ? -1 : 0;
    }

    static PyObject* append(PyObject* self, PyObject* value) {
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr || append_item(h, value) < 0) {
            return nullptr;
        }
        Py_RETURN_NONE;
    }

    static PyObject* insert(PyObject* self, PyObject* args) {
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr) {
            return nullptr;
        }
        Py_ssize_t index = 0;
        Value record;
        T::reset(&record);
        if (!PyArg_ParseTuple(args, "nO&", &index, T::convert, &record)) {
            return nullptr;
        }
        if (sv_list::index_out_of_range(index)) {
            return nullptr;
        }
        T::insert(h, static_cast<int32_t>(index), &record);
        return sv_list::none_or_null();
    }

    static bool reserve(void* h, Py_ssize_t count) {
        if constexpr (T::reserves_on_extend) {
            if (sv_list::count_out_of_range(count)) {
                return false;
            }
            T::ensure_capacity(h, static_cast<int32_t>(count));
            return !PyErr_Occurred();
        } else {
            return true;
        }
    }

    // extend: managed fast path, exact list or tuple, sized sequence, iterable. Items
    // appended before a failure stay appended. 0, or -1 with an error.
    static int extend_with(void* h, PyObject* source) {
        VariantArg managed;
        if (sv_list::managed_source(source, &managed)) {
            int32_t r = T::inplace_concat(h, &managed);
            if (PyErr_Occurred()) {
                return -1;
            }
            if (r == 1) {
                return 0;
            }
        }
        return sv_list::for_each_item(
            source, [h](Py_ssize_t size) { return size < 0 || reserve(h, size); },
            [h](Py_ssize_t, PyObject* item) { return append_item(h, item) == 0; });
    }

    static PyObject* extend(PyObject* self, PyObject* source) {
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr || extend_with(h, source) < 0) {
            return nullptr;
        }
        Py_RETURN_NONE;
    }

    static PyObject* sq_inplace_concat(PyObject* self, PyObject* other) {
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr || extend_with(h, other) < 0) {
            return nullptr;
        }
        Py_INCREF(self);
        return self;
    }

    static PyObject* sq_inplace_repeat(PyObject* self, Py_ssize_t count) {
        if (sv_list::count_out_of_range(count)) {
            return nullptr;
        }
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr) {
            return nullptr;
        }
        T::inplace_repeat(h, static_cast<int32_t>(count));
        if (PyErr_Occurred()) {
            return nullptr;
        }
        Py_INCREF(self);
        return self;
    }

    static PyObject* remove(PyObject* self, PyObject* value) {
        int32_t r = 0;
        if (!Base::call_with_value(self, value, &r, T::remove)) {
            return nullptr;
        }
        if (r == 0) {
            return sv_list::value_error("list.remove(x): x not in list");
        }
        Py_RETURN_NONE;
    }

    static PyObject* pop(PyObject* self, PyObject* args) {
        Py_ssize_t given = PyTuple_GET_SIZE(args);
        if (fn_check_args_count_out_of_range(given, "pop", 0, 1)) {
            return nullptr;
        }
        // An explicit None asks for index 0 (has-index 1).
        Py_ssize_t index = 0;
        if (given == 1 && !fn_conv_py_optional_to_ssize_t(args, &index)) {
            return nullptr;
        }
        if (sv_list::index_out_of_range(index)) {
            return nullptr;
        }
        void* h = PyShClrObject_Handle(self);
        if (h == nullptr) {
            return nullptr;
        }
        PyObject* written = nullptr;
        int32_t status = T::pop(h, static_cast<int32_t>(given), static_cast<int32_t>(index), &written);
        PyShRef item = PyShRef::steal(written);
        if (!PyErr_Occurred() && status == 0 && item) {
            return item.release();
        }
        item.reset();
        if (!PyErr_Occurred()) {
            if (status == 1) {
                PyErr_SetString(PyExc_IndexError, "pop from empty list");
                return nullptr;
            }
            if (status == 2) {
                PyErr_SetString(PyExc_IndexError, "pop index out of range");
                return nullptr;
            }
        }
        return sv_list::failed("Pop");
    }

    static PyObject* clear(PyObject* self, PyObject*) { return Base::none_after(self, T::clear); }
};

// ---------------------------------------------------------------------------------------
// Slot tables generated from a protocol, so that wrapper families over the same traits
// share one table and nothing forwards to the protocol by hand.
// ---------------------------------------------------------------------------------------

// A collection (P = PyShCollectionProtocol<T>): length, +, *, in; no item access.
template <class P>
constexpr PySequenceMethods kPyShCollectionSequence = {
    P::sq_length,   /* sq_length */
    P::sq_concat,   /* sq_concat */
    P::sq_repeat,   /* sq_repeat */
    nullptr,        /* sq_item */
    nullptr,        /* was_sq_slice */
    nullptr,        /* sq_ass_item */
    nullptr,        /* was_sq_ass_slice */
    P::sq_contains, /* sq_contains */
    nullptr,        /* sq_inplace_concat */
    nullptr,        /* sq_inplace_repeat */
};

namespace sv_list {

// The in-place slots of a list, null for a fixed-length one (whose traits offer no
// in-place operations to instantiate them over).
template <class P>
constexpr binaryfunc inplace_concat_slot() {
    if constexpr (P::kResizable) {
        return P::sq_inplace_concat;
    } else {
        return nullptr;
    }
}

template <class P>
constexpr ssizeargfunc inplace_repeat_slot() {
    if constexpr (P::kResizable) {
        return P::sq_inplace_repeat;
    } else {
        return nullptr;
    }
}

}  // namespace sv_list

// A list (P = PyShListProtocol<T>). In-place += and *= only where the traits let items be
// added; on a fixed-length array they bind a new list.
template <class P>
constexpr PySequenceMethods kPyShListSequence = {
    P::sq_length,                      /* sq_length */
    P::sq_concat,                      /* sq_concat */
    P::sq_repeat,                      /* sq_repeat */
    P::sq_item,                        /* sq_item */
    nullptr,                           /* was_sq_slice */
    P::sq_ssitem,                      /* sq_ass_item */
    nullptr,                           /* was_sq_ass_slice */
    P::sq_contains,                    /* sq_contains */
    sv_list::inplace_concat_slot<P>(), /* sq_inplace_concat */
    sv_list::inplace_repeat_slot<P>(), /* sq_inplace_repeat */
};

template <class P>
constexpr PyMappingMethods kPyShListMapping = {
    P::sq_length,     /* mp_length */
    P::mp_subscript,  /* mp_subscript */
    P::mp_ssubscript, /* mp_ass_subscript */
};
