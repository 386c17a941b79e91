using System;
using System.Collections;
using Orlask.Bindery.Core;
using Orlask.Bindery.Interop;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftUpdateMonitor (6, bound by name).</summary>
    public static unsafe class WrpCs_WeftUpda_8FEA08F7
    {
        private const string C = "WrpCs_WeftUpda_8FEA08F7";

        /// <summary>The cells record: kind 0 a managed ArrayList (null for None), kind 2 a
        /// Python list read through the list rows, kind 3 another Python sequence read
        /// through the sequence rows; the items are read during this call only.</summary>
        [UnmanagedCallersOnly]
        public static void call_000_AfterUpdate(IntPtr h, PyStringArg* op, PyStringArg* uid, VariantArg* cells)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_AfterUpdate", J(h), J(op), J(uid), J(cells));
                WeftUpdateMonitor monitor = Self<WeftUpdateMonitor>(h);
                monitor.AfterUpdate(Str(op), Str(uid), Cells(cells));
            }
            catch (Exception e) { Report(e); }
        }

        private static ArrayList? Cells(VariantArg* cells)
        {
            if (cells == null) throw new ArgumentNullException(nameof(cells), "Null argument record.");
            switch (cells->Kind)
            {
                case HandleKind.ClassHandle:
                    return Borrow<ArrayList>(cells->Payload);
                case HandleKind.PythonObject:
                    return new ArrayList((ICollection)VariantValues.ToManaged(VariantValues.KindList, cells->Payload)!);
                case HandleKind.PythonSequence:
                    return new ArrayList((ICollection)VariantValues.ToManaged(VariantValues.KindTuple, cells->Payload)!);
                default:
                    throw new ArgumentException($"Array-list record kind {cells->Kind} is not supported.");
            }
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
