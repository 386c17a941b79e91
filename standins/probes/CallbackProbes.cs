using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes that drive every row of the value and collection callback tables from
    /// .NET, so tests check what .NET sent and received. Rows are numbered from 1 as in the
    /// module's tables. A probe hands back the row's code through an out parameter and
    /// leaves the row's Python exception pending (the caller sees it raised, with the out
    /// parameters already written); it builds a result text only when no exception is
    /// pending. A .NET failure of the probe itself is reported. Not part of the module's
    /// contract.
    /// </summary>
    public static unsafe class CallbackProbes
    {
        private static readonly CultureInfo Inv = CultureInfo.InvariantCulture;

        // ---- Read table ------------------------------------------------------------------

        /// <summary>
        /// Calls read row <paramref name="row"/> on the value. *code: the row's result (row 2:
        /// the truth value 0/1; row 11: 1). When the result is positive, *text is a new str
        /// with what .NET read: 1 "width|text"; 3 the integer (unsigned for code 3); 4 the
        /// double ("R"); 5, 6 "value|lo,mid,hi,flags" (hex words); 7, 9 "word0|word1|DateTime
        /// of word 0 (o)"; 8 "word|DateTime (o)"; 10 "ticks|TimeSpan (c)"; 11 the Guid. Row 2
        /// makes no text (its failure comes as true with the error pending).
        /// </summary>
        [UnmanagedCallersOnly]
        public static void ReadRow(int row, IntPtr value, int* code, IntPtr* text)
        {
            try
            {
                *text = IntPtr.Zero;
                string? result = null;
                switch (row)
                {
                    case 1:
                    {
                        PyStringArg arg = default;
                        arg.Length = -1;
                        *code = PyRows.ReadString(value, &arg);
                        if (*code > 0) result = arg.Width.ToString(Inv) + "|" + PyApi.Decode(arg);
                        break;
                    }
                    case 2:
                        *code = PyRows.ReadBool(value);
                        break;
                    case 3:
                    {
                        long v;
                        *code = PyRows.ReadLong(value, &v);
                        if (*code > 0) result = *code == 3 ? unchecked((ulong)v).ToString(Inv) : v.ToString(Inv);
                        break;
                    }
                    case 4:
                    {
                        double d;
                        *code = PyRows.ReadDouble(value, &d);
                        if (*code > 0) result = d.ToString("R", Inv);
                        break;
                    }
                    case 5:
                    case 6:
                    {
                        uint* w = stackalloc uint[4];
                        *code = (row == 5 ? PyRows.ReadDecimal : PyRows.ReadDecimalTuple)(value, w);
                        if (*code > 0)
                        {
                            decimal m = new decimal(new ReadOnlySpan<int>((int*)w, 4));
                            result = m.ToString(Inv) + "|" + string.Join(",", new[] { w[0], w[1], w[2], w[3] }.Select(x => x.ToString("x", Inv)));
                        }
                        break;
                    }
                    case 7:
                    case 9:
                    {
                        long* w = stackalloc long[2];
                        w[0] = w[1] = 0;
                        *code = (row == 7 ? PyRows.ReadDateTime : PyRows.ReadTime)(value, w);
                        if (*code > 0) result = $"{w[0]}|{w[1]}|{PyValues.DateTimeOfWord(w[0]).ToString("o", Inv)}";
                        break;
                    }
                    case 8:
                    {
                        long word;
                        *code = PyRows.ReadDate(value, &word);
                        if (*code > 0) result = $"{word}|{PyValues.DateTimeOfWord(word).ToString("o", Inv)}";
                        break;
                    }
                    case 10:
                    {
                        long ticks;
                        *code = PyRows.ReadTimeDelta(value, &ticks);
                        if (*code > 0) result = $"{ticks}|{new TimeSpan(ticks).ToString("c", Inv)}";
                        break;
                    }
                    case 11:
                    {
                        byte* raw = stackalloc byte[16];
                        new Span<byte>(raw, 16).Clear();
                        PyRows.ReadGuid(value, raw);
                        *code = 1;
                        result = new Guid(new ReadOnlySpan<byte>(raw, 16)).ToString("D");
                        break;
                    }
                    default:
                        throw new ArgumentOutOfRangeException(nameof(row), row, "No such read row.");
                }
                if (result != null) *text = PyApi.NewStr(result);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>
        /// Calls read row 2 (the truth value) on the value from a new .NET thread, which does
        /// not hold the GIL, and waits for it: a module built with its debug checks stops the
        /// process there. The row's result otherwise (a GIL-less call the checks exist to catch).
        /// </summary>
        [UnmanagedCallersOnly]
        public static int ReadBoolOffThread(IntPtr value)
        {
            try
            {
                int result = -1;
                var thread = new System.Threading.Thread(() => result = PyRows.ReadBool(value));
                thread.Start();
                thread.Join();
                return result;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        // ---- Write table -----------------------------------------------------------------

        /// <summary>
        /// Builds a Python value through write row <paramref name="row"/> (2-14) from the
        /// invariant text of the native value: 2 a byte; 3-6 an integer of the row's width;
        /// 7 a double; 8 a decimal, or its four words "lo,mid,hi,flags"; 9, 10 the two words
        /// "word0,word1"; 11 ticks; 12 "offset ticks" (no name: length -1) or "offset
        /// ticks|name"; 13 a Guid; 14 a UTF-16 code unit as an integer. The row's new
        /// reference, or null with its exception pending.
        /// </summary>
        [UnmanagedCallersOnly]
        public static IntPtr WriteRow(int row, PyStringArg* arg)
        {
            try
            {
                string text = PyApi.Decode(arg) ?? throw new ArgumentNullException(nameof(arg));
                switch (row)
                {
                    case 2: return PyRows.WriteBool(byte.Parse(text, Inv));
                    case 3: return PyRows.WriteInt32(int.Parse(text, Inv));
                    case 4: return PyRows.WriteUInt32(uint.Parse(text, Inv));
                    case 5: return PyRows.WriteInt64(long.Parse(text, Inv));
                    case 6: return PyRows.WriteUInt64(ulong.Parse(text, Inv));
                    case 7: return PyRows.WriteDouble(double.Parse(text, NumberStyles.Float, Inv));
                    case 8:
                    {
                        uint* w = stackalloc uint[4];
                        if (text.Contains(','))
                        {
                            uint[] parts = text.Split(',').Select(x => uint.Parse(x, Inv)).ToArray();
                            for (int i = 0; i < 4; i++) w[i] = parts[i];
                        }
                        else
                        {
                            decimal.GetBits(decimal.Parse(text, NumberStyles.Float, Inv), new Span<int>((int*)w, 4));
                        }
                        return PyRows.WriteDecimal(w);
                    }
                    case 9:
                    case 10:
                    {
                        long[] parts = text.Split(',').Select(x => long.Parse(x, Inv)).ToArray();
                        long* w = stackalloc long[2];
                        w[0] = parts[0];
                        w[1] = parts[1];
                        return (row == 9 ? PyRows.WriteDateTime : PyRows.WriteDateTimeOffset)(w);
                    }
                    case 11: return PyRows.WriteTimeSpan(long.Parse(text, Inv));
                    case 12:
                    {
                        int bar = text.IndexOf('|');
                        long offset = long.Parse(bar < 0 ? text : text.Substring(0, bar), Inv);
                        if (bar < 0) return PyRows.WriteTimeZone(null, -1, offset);
                        string name = text.Substring(bar + 1);
                        fixed (char* p = name) return PyRows.WriteTimeZone(p, name.Length, offset);
                    }
                    case 13:
                    {
                        byte* raw = stackalloc byte[16];
                        Guid.Parse(text).TryWriteBytes(new Span<byte>(raw, 16));
                        return PyRows.WriteGuid(raw);
                    }
                    case 14: return PyRows.WriteChar(ushort.Parse(text, Inv));
                    default:
                        throw new ArgumentOutOfRangeException(nameof(row), row, "No such write row.");
                }
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>Values of every write row (2-14) built from .NET values by
        /// <see cref="PyValues.FromManaged"/>, as a new list made through the fast-list rows:
        /// true, byte 200, short -7, int.MinValue, uint.MaxValue, long.MinValue, ulong.MaxValue,
        /// 2.5f, -1.5m, a Utc DateTime, an Unspecified DateTime, a DateTimeOffset of +02:00,
        /// TimeSpan(-15 ticks), a Guid, 'A' and a string; null with the error pending.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr ManagedValues()
        {
            try
            {
                var values = new object?[]
                {
                    true, (byte)200, (short)-7, int.MinValue, uint.MaxValue, long.MinValue, ulong.MaxValue,
                    2.5f, -1.5m,
                    new DateTime(2020, 1, 1, 12, 0, 0, DateTimeKind.Utc).AddTicks(10),
                    new DateTime(2020, 1, 1, 12, 0, 0, DateTimeKind.Unspecified),
                    new DateTimeOffset(2020, 1, 1, 12, 0, 0, TimeSpan.FromHours(2)),
                    new TimeSpan(-15), Guid.Parse("12345678-9abc-def0-1234-56789abcdef0"), 'A', "text",
                };
                return FastList(values.Length, false, i => PyValues.FromManaged(values[i]), out _);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        // ---- Buffer table ----------------------------------------------------------------

        [UnmanagedCallersOnly]
        public static int BufferSize()
        {
            try
            {
                return PyRows.BufferSize();
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>
        /// Acquires the value's buffer into memory of this side: *view the memory (release it
        /// with <see cref="ReleaseBuffer"/>, also after a failure), *zeroed 1 when row 2 had
        /// cleared every byte of it, *code row 3's result, *acquired the record's flag, and on
        /// success *text a new str "length|hex of the bytes".
        /// </summary>
        [UnmanagedCallersOnly]
        public static void AcquireBuffer(IntPtr value, IntPtr* view, int* zeroed, int* code, int* acquired, IntPtr* text)
        {
            try
            {
                *text = IntPtr.Zero;
                int size = PyRows.BufferSize();
                byte* memory = (byte*)NativeMemory.Alloc((nuint)size);
                new Span<byte>(memory, size).Fill(0xAB);
                *view = (IntPtr)memory;
                PyRows.BufferCreate(memory);
                *zeroed = new ReadOnlySpan<byte>(memory, size).IndexOfAnyExcept((byte)0) < 0 ? 1 : 0;
                PyBytesArg arg = default;
                arg.Acquired = 7;  // a stale flag: the row must reset it
                *code = PyRows.BufferRead(value, memory, &arg);
                *acquired = arg.Acquired;
                if (*code == 1)
                {
                    var bytes = new ReadOnlySpan<byte>(arg.Data, arg.Length);
                    *text = PyApi.NewStr(arg.Length.ToString(Inv) + "|" + Convert.ToHexString(bytes).ToLowerInvariant());
                }
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>Releases a buffer of <see cref="AcquireBuffer"/> through row 4 (when
        /// <paramref name="release"/> is non-zero) and frees the memory.</summary>
        [UnmanagedCallersOnly]
        public static void ReleaseBuffer(IntPtr view, int release)
        {
            try
            {
                if (release != 0) PyRows.BufferRelease((void*)view);
                NativeMemory.Free((void*)view);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        // ---- Iterator table --------------------------------------------------------------

        /// <summary>Reads the iterator to its end through the iterator row: *count items
        /// delivered, *code the last result (1 exhausted, 2 error), and when exhausted *text
        /// a new str with .NET's readings joined by " ; " (see <see cref="Reading"/>). Each item
        /// is released through the object API table after it was read.</summary>
        [UnmanagedCallersOnly]
        public static void IterateAll(IntPtr iterator, int* code, int* count, IntPtr* text)
        {
            try
            {
                *text = IntPtr.Zero;
                *count = 0;
                var readings = new List<string>();
                *code = ReadIterator(iterator, readings, count);
                if (*code == 1) *text = PyApi.NewStr(string.Join(" ; ", readings));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        private static int ReadIterator(IntPtr iterator, List<string> readings, int* count)
        {
            for (;;)
            {
                IntPtr item = IntPtr.Zero;
                VariantArg value;
                int code = PyRows.IterNext(iterator, &item, &value);
                if (code != 0) return code;
                try
                {
                    readings.Add(Reading(value.Kind, value.Payload));
                    (*count)++;
                }
                finally
                {
                    PyApi.DecRef(item);
                }
            }
        }

        // ---- Untyped-collection table ----------------------------------------------------

        /// <summary>A length row (1, 2, 5, 6 or 8) on the object: *result its answer.</summary>
        [UnmanagedCallersOnly]
        public static void UColLength(int row, IntPtr obj, long* result)
        {
            try
            {
                *result = row switch
                {
                    1 => PyRows.ListLength(obj),
                    2 => PyRows.ListLongLength(obj),
                    5 => PyRows.SequenceLength(obj),
                    6 => PyRows.SequenceLongLength(obj),
                    8 => PyRows.ObjectLength(obj),
                    _ => throw new ArgumentOutOfRangeException(nameof(row), row, "No such length row."),
                };
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>Row 3 (remove at) or row 4 (clear): *code the row's result.</summary>
        [UnmanagedCallersOnly]
        public static void UColChange(int row, IntPtr obj, int index, int* code)
        {
            try
            {
                *code = row switch
                {
                    3 => PyRows.ListRemoveAt(obj, index),
                    4 => PyRows.Clear(obj),
                    _ => throw new ArgumentOutOfRangeException(nameof(row), row, "No such row."),
                };
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>Row 7: the object's iterator (a new reference), or null with the error.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr UColIterator(IntPtr obj)
        {
            try
            {
                return PyRows.GetIterator(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>A new list of the managed ints 0, 10, 20, ... (<paramref name="count"/>
        /// items) built with fast-list row 9 (row 10 when <paramref name="wide"/>), each
        /// item made by write row 5 and stored by list row 8; *arrayNull 1 when the row gave
        /// no item array. Null with the error pending.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr BuildList(int count, int wide, int* arrayNull)
        {
            try
            {
                IntPtr list = FastList(count, wide != 0, i => PyRows.Checked(PyRows.WriteInt64(10L * i), "Building an int"), out bool noArray);
                *arrayNull = noArray ? 1 : 0;
                return list;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        private static IntPtr FastList(int count, bool wide, Func<int, IntPtr> item, out bool noArray)
        {
            IntPtr list = IntPtr.Zero;
            IntPtr* items = wide ? PyRows.NewFastLongList(count, &list) : PyRows.NewFastList(count, &list);
            noArray = items == null;
            if (list == IntPtr.Zero) throw new PyErrorPendingException("Creating a list");
            int filled = 0;
            try
            {
                for (; filled < count; filled++) PyRows.SetFastItem(items, filled, item(filled));
                return list;
            }
            catch
            {
                // Every slot must hold an object before the list can be released.
                for (int i = filled; i < count; i++) PyRows.SetFastItem(items, i, PyApi.None());
                PyApi.DecRef(list);
                throw;
            }
        }

        /// <summary>Row 11 on the object: *code its result; on success *count the code units
        /// and *text a new str rebuilt by .NET from them (the keeper is then released).</summary>
        [UnmanagedCallersOnly]
        public static void UnicodeUnits(IntPtr obj, int* code, int* count, IntPtr* text)
        {
            try
            {
                *text = IntPtr.Zero;
                IntPtr keeper = IntPtr.Zero;
                int n = -1;
                char* data = null;
                *code = PyRows.UnicodeUnits(obj, &keeper, &n, &data);
                if (*code != 1) return;
                try
                {
                    *count = n;
                    *text = PyApi.NewStr(new string(data, 0, n));
                }
                finally
                {
                    PyApi.DecRef(keeper);
                }
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        // ---- List table ------------------------------------------------------------------

        /// <summary>List row 1: *code its result, and on 0 *text a new str with .NET's
        /// reading of the item (see <see cref="Reading"/>).</summary>
        [UnmanagedCallersOnly]
        public static void ListGetItem(IntPtr list, int index, int* code, IntPtr* text)
        {
            try
            {
                *text = IntPtr.Zero;
                VariantArg value;
                *code = PyRows.ListGetItem(list, index, &value);
                if (*code == 0) *text = PyApi.NewStr(Reading(value.Kind, value.Payload));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>
        /// List row 2 (set), 3 (add), 4 (insert), 5 (remove), 6 (contains) or 7 (index of)
        /// with an item handed in as a new reference: the Python object
        /// <paramref name="item"/> (this side takes a reference of its own first), or when
        /// that is null the managed long <paramref name="value"/> built by write row 5.
        /// *code the row's result.
        /// </summary>
        [UnmanagedCallersOnly]
        public static void ListOp(int row, IntPtr list, int index, IntPtr item, long value, int* code)
        {
            try
            {
                IntPtr newItem = NewItem(item, value);
                *code = row switch
                {
                    2 => PyRows.ListSetItem(list, index, newItem),
                    3 => PyRows.ListAdd(list, newItem),
                    4 => PyRows.ListInsert(list, index, newItem),
                    5 => PyRows.ListRemove(list, newItem),
                    6 => PyRows.ListContains(list, newItem),
                    7 => PyRows.ListIndexOf(list, newItem),
                    _ => Refuse(newItem, row),
                };
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>List row 9: a List&lt;object?&gt; of the longs 0 .. count-1 as a new
        /// `_IListWrapper` (a negative count hands over the null handle); null with the error.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr WrapList(int count)
        {
            try
            {
                IntPtr handle = count < 0 ? IntPtr.Zero
                    : Handles.Add(Enumerable.Range(0, count).Select(i => (object?)(long)i).ToList());
                return PyRows.WrapIList(handle);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        // ---- Sequence table --------------------------------------------------------------

        /// <summary>Sequence row 1: *code its result, and on 0 *text a new str with .NET's
        /// reading of the item; a Python-object payload is then released.</summary>
        [UnmanagedCallersOnly]
        public static void SeqGetItem(IntPtr sequence, int index, int* code, IntPtr* text)
        {
            try
            {
                *text = IntPtr.Zero;
                VariantArg value;
                *code = PyRows.SequenceGetItem(sequence, index, &value);
                if (*code != 0) return;
                try
                {
                    *text = PyApi.NewStr(Reading(value.Kind, value.Payload));
                }
                finally
                {
                    if (value.Kind != VariantValues.KindClass && value.Kind != VariantValues.KindStruct)
                        PyApi.DecRef(value.Payload);
                }
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>Sequence row 2 (contains) or 3 (index of), the item handed in as for
        /// <see cref="ListOp"/>; *code the row's result.</summary>
        [UnmanagedCallersOnly]
        public static void SeqOp(int row, IntPtr sequence, IntPtr item, long value, int* code)
        {
            try
            {
                IntPtr newItem = NewItem(item, value);
                *code = row switch
                {
                    2 => PyRows.SequenceContains(sequence, newItem),
                    3 => PyRows.SequenceIndexOf(sequence, newItem),
                    _ => Refuse(newItem, row),
                };
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        // ---- Whole collections -----------------------------------------------------------

        /// <summary>
        /// Reads every item of a Python object as the managed side does for a collection
        /// argument: <paramref name="how"/> 0 through the list rows (length row 1, item row
        /// 1), 1 through the sequence rows (length row 5, item row 1), 2 through an iterator
        /// (row 7, then the iterator row). *code 0 when all were read, else the failing
        /// row's code; then *text a new str with .NET's readings joined by " ; ".
        /// </summary>
        [UnmanagedCallersOnly]
        public static void ReadAll(int how, IntPtr obj, int* code, IntPtr* text)
        {
            try
            {
                *text = IntPtr.Zero;
                var readings = new List<string>();
                *code = how switch
                {
                    0 => ReadListItems(obj, readings),
                    1 => ReadSequenceItems(obj, readings),
                    2 => ReadIterable(obj, readings),
                    _ => throw new ArgumentOutOfRangeException(nameof(how), how, "Unknown way of reading."),
                };
                if (*code == 0) *text = PyApi.NewStr(string.Join(" ; ", readings));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        private static int ReadListItems(IntPtr list, List<string> readings)
        {
            int n = PyRows.ListLength(list);
            if (n < 0) return n;
            for (int i = 0; i < n; i++)
            {
                VariantArg value;
                int code = PyRows.ListGetItem(list, i, &value);
                if (code != 0) return code;
                readings.Add(Reading(value.Kind, value.Payload));
            }
            return 0;
        }

        private static int ReadSequenceItems(IntPtr sequence, List<string> readings)
        {
            int n = PyRows.SequenceLength(sequence);
            if (n < 0) return n;
            for (int i = 0; i < n; i++)
            {
                VariantArg value;
                int code = PyRows.SequenceGetItem(sequence, i, &value);
                if (code != 0) return code;
                try
                {
                    readings.Add(Reading(value.Kind, value.Payload));
                }
                finally
                {
                    if (value.Kind != VariantValues.KindClass && value.Kind != VariantValues.KindStruct)
                        PyApi.DecRef(value.Payload);
                }
            }
            return 0;
        }

        private static int ReadIterable(IntPtr obj, List<string> readings)
        {
            IntPtr iterator = PyRows.GetIterator(obj);
            if (iterator == IntPtr.Zero) return -1;
            try
            {
                int count = 0;
                int code = ReadIterator(iterator, readings, &count);
                return code == 1 ? 0 : code;
            }
            finally
            {
                PyApi.DecRef(iterator);
            }
        }

        // ---- Helpers ---------------------------------------------------------------------

        private static IntPtr NewItem(IntPtr item, long value)
        {
            if (item == IntPtr.Zero) return PyRows.Checked(PyRows.WriteInt64(value), "Building an int");
            PyApi.IncRef(item);
            return item;
        }

        private static int Refuse(IntPtr item, int row)
        {
            PyApi.DecRef(item);
            throw new ArgumentOutOfRangeException(nameof(row), row, "No such row.");
        }

        /// <summary>"kind|.NET type:value" of a variant record's value, read as the
        /// collection entry points read it.</summary>
        internal static string Reading(int kind, IntPtr payload) =>
            kind.ToString(Inv) + "|" + Describe(VariantValues.ToManaged(kind, payload));

        /// <summary>The managed value's type and invariant text: "null"; byte arrays in hex;
        /// doubles "R"; DateTime and DateTimeOffset "o" (with the DateTime's kind); TimeSpan
        /// "c"; lists and arrays their items in brackets; other objects ToString().</summary>
        internal static string Describe(object? value)
        {
            if (value is null) return "null";
            Type t = value.GetType();
            string name = t.IsGenericType ? t.Namespace + "." + t.Name : t.FullName ?? t.Name;
            string shown = value switch
            {
                byte[] bytes => Convert.ToHexString(bytes).ToLowerInvariant(),
                double d => d.ToString("R", Inv),
                DateTime dt => dt.ToString("o", Inv) + " " + dt.Kind,
                DateTimeOffset dto => dto.ToString("o", Inv),
                TimeSpan ts => ts.ToString("c", Inv),
                IFormattable f => f.ToString(null, Inv),
                string s => s,
                IList items => "[" + string.Join(", ", items.Cast<object?>().Select(Describe)) + "]",
                _ => value.ToString() ?? "",
            };
            return name + ":" + shown;
        }
    }
}
