using System;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftCellException (7, bound by name).</summary>
    public static unsafe class WrpCs_WeftCell_5303E4CA
    {
        private const string C = "WrpCs_WeftCell_5303E4CA";

        [UnmanagedCallersOnly]
        public static IntPtr call_000_ToString(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_ToString", J(h));
                return Obj(Self<WeftCellException>(h).ToString());
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        /// <summary>The code as its 32-bit value (any value the enumeration's type holds).</summary>
        [UnmanagedCallersOnly]
        public static int get_Code(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_Code", J(h));
                return (int)Self<WeftCellException>(h).Code;
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<WeftCellException>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<WeftCellException>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<WeftCellException>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<WeftCellException>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<WeftCellException>.IsAssignable(C, handle);
    }
}
