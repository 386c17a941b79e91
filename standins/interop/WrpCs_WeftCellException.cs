using System;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;
using CellGet = WrpNs_Orlask.WrpNs_SheetVellum.WrpGetters<Orlask.SheetVellum.WeftCellException>;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftCellException (7, bound by name).</summary>
    public static unsafe class WrpCs_WeftCell_5303E4CA
    {
        private const string C = "WrpCs_WeftCell_5303E4CA";

        [UnmanagedCallersOnly]
        public static IntPtr call_000_ToString(IntPtr h) => CellGet.Text(C, h, "call_000_ToString", x => x.ToString());

        /// <summary>The code as its 32-bit value (any value the enumeration's type holds).</summary>
        [UnmanagedCallersOnly]
        public static int get_Code(IntPtr h) => CellGet.Int(C, h, "get_Code", x => (int)x.Code);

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
