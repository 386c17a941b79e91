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
                return Target(value) is T ? 1 : 0;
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
                object? obj = Target(value);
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
                *result = Target(value) is T t ? Handles.Add(t) : IntPtr.Zero;
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        private static object? Target(VariantArg* value)
        {
            if (value == null) throw new ArgumentNullException(nameof(value), "Null argument record.");
            if (value->Kind != HandleKind.ClassHandle && value->Kind != HandleKind.StructHandle)
                throw new ArgumentException($"Record kind {value->Kind} is not a managed handle.");
            return Handles.GetOrNull(value->Payload);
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
    /// Managed values handed back to Python as Python objects: through the module's write
    /// callback rows when they are registered, otherwise (rows the module does not serve
    /// yet) through the interpreter's own constructors. Strings use the str builder, null
    /// gives None, and any other object becomes a wrapper through write row 1 (which frees
    /// the handle and raises TypeError "unknown wrapper type" for an unregistered type).
    /// Every failure throws <see cref="PyErrorPendingException"/> with the error pending.
    /// </summary>
    public static unsafe class PyValues
    {
        // Write table (static table 1), 0-based rows.
        private const int RowTpo = 0, RowBool = 1, RowLongLong = 4, RowULongLong = 5, RowDouble = 6;

        public static IntPtr FromManaged(object? value)
        {
            switch (value)
            {
                case null: return PyApi.None();
                case string s: return PyApi.NewStr(s);
                case char c: return PyApi.NewStr(c.ToString());
                case bool b: return Checked(WriteBool(b));
                case sbyte or byte or short or ushort or int or uint or long:
                    return Checked(WriteLongLong(Convert.ToInt64(value)));
                case ulong u: return Checked(WriteULongLong(u));
                case float or double: return Checked(WriteDouble(Convert.ToDouble(value)));
                default:
                {
                    var row = (delegate* unmanaged<IntPtr, long, IntPtr>)Row(RowTpo);
                    if (row == null) throw new InvalidOperationException("The object write row is not registered.");
                    long typeId = TypeIds.OfObject(value);
                    return Checked(row(Handles.Add(value), typeId));
                }
            }
        }

        private static IntPtr Checked(IntPtr obj) =>
            obj != IntPtr.Zero ? obj : throw new PyErrorPendingException("Building a Python value");

        private static IntPtr WriteBool(bool b)
        {
            var row = (delegate* unmanaged<byte, IntPtr>)Row(RowBool);
            return row != null ? row(b ? (byte)1 : (byte)0) : Interpreter.BoolFromLong(b ? 1 : 0);
        }

        private static IntPtr WriteLongLong(long v)
        {
            var row = (delegate* unmanaged<long, IntPtr>)Row(RowLongLong);
            return row != null ? row(v) : Interpreter.LongFromLongLong(v);
        }

        private static IntPtr WriteULongLong(ulong v)
        {
            var row = (delegate* unmanaged<ulong, IntPtr>)Row(RowULongLong);
            return row != null ? row(v) : Interpreter.LongFromUnsignedLongLong(v);
        }

        private static IntPtr WriteDouble(double v)
        {
            var row = (delegate* unmanaged<double, IntPtr>)Row(RowDouble);
            return row != null ? row(v) : Interpreter.FloatFromDouble(v);
        }

        private static IntPtr Row(int row) => (IntPtr)PyApi.StaticRow(1, row);

        /// <summary>The interpreter's value constructors, found in the running process.</summary>
        private static class Interpreter
        {
            private static readonly IntPtr Process = NativeLibrary.GetMainProgramHandle();

            public static readonly delegate* unmanaged<long, IntPtr> BoolFromLong =
                (delegate* unmanaged<long, IntPtr>)Export("PyBool_FromLong");
            public static readonly delegate* unmanaged<long, IntPtr> LongFromLongLong =
                (delegate* unmanaged<long, IntPtr>)Export("PyLong_FromLongLong");
            public static readonly delegate* unmanaged<ulong, IntPtr> LongFromUnsignedLongLong =
                (delegate* unmanaged<ulong, IntPtr>)Export("PyLong_FromUnsignedLongLong");
            public static readonly delegate* unmanaged<double, IntPtr> FloatFromDouble =
                (delegate* unmanaged<double, IntPtr>)Export("PyFloat_FromDouble");

            private static IntPtr Export(string name) => NativeLibrary.GetExport(Process, name);
        }
    }
}
