// The non-template pieces of the generated class machinery.
#include "bindings/PyHT.h"

#include "runtime/py_descr.h"

#include <utility>

int fn_conv_py_to_clr_generated_class(PyObject* obj, void** out, PyTypeObject* type,
                                      bool (*gate)(), int32_t (*is_assignable)(void*),
                                      const char* name) {
    if (obj == Py_None) {
        *out = nullptr;
        return 1;
    }
    if (PyObject_TypeCheck(obj, type)) {
        *out = reinterpret_cast<PyClrObject*>(obj)->handle;
        return 1;
    }
    if (fn_conv_py_obj_to_clr_refobj_not_null_handle(obj, out)) {
        if (gate()) {
            *out = nullptr;
            return 0;
        }
        int32_t assignable = is_assignable(*out);
        if (PyErr_Occurred()) {
            // The managed question itself failed: that error is the answer.
            *out = nullptr;
            return 0;
        }
        if (assignable != 0) {
            return 1;
        }
        *out = nullptr;
    }
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", name, Py_TYPE(obj)->tp_name);
    return 0;
}

namespace pyht {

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

namespace res {

PyObject* ObjByRef::push(PyTrPyObjStack<2>& stack, PyObject* list) {
    if (PyErr_Occurred()) {
        return nullptr;  // the list stays as it was; the stack releases both
    }
    if (stack[1] == nullptr) {
        return PyShClrCall_Failed("the managed call");
    }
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

int accept_unconverted(PyObject*, void*) {
    return 1;
}

// The parser's variable arguments: converter, record, converter, record, ... (the records
// are never written).
template <size_t J>
auto unconverted_arg() {
    if constexpr (J % 2 == 0) {
        return static_cast<Converter>(&accept_unconverted);
    } else {
        return static_cast<void*>(nullptr);
    }
}

template <size_t... J>
int parse_unconverted(PyObject* args, PyObject* kwds, const char* const* kwlist,
                      std::index_sequence<J...>) {
    return PyArg_ParseTupleAndKeywords(args, kwds, fn_overload_format(sizeof...(J) / 2),
                                       const_cast<char**>(kwlist), unconverted_arg<J>()...);
}

// Parses with a converter per parameter that accepts anything and does nothing: for an
// overload refused before any conversion, the parser's error for it.
int parse_unconverted(PyObject* args, PyObject* kwds, const char* const* kwlist,
                      Py_ssize_t arity) {
    switch (arity) {
        case 0: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<0>{});
        case 1: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<2>{});
        case 2: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<4>{});
        case 3: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<6>{});
        case 4: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<8>{});
        case 5: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<10>{});
        case 6: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<12>{});
        case 7: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<14>{});
        case 8: return parse_unconverted(args, kwds, kwlist, std::make_index_sequence<16>{});
        default:
            PyErr_SetString(PyExc_SystemError, "an overload has more than 8 parameters");
            return 0;
    }
}

// A dict of n keys ("0", "1", ...) to None; null with the error set.
PyObject* fn_stand_in_keywords(Py_ssize_t n) {
    PyObject* dict = PyDict_New();
    for (Py_ssize_t k = 0; dict != nullptr && k < n; ++k) {
        PyObject* key = PyUnicode_FromFormat("%zd", k);
        if (key == nullptr || PyDict_SetItem(dict, key, Py_None) < 0) {
            Py_CLEAR(dict);
        }
        Py_XDECREF(key);
    }
    return dict;
}

}  // namespace

void OverloadErrors::release() {
    for (int i = 0; i < m_count; ++i) {
        Py_XDECREF(m_kept[i].type);
        Py_XDECREF(m_kept[i].value);
    }
}

// Moves the pending error into `kept`, unnormalised.
void OverloadErrors::fill(Kept& kept) {
    PyShErr_FetchLazy(kept.type, kept.value);
}

void OverloadErrors::keep() {
    if (m_count < kMax) {
        Kept& kept = m_kept[m_count++];
        kept.refused = Refusal::none;
        fill(kept);
    } else {
        PyErr_Clear();
    }
}

void OverloadErrors::refuse(Refusal why, Py_ssize_t nkw) {
    if (m_count < kMax) {
        m_kept[m_count++] = Kept{nullptr, nullptr, why, nkw};
    }
}

// The text of one error: str() of its normalised value; a new reference, or null.
PyObject* OverloadErrors::text_of(Kept& kept) {
    PyShErr_NormalizeLazy(kept.type, kept.value);
    // A converter that failed without raising leaves no value; it is shown as such.
    return kept.value != nullptr ? PyObject_Str(kept.value)
                                 : PyUnicode_FromString("the overload failed without an error");
}

PyObject* OverloadErrors::raise(PyObject* args, PyObject* kwds,
                                const char* const* const* kwlists, const Py_ssize_t* arities) {
    for (int i = 0; i < m_count; ++i) {
        Kept& kept = m_kept[i];
        if (kept.refused == Refusal::none) {
            continue;
        }
        // The parser refuses it again, with the same text, and converts nothing: with no
        // keyword when the first was missing (no keyword at all fails just as a first one
        // not given), and with as many keywords as there were when there were too many.
        // Should a converter of a later overload have changed the dict's size since, keys
        // of no meaning stand in (that check reads only their number).
        PyObject* given = nullptr;
        PyObject* stand_in = nullptr;
        if (kept.refused == Refusal::too_many && kept.nkw > 0) {
            if (fn_dict_size(kwds) == kept.nkw) {
                given = kwds;
            } else if ((given = stand_in = fn_stand_in_keywords(kept.nkw)) == nullptr) {
                fill(kept);  // the failure to build it is the text
                continue;
            }
        }
        if (parse_unconverted(args, given, kwlists[i], arities[i])) {
            PyErr_SetString(PyExc_SystemError, "a refused overload parsed");
        }
        Py_XDECREF(stand_in);
        fill(kept);
    }
    PyObject* texts = PyList_New(m_count);
    if (texts == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < m_count; ++i) {
        PyObject* text = text_of(m_kept[i]);
        if (text == nullptr) {
            Py_DECREF(texts);
            return nullptr;
        }
        PyList_SET_ITEM(texts, i, text);
    }
    // A list, not a tuple, so that it is the exception's single argument.
    PyErr_SetObject(PyExc_TypeError, texts);
    Py_DECREF(texts);
    return nullptr;
}

void fn_store_constructed_handle(PyObject* self, void* handle) {
    auto* obj = reinterpret_cast<PyClrObject*>(self);
    void* previous = obj->handle;
    obj->handle = handle;
    if (previous != nullptr && previous != handle) {
        fn_discard_out_handle(previous);
    }
}

int fn_refuse_property_delete(PyObject* self) {
    PyErr_Format(PyExc_AttributeError, "can't delete attribute of '%.200s' objects",
                 Py_TYPE(self)->tp_name);
    return -1;
}

int post_initialize(PyTypeObject* type, PyGetSetDef* static_properties) {
    for (PyGetSetDef* def = static_properties; def->name != nullptr; ++def) {
        PyObject* descr = PyShDescr_NewStaticField(type, def);
        if (descr == nullptr) {
            return -1;
        }
        if (PyDict_SetItemString(type->tp_dict, def->name, descr) < 0) {
            PyShlErr_TypeInitializationInternalError(-1020, type->tp_name, def->name);
            Py_DECREF(descr);
            PyType_Modified(type);
            return -1;
        }
        Py_DECREF(descr);
    }
    PyType_Modified(type);
    return 0;
}

}  // namespace pyht
