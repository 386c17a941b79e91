using System;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftWorkbookSettings (26, bound by
    /// name): the constructor, ten read-write properties (booleans as one byte) and the casts.</summary>
    public static unsafe class WrpCs_WeftWork_8F0D21E6
    {
        private const string C = "WrpCs_WeftWork_8F0D21E6";

        private static WeftWorkbookSettings S(IntPtr h) => Self<WeftWorkbookSettings>(h);

        [UnmanagedCallersOnly]
        public static IntPtr ctor_000_WeftWorkbookSettings()
        {
            try
            {
                if (Journal.Enabled) Log(C, "ctor_000_WeftWorkbookSettings");
                return Handles.Add(new WeftWorkbookSettings());
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static int get_MaxIteration(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_MaxIteration", J(h));
                return S(h).MaxIteration;
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_MaxIteration(IntPtr h, int value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_MaxIteration", J(h), J(value));
                S(h).MaxIteration = value;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_Iteration(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_Iteration", J(h));
                return Bool(S(h).Iteration);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_Iteration(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_Iteration", J(h), J(value));
                S(h).Iteration = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_ForceFullCalculate(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_ForceFullCalculate", J(h));
                return Bool(S(h).ForceFullCalculate);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_ForceFullCalculate(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_ForceFullCalculate", J(h), J(value));
                S(h).ForceFullCalculate = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_CreateCalcChain(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_CreateCalcChain", J(h));
                return Bool(S(h).CreateCalcChain);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_CreateCalcChain(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_CreateCalcChain", J(h), J(value));
                S(h).CreateCalcChain = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_ReCalculateOnOpen(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_ReCalculateOnOpen", J(h));
                return Bool(S(h).ReCalculateOnOpen);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_ReCalculateOnOpen(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_ReCalculateOnOpen", J(h), J(value));
                S(h).ReCalculateOnOpen = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_PrecisionAsDisplayed(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_PrecisionAsDisplayed", J(h));
                return Bool(S(h).PrecisionAsDisplayed);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_PrecisionAsDisplayed(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_PrecisionAsDisplayed", J(h), J(value));
                S(h).PrecisionAsDisplayed = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_Date1904(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_Date1904", J(h));
                return Bool(S(h).Date1904);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_Date1904(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_Date1904", J(h), J(value));
                S(h).Date1904 = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_EnableMacros(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_EnableMacros", J(h));
                return Bool(S(h).EnableMacros);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_EnableMacros(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_EnableMacros", J(h), J(value));
                S(h).EnableMacros = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_CheckCustomNumberFormat(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_CheckCustomNumberFormat", J(h));
                return Bool(S(h).CheckCustomNumberFormat);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_CheckCustomNumberFormat(IntPtr h, byte value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_CheckCustomNumberFormat", J(h), J(value));
                S(h).CheckCustomNumberFormat = value != 0;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr get_Author(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_Author", J(h));
                return Obj(S(h).Author);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void set_Author(IntPtr h, PyStringArg* value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_Author", J(h), J(value));
                S(h).Author = Str(value);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<WeftWorkbookSettings>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<WeftWorkbookSettings>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<WeftWorkbookSettings>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<WeftWorkbookSettings>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<WeftWorkbookSettings>.IsAssignable(C, handle);
    }
}
