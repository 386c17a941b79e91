using System;
using System.Collections;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Interface entry points "btp_IsAssignable", "btp_TypeOf", "btp_CastTo" and
    /// "btp_CastAs" for one managed interface, shared by the SiApi* classes of the
    /// runtime's interface wrappers. Records carry kind 0 (class) or 1 (struct) and a
    /// handle; a null handle stands for None.
    /// </summary>
    internal static unsafe class InterfaceBuiltins<T> where T : class
    {
        /// <summary>1 when the record's object implements T, 0 when not (None included);
        /// 0 with a reported error on failure.</summary>
        public static int IsAssignable(string cls, VariantArg* value)
        {
            try
            {
                Journal.Call(cls + ".btp_IsAssignable");
                return Handles.OfRecord(value) is T ? 1 : 0;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>1 and a new handle of typeof(T); 0 with a reported error.</summary>
        public static int TypeOf(string cls, IntPtr* type)
        {
            try
            {
                Journal.Call(cls + ".btp_TypeOf");
                if (type == null) throw new ArgumentNullException(nameof(type));
                *type = Handles.Add(typeof(T));
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>A cast "(T)x": 1 and a new handle of the same object (null for None);
        /// 0 when the object does not implement T; -1 with a reported error.</summary>
        public static int CastTo(string cls, VariantArg* value, IntPtr* result)
        {
            try
            {
                Journal.Call(cls + ".btp_CastTo");
                if (result == null) throw new ArgumentNullException(nameof(result));
                object? obj = Handles.OfRecord(value);
                if (obj is null)
                {
                    *result = IntPtr.Zero;
                    return 1;
                }
                if (!(obj is T)) return 0;
                *result = Handles.Add(obj);
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>A cast "x as T": always 1, with a new handle of the same object or null
        /// when it does not implement T; -1 with a reported error.</summary>
        public static int CastAs(string cls, VariantArg* value, IntPtr* result)
        {
            try
            {
                Journal.Call(cls + ".btp_CastAs");
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = Handles.OfRecord(value) is T t ? Handles.Add(t) : IntPtr.Zero;
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }
    }

    /// <summary>Entry points of the runtime's `_IDisposableWrapper`.</summary>
    public static unsafe class SiApiDisposable
    {
        private const string Cls = "SiApiDisposable";

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(VariantArg* value) => InterfaceBuiltins<IDisposable>.IsAssignable(Cls, value);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => InterfaceBuiltins<IDisposable>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IDisposable>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IDisposable>.CastAs(Cls, value, result);
    }

    /// <summary>Entry points of the runtime's `_IterWrapper` (a managed IEnumerator).</summary>
    public static unsafe class SiApiEnumerator
    {
        private const string Cls = "SiApiEnumerator";

        /// <summary>
        /// IEnumerator.MoveNext: 0 with a new reference to the Python value of Current in
        /// <paramref name="item"/>; 1 at the end; -1 on failure, reported (or, when a
        /// callback failed, with its Python exception already pending).
        /// </summary>
        [UnmanagedCallersOnly]
        public static int MoveNext(IntPtr handle, IntPtr* item)
        {
            try
            {
                Journal.Call(Cls + ".MoveNext");
                if (item == null) throw new ArgumentNullException(nameof(item));
                var enumerator = Handles.Get<IEnumerator>(handle);
                if (!enumerator.MoveNext()) return 1;
                *item = PyValues.FromManaged(enumerator.Current);
                return 0;
            }
            catch (ProbeSilentFailure e)
            {
                return e.Status;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(VariantArg* value) => InterfaceBuiltins<IEnumerator>.IsAssignable(Cls, value);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => InterfaceBuiltins<IEnumerator>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IEnumerator>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IEnumerator>.CastAs(Cls, value, result);
    }

    /// <summary>Entry points of the runtime's `_IterableWrapper` (a managed IEnumerable), whose
    /// "GetEnumerator" also serves the iteration of every collection wrapper.</summary>
    public static unsafe class SiApiEnumerable
    {
        private const string Cls = "SiApiEnumerable";

        /// <summary>
        /// IEnumerable.GetEnumerator: 0 with a new handle of the enumerator (null when the
        /// object gave none) and its managed type id; -1 with a reported error.
        /// </summary>
        [UnmanagedCallersOnly]
        public static int GetEnumerator(IntPtr handle, PyObjectOutArg* result)
        {
            try
            {
                Journal.Call(Cls + ".GetEnumerator");
                if (result == null) throw new ArgumentNullException(nameof(result));
                IEnumerator? enumerator = Handles.Get<IEnumerable>(handle).GetEnumerator();
                result->TypeId = TypeIds.OfObject(enumerator);
                result->Handle = Handles.Add(enumerator);
                return 0;
            }
            catch (ProbeSilentFailure e)
            {
                return e.Status;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>Bound by the runtime but never called: answers -1 with a reported
        /// NotSupportedException.</summary>
        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyIterable(IntPtr arg)
        {
            Journal.Call(Cls + ".CreateInstanceFromPyIterable");
            PyApi.Report(new NotSupportedException("CreateInstanceFromPyIterable is not used by the runtime."));
            return -1;
        }

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(VariantArg* value) => InterfaceBuiltins<IEnumerable>.IsAssignable(Cls, value);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => InterfaceBuiltins<IEnumerable>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IEnumerable>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => InterfaceBuiltins<IEnumerable>.CastAs(Cls, value, result);
    }

    /// <summary>
    /// Thrown by test probes to make an entry point return <see cref="Status"/> without
    /// reporting anything: a managed side that breaks its contract by failing silently.
    /// </summary>
    public sealed class ProbeSilentFailure : Exception
    {
        public int Status { get; }
        public ProbeSilentFailure(int status) : base("silent probe failure") { Status = status; }
    }

    /// <summary>
    /// Managed values handed back to Python as Python objects, built only through the
    /// module's callbacks: null gives None, strings the str builder, and the value types the
    /// write rows of their native form (bool, the integer widths, float and double, decimal,
    /// DateTime, DateTimeOffset, TimeSpan, Guid, char); any other object becomes a wrapper
    /// through write row 1 (which frees the handle and raises TypeError "unknown wrapper
    /// type" for an unregistered type). Every failure throws
    /// <see cref="PyErrorPendingException"/> with the error pending.
    /// </summary>
    public static unsafe class PyValues
    {
        private const long TicksMask = 0x3FFFFFFFFFFFFFFF;

        public static IntPtr FromManaged(object? value)
        {
            switch (value)
            {
                case null: return PyApi.None();
                case string s: return PyApi.NewStr(s);
                case char c: return Checked(PyRows.WriteChar(c));
                case bool b: return Checked(PyRows.WriteBool(b ? (byte)1 : (byte)0));
                case sbyte or short or int: return Checked(PyRows.WriteInt32(Convert.ToInt32(value)));
                case byte or ushort or uint: return Checked(PyRows.WriteUInt32(Convert.ToUInt32(value)));
                case long l: return Checked(PyRows.WriteInt64(l));
                case ulong u: return Checked(PyRows.WriteUInt64(u));
                case float or double: return Checked(PyRows.WriteDouble(Convert.ToDouble(value)));
                case decimal m:
                {
                    int* words = stackalloc int[4];
                    decimal.GetBits(m, new Span<int>(words, 4));
                    return Checked(PyRows.WriteDecimal((uint*)words));
                }
                case DateTime dt:
                {
                    long* words = stackalloc long[2];
                    DateTimeWords(dt, words);
                    return Checked(PyRows.WriteDateTime(words));
                }
                case DateTimeOffset dto:
                {
                    long* words = stackalloc long[2];
                    words[0] = dto.Ticks;
                    words[1] = dto.Offset.Ticks;
                    return Checked(PyRows.WriteDateTimeOffset(words));
                }
                case TimeSpan ts: return Checked(PyRows.WriteTimeSpan(ts.Ticks));
                case Guid g:
                {
                    byte* bytes = stackalloc byte[16];
                    g.TryWriteBytes(new Span<byte>(bytes, 16));
                    return Checked(PyRows.WriteGuid(bytes));
                }
                default:
                {
                    var row = PyRows.WriteObject;
                    long typeId = TypeIds.OfObject(value);
                    return Checked(row(Handles.Add(value), typeId));
                }
            }
        }

        /// <summary>The two words of a DateTime: ticks with the kind in bits 62-63 (0
        /// Unspecified, 1 Utc, 2 Local), and for a Local value its UTC offset.</summary>
        public static void DateTimeWords(DateTime dt, long* words)
        {
            long kind = dt.Kind switch { DateTimeKind.Utc => 1, DateTimeKind.Local => 2, _ => 0 };
            words[0] = dt.Ticks | (kind << 62);
            words[1] = dt.Kind == DateTimeKind.Local ? TimeZoneInfo.Local.GetUtcOffset(dt).Ticks : 0;
        }

        /// <summary>A DateTime from its word (the kind bits decide the kind).</summary>
        public static DateTime DateTimeOfWord(long word)
        {
            long kind = (word >> 62) & 3;
            return new DateTime(word & TicksMask,
                kind == 0 ? DateTimeKind.Unspecified : kind == 1 ? DateTimeKind.Utc : DateTimeKind.Local);
        }

        private static IntPtr Checked(IntPtr obj) => PyRows.Checked(obj, "Building a Python value");
    }
}
