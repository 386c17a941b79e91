using System;
using Orlask.Bindery.Core;
using Orlask.Bindery.Interop;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;
using AreaGet = WrpNs_Orlask.WrpNs_SheetVellum.WrpGetters<Orlask.SheetVellum.WeftReferredArea>;
using DataGet = WrpNs_Orlask.WrpNs_SheetVellum.WrpGetters<Orlask.SheetVellum.WeftCalculationData>;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftCalculationData (17, bound by
    /// name). Values go to Python as HookValues makes them (a referred area through write
    /// row 1); the calculated value comes in as any variant record (kinds 0-16).</summary>
    public static unsafe class WrpCs_WeftCalc_5BB4A13D
    {
        private const string C = "WrpCs_WeftCalc_5BB4A13D";

        private static WeftCalculationData D(IntPtr h) => Self<WeftCalculationData>(h);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetParamValue(IntPtr h, int index)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetParamValue", J(h), J(index));
                return HookValues.ToPython(D(h).GetParamValue(index));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetParamText(IntPtr h, int index)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetParamText", J(h), J(index));
                return Obj(D(h).GetParamText(index));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr get_CalculatedValue(IntPtr h) => DataGet.Value(C, h, "get_CalculatedValue", d => d.CalculatedValue);

        [UnmanagedCallersOnly]
        public static void set_CalculatedValue(IntPtr h, VariantArg* value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_CalculatedValue", J(h), JV(value));
                WeftCalculationData data = D(h);
                data.CalculatedValue = VariantValues.ToManaged(value);
            }
            catch (Exception e) { Report(e); }
        }

        /// <summary>A variant record in the journal: its kind, and the handle for kinds 0-2.</summary>
        private static string JV(VariantArg* value) =>
            value == null || value->Kind > 2 ? "v" + (value == null ? "null" : value->Kind.ToString()) : J(value);

        [UnmanagedCallersOnly]
        public static int get_Row(IntPtr h) => DataGet.Int(C, h, "get_Row", d => d.Row);

        [UnmanagedCallersOnly]
        public static int get_Column(IntPtr h) => DataGet.Int(C, h, "get_Column", d => d.Column);

        [UnmanagedCallersOnly]
        public static IntPtr get_StringValue(IntPtr h) => DataGet.Text(C, h, "get_StringValue", d => d.StringValue);

        [UnmanagedCallersOnly]
        public static IntPtr get_Value(IntPtr h) => DataGet.Value(C, h, "get_Value", d => d.Value);

        [UnmanagedCallersOnly]
        public static IntPtr get_Formula(IntPtr h) => DataGet.Text(C, h, "get_Formula", d => d.Formula);

        [UnmanagedCallersOnly]
        public static IntPtr get_SheetName(IntPtr h) => DataGet.Text(C, h, "get_SheetName", d => d.SheetName);

        [UnmanagedCallersOnly]
        public static IntPtr get_FunctionName(IntPtr h) => DataGet.Text(C, h, "get_FunctionName", d => d.FunctionName);

        [UnmanagedCallersOnly]
        public static int get_ParamCount(IntPtr h) => DataGet.Int(C, h, "get_ParamCount", d => d.ParamCount);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<WeftCalculationData>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<WeftCalculationData>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<WeftCalculationData>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<WeftCalculationData>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<WeftCalculationData>.IsAssignable(C, handle);
    }

    /// <summary>Native entry points of Orlask.SheetVellum.WeftReferredArea (15, bound by name).</summary>
    public static unsafe class WrpCs_WeftRefe_58B61DBF
    {
        private const string C = "WrpCs_WeftRefe_58B61DBF";

        private static WeftReferredArea A(IntPtr h) => Self<WeftReferredArea>(h);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetValues(IntPtr h) => AreaGet.Value(C, h, "call_000_GetValues", a => a.GetValues());

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetValue(IntPtr h, int rowOffset, int colOffset)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetValue", J(h), J(rowOffset), J(colOffset));
                return HookValues.ToPython(A(h).GetValue(rowOffset, colOffset));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static byte get_IsExternalLink(IntPtr h) => AreaGet.Flag(C, h, "get_IsExternalLink", a => a.IsExternalLink);

        [UnmanagedCallersOnly]
        public static IntPtr get_ExternalFileName(IntPtr h) => AreaGet.Text(C, h, "get_ExternalFileName", a => a.ExternalFileName);

        [UnmanagedCallersOnly]
        public static IntPtr get_SheetName(IntPtr h) => AreaGet.Text(C, h, "get_SheetName", a => a.SheetName);

        [UnmanagedCallersOnly]
        public static byte get_IsArea(IntPtr h) => AreaGet.Flag(C, h, "get_IsArea", a => a.IsArea);

        [UnmanagedCallersOnly]
        public static int get_EndColumn(IntPtr h) => AreaGet.Int(C, h, "get_EndColumn", a => a.EndColumn);

        [UnmanagedCallersOnly]
        public static int get_StartColumn(IntPtr h) => AreaGet.Int(C, h, "get_StartColumn", a => a.StartColumn);

        [UnmanagedCallersOnly]
        public static int get_EndRow(IntPtr h) => AreaGet.Int(C, h, "get_EndRow", a => a.EndRow);

        [UnmanagedCallersOnly]
        public static int get_StartRow(IntPtr h) => AreaGet.Int(C, h, "get_StartRow", a => a.StartRow);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<WeftReferredArea>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<WeftReferredArea>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<WeftReferredArea>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<WeftReferredArea>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<WeftReferredArea>.IsAssignable(C, handle);
    }

    /// <summary>Getter entry points of a wrapper class whose managed type is T, over the object
    /// behind a handle: the journal line "cls.entry h…", the value as the native result, and
    /// failures reported (0 or a null result).</summary>
    internal static unsafe class WrpGetters<T> where T : class
    {
        public static int Int(string cls, IntPtr h, string entry, Func<T, int> get)
        {
            try
            {
                if (Journal.Enabled) Log(cls, entry, J(h));
                return get(Self<T>(h));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        public static byte Flag(string cls, IntPtr h, string entry, Func<T, bool> get)
        {
            try
            {
                if (Journal.Enabled) Log(cls, entry, J(h));
                return Bool(get(Self<T>(h)));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        /// <summary>A new str, or None for null.</summary>
        public static IntPtr Text(string cls, IntPtr h, string entry, Func<T, string?> get)
        {
            try
            {
                if (Journal.Enabled) Log(cls, entry, J(h));
                return Obj(get(Self<T>(h)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        /// <summary>Any value, as HookValues makes it.</summary>
        public static IntPtr Value(string cls, IntPtr h, string entry, Func<T, object?> get)
        {
            try
            {
                if (Journal.Enabled) Log(cls, entry, J(h));
                return HookValues.ToPython(get(Self<T>(h)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }
    }
}
