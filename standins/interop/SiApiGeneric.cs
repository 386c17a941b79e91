using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using Orlask.Bindery.Core;
using WrpNs_Orlask.WrpNs_SheetVellum;

namespace Orlask.Bindery.Generic
{
    /// <summary>
    /// String arrays handed in by Python (a <see cref="VariantArg"/>): kind 0 the string[]
    /// behind the handle (null for the null handle); kind 2 a Python list and kind 3 a
    /// Python sequence, whose length comes from the collection table's length rows and
    /// whose items come from the generic rows. Each string is copied out of its record
    /// before any further callback, since a list item is only borrowed; a sequence item
    /// is released once copied. A failing row leaves its Python error pending: the read
    /// stops at once and gives false, and the caller returns without acting.
    /// </summary>
    internal static unsafe class StringArrays
    {
        public static bool TryRead(VariantArg* arg, out string?[]? result)
        {
            result = null;
            if (arg == null) throw new ArgumentNullException(nameof(arg), "Null argument record.");
            switch (arg->Kind)
            {
                case HandleKind.ClassHandle:
                    object? obj = Handles.GetOrNull(arg->Payload);
                    result = obj is null ? null : obj as string?[] ?? throw new InvalidCastException(
                        $"A {obj.GetType().FullName} is not a System.String[].");
                    return true;
                case HandleKind.PythonObject:
                {
                    int n = PyRows.ListLength(arg->Payload);
                    if (n < 0) return false;
                    var row = (delegate* unmanaged<IntPtr, int, PyStringArg*, int>)PyApi.GenericRow(0);
                    var items = new string?[n];
                    for (int i = 0; i < n; i++)
                    {
                        PyStringArg record;
                        if (row(arg->Payload, i, &record) != 0) return false;
                        items[i] = PyApi.Decode(&record);
                    }
                    result = items;
                    return true;
                }
                case HandleKind.PythonSequence:
                {
                    int n = PyRows.SequenceLength(arg->Payload);
                    if (n < 0) return false;
                    var row = (delegate* unmanaged<IntPtr, int, IntPtr*, PyStringArg*, int>)PyApi.GenericRow(1);
                    var items = new string?[n];
                    for (int i = 0; i < n; i++)
                    {
                        PyStringArg record;
                        IntPtr item = IntPtr.Zero;
                        if (row(arg->Payload, i, &item, &record) != 0) return false;
                        try { items[i] = PyApi.Decode(&record); }
                        finally { PyApi.DecRef(item); }
                    }
                    result = items;
                    return true;
                }
                default:
                    throw new ArgumentException($"Record kind {arg->Kind} is not a string array.");
            }
        }

        /// <summary>The folders as one journal text: ["a", null].</summary>
        public static string Text(string?[]? items)
        {
            if (items is null) return "null";
            var sb = new StringBuilder("[");
            for (int i = 0; i < items.Length; i++)
            {
                if (i > 0) sb.Append(", ");
                sb.Append(items[i] is null ? "null" : "\"" + items[i] + "\"");
            }
            return sb.Append(']').ToString();
        }

        /// <summary>Ordinal order by code point (as Python orders str), null first.</summary>
        public static int Compare(string? a, string? b)
        {
            if (a is null || b is null) return a is null ? (b is null ? 0 : -1) : 1;
            int i = 0, j = 0;
            while (i < a.Length && j < b.Length)
            {
                int x = CodePoint(a, i), y = CodePoint(b, j);
                if (x != y) return x < y ? -1 : 1;
                i += x > 0xFFFF ? 2 : 1;
                j += y > 0xFFFF ? 2 : 1;
            }
            return (a.Length - i).CompareTo(b.Length - j);
        }

        private static int CodePoint(string s, int i) =>
            char.IsHighSurrogate(s[i]) && i + 1 < s.Length && char.IsLowSurrogate(s[i + 1])
                ? char.ConvertToUtf32(s[i], s[i + 1]) : s[i];
    }

    /// <summary>Call lines of the Config and VellumOptions wrappers: "Class.entry arg ...",
    /// journaled and kept in the in-process call log (<see cref="Interop.CollectionSwitches"/>).
    /// Texts show their storage width (s1:"a"; null is "null"), records their kind.</summary>
    internal static unsafe class GenLog
    {
        public static bool Wanted => Interop.CollectionSwitches.Wanted;

