using System;
using System.Collections;
using Orlask.Bindery.Core;
using Orlask.Bindery.Interop;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Cell values of the calculation hooks as Python values: lists (and the rows
    /// of an area) as new Python lists, byte arrays as bytearrays, error values as their code
    /// (a str), everything else as the value rows make it (other objects through write row 1,
    /// typed by the registry).</summary>
    internal static unsafe class HookValues
    {
        public static IntPtr ToPython(object? value)
        {
            switch (value)
            {
                case byte[] b:
                    return PyApi.NewBytes(b);
                case IList list:
                    return List(list);
                case Orlask.SheetVellum.CellError error:
                    // An error value reaches Python as its code, a str.
                    return PyApi.NewStr(error.Code);
                default:
                    return PyValues.FromManaged(value);
            }
        }

        private static IntPtr List(IList items)
        {
            IntPtr list = IntPtr.Zero;
            IntPtr* slots = PyRows.NewFastList(items.Count, &list);
            if (list == IntPtr.Zero) throw new PyErrorPendingException("Creating a list");
            int filled = 0;
            try
            {
                for (; filled < items.Count; filled++) PyRows.SetFastItem(slots, filled, ToPython(items[filled]));
                return list;
            }
            catch
            {
                // Every slot must hold an object before the list can be released.
                for (int i = filled; i < items.Count; i++) PyRows.SetFastItem(slots, i, PyApi.None());
                PyApi.DecRef(list);
                throw;
            }
        }    }
}
