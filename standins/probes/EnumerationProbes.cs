using System;
using System.Collections.Generic;
using System.Globalization;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;

namespace Orlask.Bindery.Interop
{
    using WrpNs_Orlask.WrpNs_SheetVellum;

    /// <summary>Test probes of the enumeration wrapper classes.</summary>
    public static unsafe class EnumerationProbes
    {
        /// <summary>Kinds of <see cref="MakeBoxed"/>.</summary>
        public const int LoadFormatXlsx = 0, BoxedInt = 1, ExceptionTypeIo = 2, Text = 3, LoadFormatComposite = 4;

        /// <summary>A new handle of a boxed value: WeftLoadFormat.Xlsx, the int 6,
        /// WeftExceptionType.IO, the string "text", or (WeftLoadFormat)7.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeBoxed(int kind)
        {
            try
            {
                object value = kind switch
                {
                    LoadFormatXlsx => WeftLoadFormat.Xlsx,
                    BoxedInt => 6,
                    ExceptionTypeIo => WeftExceptionType.IO,
                    Text => "text",
                    LoadFormatComposite => (WeftLoadFormat)7,
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown probe kind."),
                };
                return Handles.Add(value);
            }
            catch (Exception e) { PyApi.Report(e); return IntPtr.Zero; }
        }

        /// <summary>The enumeration entry-point calls since the last take, one per line, as a
        /// new Python str; the log is emptied. 1, or 0 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int TakeCalls(IntPtr* text)
        {
            try
            {
                if (text == null) throw new ArgumentNullException(nameof(text));
                *text = PyApi.NewStr(EnumerationCallLog.Take());
                return 1;
            }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }
    }
}
