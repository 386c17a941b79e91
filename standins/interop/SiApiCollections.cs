using System;
using System.Collections;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test aids shared by the collection entry points: a switch that makes "MpSetItems"
    /// and "SqInplaceConcat" decline (so the runtime's element-by-element fallbacks run),
    /// a switch that makes the array list's "EnsureCapacity" fail, and an in-memory call
    /// log of the list entry points with their arguments.
    /// </summary>
    public static class CollectionSwitches
    {
        private static readonly object Gate = new object();
        private static readonly List<string> Lines = new List<string>();
        // Read without the lock by Wanted, so a call skips all logging work while off.
        private static volatile bool _logging;
        private static volatile bool _failCapacity;

        public static bool Decline { get; set; }

        /// <summary>While on, "EnsureCapacity" reports an OutOfMemoryException.</summary>
        public static bool FailCapacity
        {
            get => _failCapacity;
            set => _failCapacity = value;
        }

        /// <summary>Whether a line would be kept or journaled (callers may skip building it).</summary>
        internal static bool Wanted => _logging || Journal.Enabled;

        public static void StartLog()
        {
            lock (Gate)
            {
                Lines.Clear();
                _logging = true;
            }
        }

        /// <summary>The lines logged since the last call (or StartLog), then logging stops.</summary>
        public static string TakeLog()
        {
            lock (Gate)
            {
                string text = string.Join("\n", Lines);
                Lines.Clear();
                _logging = false;
                return text;
            }
        }

        internal static void Call(string line)
        {
            if (!Wanted) return;
            Journal.Call(line);
            lock (Gate)
            {
                if (_logging) Lines.Add(line);
            }
        }

        /// <summary>Logs "cls.entry", built only when wanted.</summary>
        internal static void Call(string cls, string entry)
        {
            if (Wanted) Call(cls + "." + entry);
        }
    }

    /// <summary>
    /// Python values of a <see cref="VariantArg"/> (object-parameter kinds 0-16) as managed
    /// values, read only through the module's callback rows: handles give their object;
    /// str, bool, int, float, Decimal and DecimalTuple, datetime, date, time, timedelta and
    /// UUID values their read rows; bytes-like values the buffer rows; lists the list rows
    /// (a List&lt;object?&gt; copy) and tuples the sequence rows (an object?[] copy). Ints
    /// become long (ulong above long.MaxValue); a naive datetime, a date and a naive time
    /// become DateTime (a time on 0001-01-01), aware ones DateTimeOffset; a timedelta
    /// TimeSpan. A failure inside a row throws <see cref="PyErrorPendingException"/>.
    /// </summary>
    internal static unsafe class VariantValues
    {
        public const int KindNone = 0, KindClass = 1, KindStruct = 2, KindStr = 3, KindBytes = 4,
            KindBool = 5, KindInt = 6, KindFloat = 7, KindDecimal = 8, KindDecimalTuple = 9, KindDateTime = 10,
            KindDate = 11, KindTime = 12, KindTimeDelta = 13, KindUuid = 14, KindList = 15, KindTuple = 16;

        /// <summary>Nesting depth of lists and tuples being read (a list may contain itself).</summary>
        [ThreadStatic] private static int _depth;
        private const int MaxDepth = 64;

        public static object? ToManaged(VariantArg* value)
        {
            if (value == null) throw new ArgumentNullException(nameof(value), "Null argument record.");
            return ToManaged(value->Kind, value->Payload);
        }

        public static object? ToManaged(int kind, IntPtr obj)
        {
            switch (kind)
            {
                case KindNone:
                    return null;
                case KindClass:
                case KindStruct:
                    return Handles.Get(obj);
                case KindStr:
                    return ReadString(obj);
                case KindBytes:
                    return ReadBytes(obj);
                case KindBool:
                    return PyRows.ReadBool(obj) != 0;
                case KindInt:
                    return ReadInt(obj);
                case KindFloat:
                {
                    double d;
                    if (PyRows.ReadDouble(obj, &d) == 0) throw new PyErrorPendingException("Reading a float");
                    return d;
                }
                case KindDecimal:
                case KindDecimalTuple:
                    return ReadDecimal(kind, obj);
                case KindDateTime:
                case KindTime:
                {
                    long* words = stackalloc long[2];
                    int code = (kind == KindDateTime ? PyRows.ReadDateTime : PyRows.ReadTime)(obj, words);
                    return code switch
                    {
                        1 => PyValues.DateTimeOfWord(words[0]),
                        2 => (object)new DateTimeOffset(PyValues.DateTimeOfWord(words[0]).Ticks, new TimeSpan(words[1])),
                        _ => throw new PyErrorPendingException("Reading a datetime or time"),
                    };
                }
                case KindDate:
                {
                    long word;
                    if (PyRows.ReadDate(obj, &word) == 0) throw new PyErrorPendingException("Reading a date");
                    return PyValues.DateTimeOfWord(word);
                }
                case KindTimeDelta:
                {
                    long ticks;
                    if (PyRows.ReadTimeDelta(obj, &ticks) == 0) throw new PyErrorPendingException("Reading a timedelta");
                    return new TimeSpan(ticks);
                }
                case KindUuid:
                {
                    // The row has no result: only values classified as UUIDs come here.
                    byte* raw = stackalloc byte[16];
                    new Span<byte>(raw, 16).Clear();
                    PyRows.ReadGuid(obj, raw);
                    return new Guid(new ReadOnlySpan<byte>(raw, 16));
                }
                case KindList:
                    return ReadList(obj);
                case KindTuple:
                    return ReadTuple(obj);
                default:
                    throw new NotSupportedException($"A value of variant kind {kind} cannot be read here.");
            }
        }

        private static string ReadString(IntPtr obj)
        {
            PyStringArg arg = default;
            arg.Length = -1;
            if (PyRows.ReadString(obj, &arg) == 0) throw new PyErrorPendingException("Reading a str");
            return PyApi.Decode(arg) ?? string.Empty;
        }

        private static object ReadInt(IntPtr obj)
        {
            long v;
            return PyRows.ReadLong(obj, &v) switch
            {
                1 or 2 => v,
                3 => (object)unchecked((ulong)v),
                _ => throw new PyErrorPendingException("Reading an int"),
            };
        }

        private static decimal ReadDecimal(int kind, IntPtr obj)
        {
            int* words = stackalloc int[4];
            var row = kind == KindDecimal ? PyRows.ReadDecimal : PyRows.ReadDecimalTuple;
            if (row(obj, (uint*)words) == 0) throw new PyErrorPendingException("Reading a Decimal");
            return new decimal(new ReadOnlySpan<int>(words, 4));
        }

        /// <summary>The bytes of a bytes-like value, through a buffer acquired and released by
        /// the buffer rows in memory of this side.</summary>
        private static byte[] ReadBytes(IntPtr obj)
        {
            void* view = NativeMemory.Alloc((nuint)PyRows.BufferSize());
            PyBytesArg arg = default;
            try
            {
                PyRows.BufferCreate(view);
                if (PyRows.BufferRead(obj, view, &arg) == 0) throw new PyErrorPendingException("Reading a bytes-like value");
                return new ReadOnlySpan<byte>(arg.Data, arg.Length).ToArray();
            }
            finally
            {
                if (arg.Acquired != 0) PyRows.BufferRelease(view);
                NativeMemory.Free(view);
            }
        }

        private static List<object?> ReadList(IntPtr list)
        {
            using var nesting = Nesting.Enter();
            int n = PyRows.ListLength(list);
            if (n < 0) throw new PyErrorPendingException("Reading the length of a list");
            var items = new List<object?>(n);
            for (int i = 0; i < n; i++)
            {
                VariantArg item;
                if (PyRows.ListGetItem(list, i, &item) != 0) throw new PyErrorPendingException("Reading a list item");
                items.Add(ToManaged(&item));
            }
            return items;
        }

        private static object?[] ReadTuple(IntPtr sequence)
        {
            using var nesting = Nesting.Enter();
            int n = PyRows.SequenceLength(sequence);
            if (n < 0) throw new PyErrorPendingException("Reading the length of a sequence");
            var items = new object?[n];
            for (int i = 0; i < n; i++) items[i] = SequenceItem(sequence, i, ToManaged);
            return items;
        }

        /// <summary>Item i of a Python sequence, read by <paramref name="read"/> (kind and
        /// payload); a Python-object payload is released afterwards, as the sequence row
        /// hands it over as a new reference.</summary>
        public static T SequenceItem<T>(IntPtr sequence, int i, Func<int, IntPtr, T> read)
        {
            VariantArg item;
            if (PyRows.SequenceGetItem(sequence, i, &item) != 0) throw new PyErrorPendingException("Reading a sequence item");
            try
            {
                return read(item.Kind, item.Payload);
            }
            finally
            {
                if (item.Kind != KindClass && item.Kind != KindStruct) PyApi.DecRef(item.Payload);
            }
        }

        private readonly struct Nesting : IDisposable
        {
            public static Nesting Enter()
            {
                if (_depth >= MaxDepth)
                    throw new InvalidOperationException("Lists and tuples are nested too deeply to be read.");
                _depth++;
                return default;
            }

            public void Dispose() => _depth--;
        }
    }

    /// <summary>
    /// Operations on the managed collections behind the list entry points, with Python's
    /// list semantics wherever the runtime leaves the choice to the managed side: indexes
    /// outside [0, Count) are status 2, never an exception (also for the unchecked reads and
    /// writes); insert clamps like list.insert; pop, index and in-place repetition follow
    /// list.pop, list.index and list *= k; bulk sources are read fully before anything is
    /// written, so a list may be its own source; sort is stable (ordinal for strings).
    /// </summary>
    internal static class ListOps
    {
        public const int Ok = 0, Empty = 1, OutOfRange = 2;

        public static bool InRange(IList list, int i) => i >= 0 && i < list.Count;

        public static List<object?> Snapshot(object source) =>
            source is IEnumerable e ? e.Cast<object?>().ToList()
                : throw new InvalidCastException($"A {source.GetType().FullName} is not enumerable.");

        public static bool Contains(ICollection col, object? value)
        {
            if (col is IList list) return list.Contains(value);
            foreach (object? item in col)
                if (Equals(item, value)) return true;
            return false;
        }

        public static int CountOf(ICollection col, object? value)
        {
            int n = 0;
            foreach (object? item in col)
                if (Equals(item, value)) n++;
            return n;
        }

        public static void Insert(IList list, int index, object? value)
        {
            int n = list.Count;
            long i = index < 0 ? (long)index + n : index;
            list.Insert((int)Math.Clamp(i, 0, n), value);
        }

        public static int Pop(IList list, bool hasIndex, int index, out object? item)
        {
            item = null;
            int n = list.Count;
            if (n == 0) return Empty;
            long i = !hasIndex ? n - 1 : index < 0 ? (long)index + n : index;
            if (i < 0 || i >= n) return OutOfRange;
            item = list[(int)i];
            list.RemoveAt((int)i);
            return Ok;
        }

        public static int IndexOf(IList list, bool hasStart, int start, bool hasStop, int stop, object? value)
        {
            int n = list.Count;
            long s = hasStart ? Adjust(start, n) : 0;
            long e = hasStop ? Adjust(stop, n) : n;
            for (long i = s; i < e; i++)
                if (Equals(list[(int)i], value)) return (int)i;
            return -1;
        }

        private static long Adjust(int index, int n)
        {
            long i = index < 0 ? (long)index + n : index;
            return Math.Clamp(i, 0, n);
        }

        /// <summary>Removes count items at start, start + step, ...; the step must be
        /// negative (highest index first), so no removal shifts a later one.</summary>
        public static void RemoveItems(IList list, int start, int count, int step)
        {
            if (count < 0) throw new ArgumentOutOfRangeException(nameof(count), count, "Negative count.");
            if (step >= 0)
                throw new ArgumentOutOfRangeException(nameof(step), step, "The step must be negative (highest index first).");
            for (int k = 0; k < count; k++)
            {
                long i = start + (long)k * step;
                if (i < 0 || i >= list.Count)
                    throw new ArgumentOutOfRangeException(nameof(start), i, "Index out of range in MpRemoveItems.");
                list.RemoveAt((int)i);
            }
        }

        /// <summary>Stores the source's items at start + k·step; false (nothing stored) when
        /// the source's size differs from count.</summary>
        public static bool SetItems(IList list, object source, int start, int count, int step)
        {
            List<object?> items = Snapshot(source);
            if (items.Count != count) return false;
            for (int k = 0; k < count; k++)
            {
                long i = start + (long)k * step;
                if (i < 0 || i >= list.Count)
                    throw new ArgumentOutOfRangeException(nameof(start), i, "Index out of range in MpSetItems.");
                list[(int)i] = items[k];
            }
            return true;
        }

        public static void Repeat(IList list, int count)
        {
            List<object?> items = Snapshot(list);
            if (count <= 0)
            {
                list.Clear();
                return;
            }
            for (int r = 1; r < count; r++)
                foreach (object? item in items) list.Add(item);
        }

        public static void Sort(IList list, bool descending)
        {
            List<object?> items = Snapshot(list);
            IComparer<object?> comparer = items.All(x => x is string)
                ? (IComparer<object?>)Comparer<object?>.Create((a, b) => string.CompareOrdinal((string?)a, (string?)b))
                : Comparer<object?>.Default;
            List<object?> sorted = (descending ? items.OrderByDescending(x => x, comparer) : items.OrderBy(x => x, comparer)).ToList();
            for (int i = 0; i < sorted.Count; i++) list[i] = sorted[i];
        }

        public static void Reverse(IList list)
        {
            for (int i = 0, j = list.Count - 1; i < j; i++, j--)
            {
                object? t = list[i];
                list[i] = list[j];
                list[j] = t;
            }
        }
    }

    /// <summary>Entry points of the runtime's `_IColWrapper` (a managed ICollection).</summary>
    public static unsafe class SiApiCntCollection
    {
        private const string Cls = "SiApiCntCollection";

        /// <summary>ICollection.Count; -1 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int SqLength(IntPtr handle)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".SqLength");
                return Handles.Get<ICollection>(handle).Count;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>1 when an item equals the value (.NET Equals), else 0; -1 on failure.</summary>
        [UnmanagedCallersOnly]
        public static int SqContains(IntPtr handle, VariantArg* value)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".SqContains");
                var col = Handles.Get<ICollection>(handle);
                return ListOps.Contains(col, VariantValues.ToManaged(value)) ? 1 : 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>The number of equal items; -1 on failure.</summary>
        [UnmanagedCallersOnly]
        public static int CountOf(IntPtr handle, VariantArg* value)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".CountOf");
                return ListOps.CountOf(Handles.Get<ICollection>(handle), VariantValues.ToManaged(value));
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Bound by the runtime but never called: -1 with a reported NotSupportedException.</summary>
        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyList(IntPtr arg) => NotUsed(Cls, "CreateInstanceFromPyList");

        /// <summary>Bound by the runtime but never called: -1 with a reported NotSupportedException.</summary>
        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyIterable(IntPtr arg) => NotUsed(Cls, "CreateInstanceFromPyIterable");

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(VariantArg* value) => InterfaceBuiltins<ICollection>.IsAssignable(Cls, value);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => InterfaceBuiltins<ICollection>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => InterfaceBuiltins<ICollection>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => InterfaceBuiltins<ICollection>.CastAs(Cls, value, result);

        internal static int NotUsed(string cls, string method)
        {
            CollectionSwitches.Call(cls, method);
            PyApi.Report(new NotSupportedException(method + " is not used by the runtime."));
            return -1;
        }
    }

    /// <summary>
    /// Entry points of the runtime's `_IListWrapper` (a managed IList): also driven with
    /// collection-base handles. Statuses: 0 ok, 2 index out of range, -1 failure (reported,
    /// or with a Python exception already pending from a callback). "Not read" results are
    /// 0, or -1 on failure. Items handed back are new references.
    /// </summary>
    public static unsafe class SiApiCntList
    {
        private const string Cls = "SiApiCntList";

        private static IList L(IntPtr handle) => Handles.Get<IList>(handle);

        [UnmanagedCallersOnly]
        public static int SqGetItem(IntPtr handle, int index, IntPtr* item)
        {
            try { return IndexedEntries.SqGetItem(Cls, L(handle), index, item); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>The item as a new reference; null with a reported error (the index is
        /// checked all the same: an unchecked managed read could leave the list).</summary>
        [UnmanagedCallersOnly]
        public static IntPtr SqGetItemNoCheck(IntPtr handle, int index)
        {
            try { return IndexedEntries.SqGetItemNoCheck(Cls, L(handle), index); }
            catch (Exception e) { IndexedEntries.Fail(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItem(IntPtr handle, int index, VariantArg* value)
        {
            try { return IndexedEntries.SqSetItem(Cls, L(handle), index, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItemNoCheck(IntPtr handle, int index, VariantArg* value)
        {
            try { return IndexedEntries.SqSetItemUnchecked(Cls, "SqSetItemNoCheck", L(handle), index, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Add(IntPtr handle, VariantArg* value)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".Add");
                L(handle).Add(VariantValues.ToManaged(value));
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>list.insert semantics: a negative index counts from the end, then the
        /// index is clamped to [0, Count].</summary>
        [UnmanagedCallersOnly]
        public static int Insert(IntPtr handle, int index, VariantArg* value)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.Insert {index}");
                ListOps.Insert(L(handle), index, VariantValues.ToManaged(value));
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Removes the first equal item: 1, or 0 when none was found.</summary>
        [UnmanagedCallersOnly]
        public static int Remove(IntPtr handle, VariantArg* value)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".Remove");
                IList list = L(handle);
                int i = list.IndexOf(VariantValues.ToManaged(value));
                if (i < 0) return 0;
                list.RemoveAt(i);
                return 1;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int RemoveAt(IntPtr handle, int index)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.RemoveAt {index}");
                IList list = L(handle);
                if (!ListOps.InRange(list, index)) return ListOps.OutOfRange;
                list.RemoveAt(index);
                return ListOps.Ok;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>list.pop semantics: 1 when empty, the last item without an index, a
        /// negative index counts from the end, 2 when outside.</summary>
        [UnmanagedCallersOnly]
        public static int Pop(IntPtr handle, int hasIndex, int index, IntPtr* item)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.Pop {hasIndex} {index}");
                if (item == null) throw new ArgumentNullException(nameof(item));
                int status = ListOps.Pop(L(handle), hasIndex != 0, index, out object? value);
                if (status == ListOps.Ok) *item = PyValues.FromManaged(value);
                return status;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Clear(IntPtr handle)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".Clear");
                L(handle).Clear();
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Appends every item of the managed source (read fully first): 1; 0 when
        /// declining (test switch).</summary>
        [UnmanagedCallersOnly]
        public static int SqInplaceConcat(IntPtr handle, VariantArg* source)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".SqInplaceConcat");
                if (CollectionSwitches.Decline) return 0;
                IList list = L(handle);
                foreach (object? item in ListOps.Snapshot(IndexedEntries.SourceObject(source))) list.Add(item);
                return 1;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>list *= count: a count of 0 or less clears.</summary>
        [UnmanagedCallersOnly]
        public static int SqInplaceRepeat(IntPtr handle, int count)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.SqInplaceRepeat {count}");
                ListOps.Repeat(L(handle), count);
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Stores the managed source's items at start + k·step: 1; 0 when the
        /// source's size differs or when declining (test switch).</summary>
        [UnmanagedCallersOnly]
        public static int MpSetItems(IntPtr handle, VariantArg* source, int start, int count, int step)
        {
            try { return IndexedEntries.MpSetItems(Cls, L(handle), source, start, count, step); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Removes count items from start (the highest index) down by step (negative).</summary>
        [UnmanagedCallersOnly]
        public static int MpRemoveItems(IntPtr handle, int start, int count, int step)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.MpRemoveItems {start} {count} {step}");
                ListOps.RemoveItems(L(handle), start, count, step);
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Reverse(IntPtr handle)
        {
            try { return IndexedEntries.Reverse(Cls, L(handle)); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Sort(IntPtr handle, int reverse)
        {
            try { return IndexedEntries.Sort(Cls, L(handle), reverse); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>list.index semantics for the given bounds: the index, or -1.</summary>
        [UnmanagedCallersOnly]
        public static int IndexBy(IntPtr handle, int hasStart, int start, int hasStop, int stop, VariantArg* value)
        {
            try { return IndexedEntries.IndexBy(Cls, L(handle), hasStart, start, hasStop, stop, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqContains(IntPtr handle, VariantArg* value)
        {
            try { return IndexedEntries.SqContains(Cls, L(handle), value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int CountOf(IntPtr handle, VariantArg* value)
        {
            try { return IndexedEntries.CountOf(Cls, L(handle), value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyList(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPyList");

        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPySequence(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPySequence");

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(VariantArg* value) => InterfaceBuiltins<IList>.IsAssignable(Cls, value);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => InterfaceBuiltins<IList>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IList>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IList>.CastAs(Cls, value, result);
    }
}
