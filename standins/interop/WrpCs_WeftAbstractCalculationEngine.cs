using System;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftAbstractCalculationEngine (6, bound by name).</summary>
    public static unsafe class WrpCs_WeftAbst_FD83B00D
    {
        private const string C = "WrpCs_WeftAbst_FD83B00D";

        /// <summary>Calculates the data behind a borrowed handle (null passes null on).</summary>
        [UnmanagedCallersOnly]
        public static void call_000_Calculate(IntPtr h, IntPtr data)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_Calculate", J(h), J(data));
                Self<WeftAbstractCalculationEngine>(h).Calculate(Borrow<WeftCalculationData>(data)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<WeftAbstractCalculationEngine>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<WeftAbstractCalculationEngine>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<WeftAbstractCalculationEngine>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<WeftAbstractCalculationEngine>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<WeftAbstractCalculationEngine>.IsAssignable(C, handle);
    }
}
