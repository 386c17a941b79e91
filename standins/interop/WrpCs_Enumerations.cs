using System;
using System.Collections.Generic;
using System.Globalization;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>
    /// The seven entry points of an enumeration wrapper class, over the real enum E. Values
    /// cross as int32 (never as handles) in CastTo, CastAs and ReInterpretObj; TypeOf,
    /// AsUniEnum and GetType hand out new handles (of typeof(E), of a boxed E, and of the
    /// boxed value's type) that the receiving converter owns.
    ///
    /// Casts: CastTo is "(E)x": 1 for a boxed E or a boxed int (the CLR unboxes an int as
    /// an enum of that underlying type), 0 for null and anything else. CastAs is "x as E?":
    /// 1 for a boxed E only. ReInterpretObj takes a boxed E or int and refuses anything else
    /// with an InvalidCastException. IsAssignable is "x is E". Failures are reported and give
    /// -1 (casts) or 0 (the others).
    /// </summary>
    internal static unsafe class WrpEnumEntries<E> where E : struct, Enum
    {
        /// <summary>Records a call in the journal and in the in-memory call log.</summary>
        public static void Log(string cls, string entry, string arg = "")
        {
            string line = arg.Length == 0 ? cls + "." + entry : cls + "." + entry + " " + arg;
            EnumerationCallLog.Add(line);
            if (arg.Length == 0) WrpArgs.Log(cls, entry);
            else WrpArgs.Log(cls, entry, arg);
        }

        private static string Show(int v) => v.ToString(CultureInfo.InvariantCulture);

        private static string Show(IntPtr h) => "h" + h.ToInt64().ToString(CultureInfo.InvariantCulture);

        private static string Show(VariantArg* r) =>
            r == null ? "nullrecord" : "k" + Show(r->Kind) + ":" + Show(r->Payload);

        private static int ValueOf(E e) => Convert.ToInt32(e, CultureInfo.InvariantCulture);

        public static int TypeOf(string cls, IntPtr* typeOut)
        {
            try
            {
                Log(cls, "btp_TypeOf");
                if (typeOut == null) throw new ArgumentNullException(nameof(typeOut));
                *typeOut = Handles.Add(typeof(E));
                return 1;
            }
            catch (Exception e) { WrpArgs.Report(e); return 0; }
        }

        public static int CastTo(string cls, VariantArg* value, int* result)
        {
            try
            {
                Log(cls, "btp_CastTo", Show(value));
                if (value == null) throw new ArgumentNullException(nameof(value), "Null argument record.");
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = 0;
                switch (Handles.OfRecord(value))
                {
                    case E e:
                        *result = ValueOf(e);
                        return 1;
                    case int i:
                        *result = i;
                        return 1;
                    default:
                        return 0;
                }
            }
            catch (Exception e) { WrpArgs.Report(e); return -1; }
        }

        public static int ReInterpretObj(string cls, IntPtr handle, int* result)
        {
            try
            {
                Log(cls, "btp_ReInterpretObj", Show(handle));
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = 0;
                object obj = Handles.Get(handle);
                switch (obj)
                {
                    case E e:
                        *result = ValueOf(e);
                        return 1;
                    case int i:
                        *result = i;
                        return 1;
                    default:
                        throw new InvalidCastException(
                            $"An object of type '{obj.GetType().FullName}' cannot be reinterpreted as '{typeof(E).FullName}'.");
                }
            }
            catch (Exception e) { WrpArgs.Report(e); return 0; }
        }

        public static int AsUniEnum(string cls, int value, IntPtr* result)
        {
            try
            {
                Log(cls, "btp_AsUniEnum", Show(value));
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = Handles.Add(Enum.ToObject(typeof(E), value));
                return 1;
            }
            catch (Exception e) { WrpArgs.Report(e); return 0; }
        }

        public static int CastAs(string cls, IntPtr handle, int* result)
        {
            try
            {
                Log(cls, "btp_CastAs", Show(handle));
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = 0;
                E? e = Handles.Get(handle) as E?;
                if (e is null) return 0;
                *result = ValueOf(e.Value);
                return 1;
            }
            catch (Exception e) { WrpArgs.Report(e); return -1; }
        }

        public static int IsAssignable(string cls, IntPtr handle)
        {
            try
            {
                Log(cls, "btp_IsAssignable", Show(handle));
                return Handles.Get(handle) is E ? 1 : 0;
            }
            catch (Exception e) { WrpArgs.Report(e); return 0; }
        }

        public static int GetType(string cls, int value, IntPtr* result)
        {
            try
            {
                Log(cls, "btp_GetType", Show(value));
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = Handles.Add(Enum.ToObject(typeof(E), value).GetType());
                return 1;
            }
            catch (Exception e) { WrpArgs.Report(e); return 0; }
        }
    }

    /// <summary>The calls of both enumeration wrapper classes, in order, for the tests.</summary>
    internal static class EnumerationCallLog
    {
        private static readonly object Gate = new object();
        private static readonly List<string> Lines = new List<string>();

        public static void Add(string line)
        {
            lock (Gate) Lines.Add(line);
        }

        public static string Take()
        {
            lock (Gate)
            {
                string text = string.Join("\n", Lines);
                Lines.Clear();
                return text;
            }
        }
    }

    /// <summary>Entry points of Orlask.SheetVellum.WeftExceptionType.</summary>
    public static unsafe class WrpCs_WeftExce_A575FC36
    {
        private const string C = "WrpCs_WeftExce_A575FC36";

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpEnumEntries<WeftExceptionType>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, int* result) => WrpEnumEntries<WeftExceptionType>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, int* result) => WrpEnumEntries<WeftExceptionType>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_AsUniEnum(int value, IntPtr* result) => WrpEnumEntries<WeftExceptionType>.AsUniEnum(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, int* result) => WrpEnumEntries<WeftExceptionType>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpEnumEntries<WeftExceptionType>.IsAssignable(C, handle);

        [UnmanagedCallersOnly]
        public static int btp_GetType(int value, IntPtr* result) => WrpEnumEntries<WeftExceptionType>.GetType(C, value, result);
    }

    /// <summary>Entry points of Orlask.SheetVellum.WeftLoadFormat.</summary>
    public static unsafe class WrpCs_WeftLoad_7FA9A67C
    {
        private const string C = "WrpCs_WeftLoad_7FA9A67C";

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpEnumEntries<WeftLoadFormat>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, int* result) => WrpEnumEntries<WeftLoadFormat>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, int* result) => WrpEnumEntries<WeftLoadFormat>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_AsUniEnum(int value, IntPtr* result) => WrpEnumEntries<WeftLoadFormat>.AsUniEnum(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, int* result) => WrpEnumEntries<WeftLoadFormat>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpEnumEntries<WeftLoadFormat>.IsAssignable(C, handle);

        [UnmanagedCallersOnly]
        public static int btp_GetType(int value, IntPtr* result) => WrpEnumEntries<WeftLoadFormat>.GetType(C, value, result);
    }
}
