using System;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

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
        public static IntPtr get_CalculatedValue(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_CalculatedValue", J(h));
                return HookValues.ToPython(D(h).CalculatedValue);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void set_CalculatedValue(IntPtr h, VariantArg* value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_CalculatedValue", J(h), JV(value));
                WeftCalculationData data = D(h);
                data.CalculatedValue = HookValues.FromRecord(value);
            }
            catch (Exception e) { Report(e); }
        }

        /// <summary>A variant record in the journal: its kind, and the handle for kinds 0-2.</summary>
        private static string JV(VariantArg* value) =>
            value == null || value->Kind > 2 ? "v" + (value == null ? "null" : value->Kind.ToString()) : J(value);

        [UnmanagedCallersOnly]
        public static int get_Row(IntPtr h) => Int(h, "get_Row", d => d.Row);

        [UnmanagedCallersOnly]
        public static int get_Column(IntPtr h) => Int(h, "get_Column", d => d.Column);

        [UnmanagedCallersOnly]
        public static IntPtr get_StringValue(IntPtr h) => Text(h, "get_StringValue", d => d.StringValue);

        [UnmanagedCallersOnly]
        public static IntPtr get_Value(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_Value", J(h));
                return HookValues.ToPython(D(h).Value);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr get_Formula(IntPtr h) => Text(h, "get_Formula", d => d.Formula);

        [UnmanagedCallersOnly]
        public static IntPtr get_SheetName(IntPtr h) => Text(h, "get_SheetName", d => d.SheetName);

        [UnmanagedCallersOnly]
        public static IntPtr get_FunctionName(IntPtr h) => Text(h, "get_FunctionName", d => d.FunctionName);

        [UnmanagedCallersOnly]
        public static int get_ParamCount(IntPtr h) => Int(h, "get_ParamCount", d => d.ParamCount);

        private static int Int(IntPtr h, string entry, Func<WeftCalculationData, int> get)
        {
            try
            {
                if (Journal.Enabled) Log(C, entry, J(h));
                return get(D(h));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        private static IntPtr Text(IntPtr h, string entry, Func<WeftCalculationData, string?> get)
        {
            try
            {
                if (Journal.Enabled) Log(C, entry, J(h));
                return Obj(get(D(h)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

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
        public static IntPtr call_000_GetValues(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetValues", J(h));
                return HookValues.ToPython(A(h).GetValues());
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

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
        public static byte get_IsExternalLink(IntPtr h) => Flag(h, "get_IsExternalLink", a => a.IsExternalLink);

        [UnmanagedCallersOnly]
        public static IntPtr get_ExternalFileName(IntPtr h) => Text(h, "get_ExternalFileName", a => a.ExternalFileName);

        [UnmanagedCallersOnly]
        public static IntPtr get_SheetName(IntPtr h) => Text(h, "get_SheetName", a => a.SheetName);

        [UnmanagedCallersOnly]
        public static byte get_IsArea(IntPtr h) => Flag(h, "get_IsArea", a => a.IsArea);

        [UnmanagedCallersOnly]
        public static int get_EndColumn(IntPtr h) => Int(h, "get_EndColumn", a => a.EndColumn);

        [UnmanagedCallersOnly]
        public static int get_StartColumn(IntPtr h) => Int(h, "get_StartColumn", a => a.StartColumn);

        [UnmanagedCallersOnly]
        public static int get_EndRow(IntPtr h) => Int(h, "get_EndRow", a => a.EndRow);

        [UnmanagedCallersOnly]
        public static int get_StartRow(IntPtr h) => Int(h, "get_StartRow", a => a.StartRow);

        private static int Int(IntPtr h, string entry, Func<WeftReferredArea, int> get)
        {
            try
            {
                if (Journal.Enabled) Log(C, entry, J(h));
                return get(A(h));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        private static byte Flag(IntPtr h, string entry, Func<WeftReferredArea, bool> get)
        {
            try
            {
                if (Journal.Enabled) Log(C, entry, J(h));
                return Bool(get(A(h)));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        private static IntPtr Text(IntPtr h, string entry, Func<WeftReferredArea, string?> get)
        {
            try
            {
                if (Journal.Enabled) Log(C, entry, J(h));
                return Obj(get(A(h)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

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
}