        public static void Log(string cls, string entry, params string[] args) =>
            Interop.CollectionSwitches.Call(WrpArgs.LineOf(cls, entry, args));

        public static string V(PyStringArg* arg) => WrpArgs.TextOf(arg);

        public static string V(VariantArg* arg) =>
            arg == null ? "nullrecord" : "k" + arg->Kind.ToString(CultureInfo.InvariantCulture);

        public static string V(IntPtr handle) => WrpArgs.TextOf(handle);

        public static string V(int value) => WrpArgs.TextOf(value);
    }

    /// <summary>Entry points of `_ArrayWrapper_CBE911FC` over a real string[] (16). Statuses
    /// as the runtime array: 2 for an index out of range in the checked forms, a reported
    /// ArgumentOutOfRangeException in the unchecked ones; failures give -1. Every call is
    /// logged through <see cref="Orlask.Bindery.Interop.CollectionSwitches"/>.</summary>
    public static unsafe class SiApiArray_CBE911FC
    {
        private const string Cls = "SiApiArray_CBE911FC";

        private static string?[] A(IntPtr handle) => Handles.Get<string?[]>(handle);

        private static void Log(string entry) => Interop.CollectionSwitches.Call(Cls, entry);

        private static void Log(string entry, int arg)
        {
            if (Interop.CollectionSwitches.Wanted)
                Interop.CollectionSwitches.Call(Cls + "." + entry + " " + arg.ToString(CultureInfo.InvariantCulture));
        }

