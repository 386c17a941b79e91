// The non-template pieces of the generated class machinery.
#include "bindings/PyHT.h"

#include "runtime/py_descr.h"
#include "runtime/py_own.h"

#include <cstring>
#include <utility>

namespace pyht {

// A pending error wins over any returned object, which is released so it cannot leak. Only a null
// object with nothing pending is reported through PyShClrCall_Failed.
PyObject* fn_generated_object_result(PyObject* result, const char* what) {
    if (PyErr_Occurred()) {
        // A managed failure: whatever came back is not the result.
        Py_XDECREF(result);
        return nullptr;
    }
    if (result == nullptr) {
        return PyShClrCall_Failed(what);
    }
    return result;
}

namespace {

// Scans code units for the surrogate range D800–DFFF. A negative length, as a None record's -1,
// runs no iteration and answers false.
template <class Unit>
bool holds_surrogate(const void* data, int32_t length) {
    const Unit* units = static_cast<const Unit*>(data);
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] >= 0xD800 && units[i] <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// Only widths 2 and 4 are scanned, because a 1-byte str cannot hold a surrogate; any other width
// answers false. For example, width 2 with units {0x61, 0xDC80} answers true.
bool holds_surrogate(const PyStringArg* text) {
    return text->width == 2 ? holds_surrogate<uint16_t>(text->data, text->length)
                            : text->width == 4 && holds_surrogate<uint32_t>(text->data, text->length);
}

}  // namespace

// When the str for %R cannot be built, that error is left pending instead, so false always comes
// with an error set.
bool fn_admit_clr_file_name(const PyStringArg* name) {
    if (!holds_surrogate(name)) {
        return true;
    }
    // The record's width is used directly as the PyUnicode kind, which relies on widths 1, 2 and 4
    // matching those kinds.
    PyObject* text = PyUnicode_FromKindAndData(name->width, name->data, name->length);
    if (text != nullptr) {
        PyErr_Format(PyExc_ValueError,
                     "cannot use the file name %R: it holds a lone surrogate (a byte that is not UTF-8, "
                     "as os.fsdecode gives it), and .NET can only open file names that are valid UTF-8",
                     text);
        Py_DECREF(text);
    }
    return false;
}

// Same steps as fn_admit_clr_file_name, with `what` naming the refused text in the message.
bool fn_admit_clr_kept_text(const PyStringArg* text, const char* what) {
    if (!holds_surrogate(text)) {
        return true;
    }
    PyObject* given = PyUnicode_FromKindAndData(text->width, text->data, text->length);
    if (given != nullptr) {
        PyErr_Format(PyExc_ValueError,
                     "cannot use %R as %s: it holds a lone surrogate, which .NET would give back as another text "
                     "(U+FFFD in JSON and UTF-8)",
                     given, what);
        Py_DECREF(given);
    }
    return false;
}

namespace res {

// Slot 1 holds the entry's result and slot 0 the output it stored. Every return before the
// increments leaves both references in the stack for it to release.
PyObject* ObjByRef::push(PyTrPyObjStack<2>& stack, PyObject* list) {
    if (PyErr_Occurred()) {
        return nullptr;  // the list stays as it was; the stack releases both
    }
    if (stack[1] == nullptr) {
        return PyShClrCall_Failed("the managed call");
    }
    // A null output with a non-null result means the managed side stored nothing.
    if (stack[0] == nullptr) {
        // No output object: the list receives None, never a null item.
        Py_INCREF(Py_None);
        stack[0] = Py_None;
    }
    if (fn_push_parbyref_outvalue(list, stack[0]) < 0) {
        return nullptr;
    }
    ++stack;  // the output now belongs to the list
    ++stack;  // the result goes to the caller
    return stack[1];
}

}  // namespace res

// A key that is not an exact str answers true without being compared, because comparing it could
// run its __eq__. For example, {"uid": x} with name "sheet" answers false.
bool fn_keyword_may_be_given(PyObject* kwds, const char* name) {
    Py_ssize_t pos = 0;
    PyObject* key;
    while (PyDict_Next(kwds, &pos, &key, nullptr)) {
        if (!PyUnicode_CheckExact(key) || PyUnicode_CompareWithASCIIString(key, name) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

// Accepts any object and writes nothing, so the parser checks only counts and names.
int accept_unconverted(PyObject*, void*) { return 1; }

// A converter that fails without raising, as a broken one would.
int fail_silently(PyObject*, void*) { return 0; }

// The parser's variable arguments: converter, record, converter, record, ... (the records
// are never written).
template <size_t J>
auto parser_arg(const Converter* converters) {
    // Even positions carry the J/2-th converter and odd ones a null record; the null is never
    // written to.
    if constexpr (J % 2 == 0) {
        return converters[J / 2];
    } else {
        return static_cast<void*>(nullptr);
    }
}

template <size_t... J>
int parse_with(PyObject* args, PyObject* kwds, const char* const* kwlist, const Converter* converters,
               std::index_sequence<J...>) {
    (void)converters;
    // sizeof...(J) is twice the arity. For arity 3, make_index_sequence<6> yields the format
    // "O&O&O&" with three converter/record pairs.
    return PyArg_ParseTupleAndKeywords(args, kwds, fn_overload_format(sizeof...(J) / 2), const_cast<char**>(kwlist),
                                       parser_arg<J>(converters)...);
}

// Parses with a converter per parameter that accepts anything and does nothing, except
// that parameter `silent` (when in range) fails without an error: the parser's own error
// for arguments that it refuses before or at that parameter.
int parse_unconverted(PyObject* args, PyObject* kwds, const char* const* kwlist, Py_ssize_t arity,
                      Py_ssize_t silent = -1) {
    // silent = -1 matches no k, so by default every converter accepts.
    Converter converters[8];
    for (Py_ssize_t k = 0; k < 8; ++k) {
        converters[k] = k == silent ? &fail_silently : &accept_unconverted;
    }
    // The index sequence must be known at compile time, so each arity from 0 to 8 has its own
    // case.
    switch (arity) {
        case 0:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<0>{});
        case 1:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<2>{});
        case 2:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<4>{});
        case 3:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<6>{});
        case 4:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<8>{});
        case 5:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<10>{});
        case 6:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<12>{});
        case 7:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<14>{});
        case 8:
            return parse_with(args, kwds, kwlist, converters, std::make_index_sequence<16>{});
        default:
            PyErr_SetString(PyExc_SystemError, "an overload has more than 8 parameters");
            return 0;
    }
}

