using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;
using Orlask.Bindery.Generic;
using Orlask.SheetVellum;
using WrpNs_Orlask.WrpNs_SheetVellum;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the generic string arrays, Config and VellumOptions: a factory of
    /// managed string arrays, what .NET now holds as Config's font folders, and the two
    /// generic callback rows driven from .NET. Not part of the module's contract.
    /// </summary>
    public static unsafe class GenericProbes
    {
        /// <summary>n >= 0: a new string[] of n nulls; -1: { "x", "y", "z" }; -2: a
        /// List&lt;string&gt; { "x" } (a class the string array does not accept).</summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeStringArray(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    -1 => new[] { "x", "y", "z" },
                    -2 => new List<string> { "x" },
                    _ => new string?[kind],
                };
                return Handles.Add(obj);
            }
            catch (Exception e) { PyApi.Report(e); return IntPtr.Zero; }
        }

        /// <summary>A new str: the folders .NET holds for Config and the recursion flag,
        /// e.g. ["a", null] 1.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr ConfigFontFolders()
        {
            try
            {
                var folders = new List<string?>(Config.FontFolders).ToArray();
                return PyApi.NewStr(StringArrays.Text(folders) + (Config.FontFoldersRecursive ? " 1" : " 0"));
            }
            catch (Exception e) { PyApi.Report(e); return IntPtr.Zero; }
        }

        /// <summary>Whether two handles stand for the very same .NET object.</summary>
        [UnmanagedCallersOnly]
        public static int SameObject(IntPtr a, IntPtr b)
        {
            try { return ReferenceEquals(Handles.Get(a), Handles.Get(b)) ? 1 : 0; }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        /// <summary>The list row on (list, index): its code; on 0 a new str (or None) in *text.</summary>
        [UnmanagedCallersOnly]
        public static int ListRow(IntPtr list, int index, IntPtr* text)
        {
            *text = IntPtr.Zero;
            var row = (delegate* unmanaged<IntPtr, int, PyStringArg*, int>)PyApi.GenericRow(0);
            PyStringArg record;
            int rc = row(list, index, &record);
            if (rc == 0) *text = WrpArgs.Obj(PyApi.Decode(&record));
            return rc;
        }

        /// <summary>The sequence row: its code; on 0 the item is released once copied and
        /// a new str (or None) is put in *text.</summary>
        [UnmanagedCallersOnly]
        public static int SequenceRow(IntPtr seq, int index, IntPtr* text)
        {
            *text = IntPtr.Zero;
            var row = (delegate* unmanaged<IntPtr, int, IntPtr*, PyStringArg*, int>)PyApi.GenericRow(1);
            PyStringArg record;
            IntPtr item = new IntPtr(1);
            int rc = row(seq, index, &item, &record);
            if (rc != 0)
                return item == IntPtr.Zero ? rc : -100;  // a failing row hands out nothing
            string? s = PyApi.Decode(&record);
            PyApi.DecRef(item);
            *text = WrpArgs.Obj(s);
            return rc;
        }

        /// <summary>How .NET reads a list item: copied from the record at once, before any
        /// further callback; here the next callback replaces the item in the list (which
        /// frees it), and the copy is what comes back.</summary>
        [UnmanagedCallersOnly]
        public static int ListRowThenReplace(IntPtr list, int index, IntPtr* text)
        {
            *text = IntPtr.Zero;
            var row = (delegate* unmanaged<IntPtr, int, PyStringArg*, int>)PyApi.GenericRow(0);
            PyStringArg record;
            int rc = row(list, index, &record);
            if (rc != 0) return rc;
            string? copy = PyApi.Decode(&record);
            rc = PyRows.ListSetItem(list, index, PyApi.NewStr("replaced"));
            if (rc != 0) return rc;
            *text = WrpArgs.Obj(copy);
            return 0;
        }
    }
}