        [UnmanagedCallersOnly]
        public static int SqLength(IntPtr handle)
        {
            try { Log("SqLength"); return A(handle).Length; }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqContains(IntPtr handle, PyStringArg* value)
        {
            try { Log("SqContains"); return Array.IndexOf(A(handle), PyApi.Decode(value)) >= 0 ? 1 : 0; }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqGetItem(IntPtr handle, int index, IntPtr* item)
        {
            try
            {
                Log("SqGetItem", index);
                if (item == null) throw new ArgumentNullException(nameof(item));
                string?[] a = A(handle);
                if (index < 0 || index >= a.Length) return 2;
                *item = WrpArgs.Obj(a[index]);
                return 0;
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr SqGetItemNoCheck(IntPtr handle, int index)
        {
            try
            {
                Log("SqGetItemNoCheck", index);
                return WrpArgs.Obj(A(handle)[index]);
            }
            catch (Exception e) { Interop.IndexedEntries.Fail(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItem(IntPtr handle, int index, PyStringArg* value)
        {
            try
            {
                Log("SqSetItem", index);
                string?[] a = A(handle);
                if (index < 0 || index >= a.Length) return 2;
                a[index] = PyApi.Decode(value);
                return 0;
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItemNoChek(IntPtr handle, int index, PyStringArg* value)
        {
            try
            {
                Log("SqSetItemNoChek", index);
                A(handle)[index] = PyApi.Decode(value);
                return 0;
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        /// <summary>1 when the source is a string[] of exactly count elements (all stored).</summary>
        [UnmanagedCallersOnly]
        public static int MpSetItems(IntPtr handle, VariantArg* source, int start, int count, int step)
        {
            try
            {
                if (Interop.CollectionSwitches.Wanted)
                    Log(string.Format(CultureInfo.InvariantCulture, "MpSetItems {0} {1} {2}", start, count, step));
                if (Interop.CollectionSwitches.Decline) return 0;
                if (source == null) throw new ArgumentNullException(nameof(source));
                if (!(Handles.GetOrNull(source->Payload) is string?[] src) || src.Length != count) return 0;
                string?[] a = A(handle);
                string?[] items = (string?[])src.Clone();
                for (int k = 0; k < count; k++) a[start + (long)k * step] = items[k];
                return 1;
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Reverse(IntPtr handle)
        {
            try { Log("Reverse"); Array.Reverse(A(handle)); return 0; }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Sort(IntPtr handle, int reverse)
        {
            try
            {
                Log("Sort", reverse);
                string?[] a = A(handle);
                // A stable sort, as Python's: equal items keep their order either way.
                var order = new List<string?>(a);
                var sorted = reverse != 0
                    ? System.Linq.Enumerable.OrderByDescending(order, x => x, Comparer<string?>.Create(StringArrays.Compare))
                    : System.Linq.Enumerable.OrderBy(order, x => x, Comparer<string?>.Create(StringArrays.Compare));
                int i = 0;
                foreach (string? s in sorted) a[i++] = s;
                return 0;
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int IndexBy(IntPtr handle, int hasStart, int start, int hasStop, int stop, PyStringArg* value)
        {
            try
            {
                if (Interop.CollectionSwitches.Wanted)
                    Log(string.Format(CultureInfo.InvariantCulture, "IndexBy {0} {1} {2} {3}", hasStart, start, hasStop, stop));
                return Interop.ListOps.IndexOf(A(handle), hasStart != 0, start, hasStop != 0, stop, PyApi.Decode(value));
            }
            catch (Exception e) { Interop.IndexedEntries.Fail(e); return -2; }
        }

        [UnmanagedCallersOnly]
        public static int CountOf(IntPtr handle, PyStringArg* value)
        {
            try
            {
                Log("CountOf");
                string? v = PyApi.Decode(value);
                return Interop.ListOps.CountOf(A(handle), v);
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type)
        {
            Interop.CollectionSwitches.Call(Cls + ".btp_TypeOf");
            return WrpCasts<string[]>.TypeOf(Cls, type);
        }

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result)
        {
            Interop.CollectionSwitches.Call(Cls + ".btp_CastTo");
            return WrpCasts<string[]>.CastTo(Cls, value, result);
        }

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result)
        {
            Interop.CollectionSwitches.Call(Cls + ".btp_ReInterpretObj");
            return WrpCasts<string[]>.ReInterpretObj(Cls, handle, result);
        }

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result)
        {
            Interop.CollectionSwitches.Call(Cls + ".btp_CastAs");
            return WrpCasts<string[]>.CastAs(Cls, handle, result);
        }

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle)
        {
            Interop.CollectionSwitches.Call(Cls + ".btp_IsAssignable");
            return WrpCasts<string[]>.IsAssignable(Cls, handle);
        }
    }

    /// <summary>Entry point of the generic enumerable: the IEnumerator&lt;string&gt; of a string[].</summary>
    public static unsafe class SiApiEnumerable_CBE911FC
    {
        [UnmanagedCallersOnly]
        public static int GetEnumerator(IntPtr handle, PyObjectOutArg* result)
        {
            try
            {
                Interop.CollectionSwitches.Call("SiApiEnumerable_CBE911FC.GetEnumerator");
                if (result == null) throw new ArgumentNullException(nameof(result));
                IEnumerator<string?> e = ((IEnumerable<string?>)Handles.Get<string?[]>(handle)).GetEnumerator();
                result->TypeId = TypeIds.OfObject(e);
                result->Handle = Handles.Add(e);
                return 0;
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }
    }

    /// <summary>Entry points of `_IterWrapper_CBE911FC` over an IEnumerator&lt;string&gt; (5).</summary>
    public static unsafe class SiApiEnumerator_CBE911FC
    {
        private const string Cls = "SiApiEnumerator_CBE911FC";

        /// <summary>0 with a new str (or None) in *item, 1 at the end; -1 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int MoveNext(IntPtr handle, IntPtr* item)
        {
            try
            {
                Interop.CollectionSwitches.Call(Cls + ".MoveNext");
                if (item == null) throw new ArgumentNullException(nameof(item));
                var e = Handles.Get<IEnumerator<string?>>(handle);
                if (!e.MoveNext()) return 1;
                *item = WrpArgs.Obj(e.Current);
                return 0;
            }
            catch (Exception e) { return Interop.IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => WrpCasts<IEnumerator<string>>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<IEnumerator<string>>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) =>
            Interop.IndexedEntries.CastAs<IEnumerator<string>>(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(VariantArg* value)
        {
            try
            {
                Interop.CollectionSwitches.Call(Cls + ".btp_IsAssignable");
                if (value == null) throw new ArgumentNullException(nameof(value));
                return Handles.Get(value->Payload) is IEnumerator<string> ? 1 : 0;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }
    }
}