// The number of occupied slots, carried across growth to keep the load factor.
size_t g_names_used = 0;

// Capacity starts at 512 and doubles, so it stays a power of two and capacity-1 works as a mask.
// Entries are moved, not re-referenced. On allocation failure the old table stays as it was.
bool grow_names() {
    const size_t capacity = g_interned_mask == 0 ? 512 : 2 * (g_interned_mask + 1);
    auto* table = static_cast<InternedName*>(PyMem_RawCalloc(capacity, sizeof(InternedName)));
    if (table == nullptr) {
        return false;
    }
    const size_t mask = capacity - 1;
    // The null check covers the first growth, when there is no old table.
    for (size_t k = 0; g_interned_names != nullptr && k <= g_interned_mask; ++k) {
        if (g_interned_names[k].name != nullptr) {
            size_t s = fn_interned_slot(g_interned_names[k].name, mask);
            while (table[s].name != nullptr) {
                s = (s + 1) & mask;
            }
            table[s] = g_interned_names[k];
        }
    }
    PyMem_RawFree(g_interned_names);
    g_interned_names = table;
    g_interned_mask = mask;
    return true;
}

}  // namespace

InternedName* g_interned_names = nullptr;
size_t g_interned_mask = 0;

// Probes linearly from the home slot until the same literal address or an empty slot. The inline
// caller has already checked the home slot.
PyObject* fn_intern_keyword(const char* name) {
    if (g_interned_names != nullptr) {
        for (size_t s = fn_interned_slot(name, g_interned_mask);; s = (s + 1) & g_interned_mask) {
            if (g_interned_names[s].name == name) {
                return g_interned_names[s].str;
            }
            if (g_interned_names[s].name == nullptr) {
                break;
            }
        }
    }
    // On the first call the mask is 0, so (0+1)*2 > 1 grows the table to 512. With 512 slots, the
    // 257th name gives (256+1)*2 = 514 > 512 and doubles the table to 1024. Keeping it at most
    // half full guarantees an empty slot, which ends every probe.
    if ((g_names_used + 1) * 2 > g_interned_mask + 1 && !grow_names()) {
        return nullptr;
    }
    // A failure is cleared and the table is left unchanged, so the caller sees null with nothing
    // set.
    PyObject* str = PyUnicode_InternFromString(name);
    if (str == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    // The slot is recomputed because growth may have changed the mask.
    size_t s = fn_interned_slot(name, g_interned_mask);
    while (g_interned_names[s].name != nullptr) {
        s = (s + 1) & g_interned_mask;
    }
    g_interned_names[s] = InternedName{name, str};  // held for the life of the process
    ++g_names_used;
    return str;
}

// With an error pending, the error is moved into type/value and is no longer pending. stops marks
// one that is no Exception. With nothing pending, the failure is silent at parameter i, to be
// worded later by the parser.
void Failure::take_pending(Py_ssize_t i) {
    if (PyErr_Occurred()) {
        kind = error;
        stops = PyShErr_PendingIsNotException();
        PyShErr_FetchLazy(type, value);
    } else {
        kind = silent;
        index = i;
    }
}

// Shared records are plain bytes and need no release; only their kept errors and the two dicts
// hold references.
void CallArgs::release() {
    for (int k = 0; k < m_nshared; ++k) {
        Py_XDECREF(m_shared[k].type);
        Py_XDECREF(m_shared[k].value);
    }
    Py_XDECREF(m_copy);
    Py_XDECREF(m_built);
}

// Copying reuses the stored hashes, so no key's code runs.
bool CallArgs::copy_keywords(PyObject* kwds) {
    m_copy = PyDict_Copy(kwds);
    return m_copy != nullptr;
}

// The fallback for a held key that equals the name but is not the interned object.
int CallArgs::find_text(const char* name) const {
    for (int k = 0; k < m_held; ++k) {
        if (PyUnicode_CompareWithASCIIString(m_keys[k], name) == 0) {
            return k;
        }
    }
    return -1;
}

// The copy is preferred. With no keywords, out stays null and the answer is true. Otherwise a dict
// is built once from the held pairs and cached in m_built for later failures. Any failed store
// drops it and answers false with the error set.
bool CallArgs::keyword_dict(PyObject*& out) {
    out = nullptr;
    if (m_copy != nullptr) {
        out = m_copy;
        return true;
    }
    if (m_nkw == 0) {
        return true;
    }
    if (m_built == nullptr) {
        PyObject* dict = PyDict_New();
        for (int k = 0; dict != nullptr && k < m_held; ++k) {
            if (PyDict_SetItem(dict, m_keys[k], m_values[k]) < 0) {
                Py_CLEAR(dict);
            }
        }
        if (dict == nullptr) {
            return false;
        }
        m_built = dict;
    }
    out = m_built;
    return true;
}

// The (converter, object) pair is matched by identity. A remembered success copies its record
// back. A remembered failure restores new references to its kept error, or returns 0 with nothing
// set if it had none. Only the first eight pairs are remembered; later ones convert every time.
int CallArgs::convert_shared(Converter conv, PyObject* obj, void* record, size_t size) {
    for (int k = 0; k < m_nshared; ++k) {
        Shared& e = m_shared[k];
        if (e.conv == conv && e.obj == obj) {
            if (e.ok) {
                std::memcpy(record, e.record, size);
                return 1;
            }
            if (e.type != nullptr || e.value != nullptr) {
                Py_XINCREF(e.type);
                Py_XINCREF(e.value);
                PyShErr_RestoreLazy(e.type, e.value);
            }
            return 0;
        }
    }
    const int converted = conv(obj, record);
    if (m_nshared < kMaxShared) {
        Shared& e = m_shared[m_nshared++];
        e.conv = conv;
        e.obj = obj;
        e.ok = converted != 0;
        e.type = nullptr;
        e.value = nullptr;
        if (e.ok) {
            std::memcpy(e.record, record, size);
        } else if (PyErr_Occurred()) {
            PyShErr_FetchLazy(e.type, e.value);
            Py_XINCREF(e.type);
            Py_XINCREF(e.value);
            PyShErr_RestoreLazy(e.type, e.value);
        }
    }
    return converted;
}

// Replays the overload through the parser, with converters that accept anything, so the parser
// raises its own wording for these arguments.
void fn_raise_failure(Failure& failed, CallArgs& call, const char* const* kwlist, Py_ssize_t arity) {
    int parsed = 0;
    switch (failed.kind) {
        case Failure::error:
            // Ownership passes to the pending error; nulling the fields stops the Failure
            // destructor from releasing it again.
            PyShErr_RestoreLazy(failed.type, failed.value);
            failed.type = nullptr;
            failed.value = nullptr;
            return;
        case Failure::missing_first:
            // No keyword at all fails just as a first one not given, and compares no key.
            parsed = parse_unconverted(call.args(), nullptr, kwlist, arity);
            break;
        case Failure::too_many:
        case Failure::stopped:
        case Failure::silent: {
            PyObject* kwds;
            if (!call.keyword_dict(kwds)) {
                return;
            }
            parsed =
                parse_unconverted(call.args(), kwds, kwlist, arity, failed.kind == Failure::silent ? failed.index : -1);
            break;
        }
        case Failure::refused: {
            // The converter refuses the argument again, by its type alone.
            alignas(16) unsigned char record[64];
            parsed = failed.conv(failed.obj, record);
            break;
        }
    }
    // A replay that parses means it did not reproduce the refusal, which is reported as
    // SystemError.
    if (parsed) {
        PyErr_SetString(PyExc_SystemError, "a refused overload parsed");
    }
}

// Every failure not yet holding an error has it raised and fetched straight back, so all records
// hold one. Each is normalised before taking str(), so the text does not depend on how lazily the
// error was built. For example, two failed overloads give TypeError([text0, text1]).
PyObject* OverloadErrors::raise(CallArgs& call, const char* const* const* kwlists, const Py_ssize_t* arities) {
    for (int i = 0; i < m_count; ++i) {
        Failure& failed = at(i);
        if (failed.kind != Failure::error) {
            fn_raise_failure(failed, call, kwlists[i], arities[i]);
            failed.kind = Failure::error;
            PyShErr_FetchLazy(failed.type, failed.value);
        }
    }
    PyShRef texts = PyShRef::steal(PyList_New(m_count));
    if (!texts) {
        return nullptr;
    }
    for (int i = 0; i < m_count; ++i) {
        Failure& failed = at(i);
        PyShErr_NormalizeLazy(failed.type, failed.value);
        PyObject* text = failed.value != nullptr ? PyObject_Str(failed.value)
                                                 : PyUnicode_FromString("the overload failed without an error");
        if (text == nullptr) {
            return nullptr;
        }
        // The item steals text. On an earlier failure, texts releases the list and the items
        // already placed.
        PyList_SET_ITEM(texts.get(), i, text);
    }
    // A list, not a tuple, so that it is the exception's single argument.
    PyErr_SetObject(PyExc_TypeError, texts.get());
    return nullptr;
}

// Four cases. A first init stores its handle. A successful second init stores the new handle and
// frees the previous one unless they are the same. A failed second init keeps the previous handle
// and frees the new one unless they are the same. A failed first init stores whatever handle came
// back.
void fn_store_constructed_handle(PyObject* self, void* handle) {
    auto* obj = reinterpret_cast<PyClrObject*>(self);
    void* previous = obj->handle;
    if (previous != nullptr && PyErr_Occurred()) {
        // A failed second initialisation keeps the object it had.
        PyShHandle refused(handle != previous ? handle : nullptr);
        return;
    }
    obj->handle = handle;
    PyShHandle replaced(previous != handle ? previous : nullptr);
}

int fn_refuse_property_delete(PyObject* self) {
    // The type name is cut to 200 characters by the %.200s format.
    PyErr_Format(PyExc_AttributeError, "can't delete attribute of '%.200s' objects", Py_TYPE(self)->tp_name);
    return -1;
}

// The loop stops at the record whose name is null. Each descriptor is stored under its property
// name, in table order.
int post_initialize(PyTypeObject* type, PyGetSetDef* static_properties) {
    for (PyGetSetDef* def = static_properties; def->name != nullptr; ++def) {
        PyShRef descr = PyShRef::steal(PyShDescr_NewStaticField(type, def));
        if (!descr) {
            return -1;
        }
        if (PyDict_SetItemString(type->tp_dict, def->name, descr.get()) < 0) {
            // The descriptor is released and PyType_Modified is called before returning, because
            // tp_dict was written directly and the type's attribute cache must drop the stores
            // already made.
            PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeMemberAddFailure, type->tp_name, def->name);
            descr.reset();
            PyType_Modified(type);
            return -1;
        }
    }
    // Needed after the direct tp_dict writes for the same reason: lookups through the type cache
    // would otherwise miss the new descriptors.
    PyType_Modified(type);
    return 0;
}

}  // namespace pyht
