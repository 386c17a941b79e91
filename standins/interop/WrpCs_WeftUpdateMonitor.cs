using System;
using System.Collections;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftUpdateMonitor (6, bound by name).</summary>
    public static unsafe class WrpCs_WeftUpda_8FEA08F7
    {
        private const string C = "WrpCs_WeftUpda_8FEA08F7";

        /// <summary>The cells record: kind 0 a managed ArrayList (null for None). Python
        /// lists and sequences (kinds 2 and 3) are refused: this stand-in has no reader for
        /// their items.</summary>
        [UnmanagedCallersOnly]
        public static void call_000_AfterUpdate(IntPtr h, PyStringArg* op, PyStringArg* uid, VariantArg* cells)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_AfterUpdate", J(h), J(op), J(uid), J(cells));
                WeftUpdateMonitor monitor = Self<WeftUpdateMonitor>(h);
                if (cells == null) throw new ArgumentNullException(nameof(cells), "Null argument record.");
                if (cells->Kind != HandleKind.ClassHandle)
                    throw new NotSupportedException(
                        "Cells given as a Python list or sequence are not supported by this stand-in; pass None or a managed ArrayList.");
                monitor.AfterUpdate(Str(op), Str(uid), Borrow<ArrayList>(cells->Payload));
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<WeftUpdateMonitor>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<WeftUpdateMonitor>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<WeftUpdateMonitor>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<WeftUpdateMonitor>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<WeftUpdateMonitor>.IsAssignable(C, handle);
    }
}
