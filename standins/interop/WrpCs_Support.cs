using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Text;
using Orlask.Bindery.Core;
using Orlask.Bindery.Interop;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>
    /// Argument and result helpers shared by the wrapper classes of the spreadsheet library.
    /// Stream records of kind 2 become a <see cref="PyRawIoStream"/> over the borrowed Python
    /// file object; such an adapter is never disposed here, since disposing it would close
    /// the caller's file object.
    /// </summary>
    internal static unsafe class WrpArgs
    {
        public static string? Str(PyStringArg* arg) => PyApi.Decode(arg);

        public static Stream? Stream(VariantArg* arg) => PyRawIoStream.FromRecord(arg);

        public static T Self<T>(IntPtr handle) where T : class => Handles.Get<T>(handle);

        /// <summary>The object behind a borrowed handle taken as T; null for the null handle.</summary>
        public static T? Borrow<T>(IntPtr handle) where T : class => As<T>(Handles.GetOrNull(handle));

        /// <summary>The object taken as T; null for null.</summary>
        public static T? As<T>(object? obj) where T : class
        {
            if (obj is null) return null;
            return obj as T ?? throw new InvalidCastException(
                $"A {obj.GetType().FullName} cannot be used as a {typeof(T).FullName}.");
        }

        /// <summary>A new Python str, or a new reference to None for null.</summary>
        public static IntPtr Obj(string? s) => s is null ? PyApi.None() : PyApi.NewStr(s);

        /// <summary>A new Python bytearray, or a new reference to None for null.</summary>
        public static IntPtr Obj(byte[]? b) => b is null ? PyApi.None() : PyApi.NewBytes(b);

        public static byte Bool(bool b) => b ? FaultSwitches.TrueByte : (byte)0;

        /// <summary>A new bytearray (None for null) as the result, with a new reference to a
        /// str (None for null) written to *textOut (not null); neither is left behind when
        /// either fails.</summary>
        public static IntPtr BytesAndText(byte[]? data, string? text, IntPtr* textOut)
        {
            IntPtr result = Obj(data);
            try
            {
                *textOut = Obj(text);
                return result;
            }
            catch
            {
                PyApi.DecRef(result);
                throw;
            }
        }

        /// <summary>Fills every field of an object out-record: kind 0, a new handle (null for
        /// null) and the object's managed type id.</summary>
        public static void Put(PyCollectionArg* result, object? obj)
        {
            if (result == null) throw new ArgumentNullException(nameof(result), "Null result record.");
            result->Kind = HandleKind.ClassHandle;
            result->Payload = IntPtr.Zero;
            result->TypeId = 0;
            if (obj is null) return;
            result->TypeId = TypeIds.OfObject(obj);
            result->Payload = Handles.Add(obj);
        }

        /// <summary>Reports a managed failure (the exception inside a reflection call).</summary>
        public static void Report(Exception e)
        {
            if (e is TargetInvocationException t && t.InnerException != null) e = t.InnerException;
            PyApi.Report(e);
        }

        // ---- journal ------------------------------------------------------------------------

        /// <summary>Appends "Class.entry arg ..." to the managed journal when it is on. Texts
        /// show their storage width: s1:"a.csv"; a null string is "null".</summary>
        public static void Log(string cls, string entry, params string[] args)
        {
            if (!Journal.Enabled) return;
            Journal.Call(LineOf(cls, entry, args));
        }

        public static string J(PyStringArg* arg) => Journal.Enabled ? TextOf(arg) : "";

        public static string J(VariantArg* arg)
        {
            if (!Journal.Enabled) return "";
            if (arg == null) return "nullrecord";
            return arg->Kind == HandleKind.PythonObject ? "k2:py"
                : "k" + arg->Kind.ToString(CultureInfo.InvariantCulture) + ":" + arg->Payload.ToInt64().ToString(CultureInfo.InvariantCulture);
        }

        public static string J(IntPtr handle) => Journal.Enabled ? TextOf(handle) : "";

        public static string J(int value) => Journal.Enabled ? TextOf(value) : "";

        // The texts themselves, also used by the call lines of the in-process call log.

        /// <summary>"Class.entry arg ...".</summary>
        public static string LineOf(string cls, string entry, string[] args)
        {
            var sb = new StringBuilder(cls).Append('.').Append(entry);
            foreach (string a in args) sb.Append(' ').Append(a);
            return sb.ToString();
        }

        /// <summary>s&lt;width&gt;:"text"; "null" for a null string, "nullrecord" for no record.</summary>
        public static string TextOf(PyStringArg* arg)
        {
            if (arg == null) return "nullrecord";
            string? s = PyApi.Decode(arg);
            return s is null ? "null" : "s" + arg->Width.ToString(CultureInfo.InvariantCulture) + ":" + Quote(s);
        }

        public static string TextOf(IntPtr handle) => "h" + handle.ToInt64().ToString(CultureInfo.InvariantCulture);

        public static string TextOf(int value) => value.ToString(CultureInfo.InvariantCulture);

        /// <summary>A JSON string literal in ASCII: quote and backslash escaped, everything
        /// outside printable ASCII as \uXXXX (UTF-16 units, lone surrogates included).</summary>
        private static string Quote(string s)
        {
            var sb = new StringBuilder(s.Length + 2).Append('"');
            foreach (char c in s)
            {
                if (c == '"' || c == '\\') sb.Append('\\').Append(c);
                else if (c < 0x20 || c > 0x7E) sb.Append("\\u").Append(((int)c).ToString("X4", CultureInfo.InvariantCulture));
                else sb.Append(c);
            }
            return sb.Append('"').ToString();
        }
    }

    /// <summary>
    /// The cast and type-query entry points of a wrapper class whose managed type is T:
    /// TypeOf gives typeof(T); CastTo is "(T)x" (1 for an object that is a T or for null,
    /// 2 through a user-defined conversion operator, 0 when neither applies); CastAs and
    /// ReInterpretObj are "x as T" (1 with a new handle of the same object, else 0 with no
    /// handle); IsAssignable is "x is T". Failures are reported and give -1 (casts) or 0.
    /// </summary>
    internal static unsafe class WrpCasts<T> where T : class
    {
        public static int TypeOf(string cls, IntPtr* typeOut)
        {
            try
            {
                if (Journal.Enabled) WrpArgs.Log(cls, "btp_TypeOf");
                if (typeOut == null) throw new ArgumentNullException(nameof(typeOut));
                *typeOut = Handles.Add(typeof(T));
                return 1;
            }
            catch (Exception e)
            {
                WrpArgs.Report(e);
                return 0;
            }
        }

        public static int CastTo(string cls, VariantArg* value, IntPtr* result)
        {
            try
            {
                if (Journal.Enabled) WrpArgs.Log(cls, "btp_CastTo", WrpArgs.J(value));
                if (value == null) throw new ArgumentNullException(nameof(value), "Null argument record.");
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = IntPtr.Zero;
                object? obj = Handles.OfRecord(value);
                if (obj is null) return 1;
                if (obj is T)
                {
                    *result = Handles.Add(obj);
                    return 1;
                }
                MethodInfo? op = Conversion(obj.GetType());
                if (op is null) return 0;
                *result = Handles.Add(op.Invoke(null, new[] { obj }));
                return 2;
            }
            catch (Exception e)
            {
                WrpArgs.Report(e);
                return -1;
            }
        }

        public static int CastAs(string cls, IntPtr handle, IntPtr* result) => As(cls, "btp_CastAs", handle, result, -1);

        public static int ReInterpretObj(string cls, IntPtr handle, IntPtr* result) => As(cls, "btp_ReInterpretObj", handle, result, 0);

        private static int As(string cls, string entry, IntPtr handle, IntPtr* result, int failure)
        {
            try
            {
                if (Journal.Enabled) WrpArgs.Log(cls, entry, WrpArgs.J(handle));
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = IntPtr.Zero;
                object obj = Handles.Get(handle);
                if (!(obj is T)) return 0;
                *result = Handles.Add(obj);
                return 1;
            }
            catch (Exception e)
            {
                WrpArgs.Report(e);
                return failure;
            }
        }

        public static int IsAssignable(string cls, IntPtr handle)
        {
            try
            {
                if (Journal.Enabled) WrpArgs.Log(cls, "btp_IsAssignable", WrpArgs.J(handle));
                return Handles.Get(handle) is T ? 1 : 0;
            }
            catch (Exception e)
            {
                WrpArgs.Report(e);
                return 0;
            }
        }

        /// <summary>A public static op_Implicit/op_Explicit from the object's type (or a base
        /// of it) to T, declared on T or on the object's type.</summary>
        private static MethodInfo? Conversion(Type from)
        {
            var candidates = new List<MethodInfo>();
            candidates.AddRange(typeof(T).GetMethods(BindingFlags.Public | BindingFlags.Static));
            candidates.AddRange(from.GetMethods(BindingFlags.Public | BindingFlags.Static | BindingFlags.FlattenHierarchy));
            foreach (MethodInfo m in candidates)
            {
                if (m.Name != "op_Implicit" && m.Name != "op_Explicit") continue;
                ParameterInfo[] ps = m.GetParameters();
                if (ps.Length == 1 && ps[0].ParameterType.IsAssignableFrom(from) && typeof(T).IsAssignableFrom(m.ReturnType))
                    return m;
            }
            return null;
        }
    }
}
