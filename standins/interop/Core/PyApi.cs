using System;
using System.Text;

namespace Orlask.Bindery.Core
{
    /// <summary>
    /// Thrown where a native callback failed and left its Python exception pending: the
    /// entry point returns its failure value without reporting anything further.
    /// </summary>
    public sealed class PyErrorPendingException : Exception
    {
        public PyErrorPendingException(string what) : base(what + " failed with a Python exception pending") { }
    }

    /// <summary>
    /// The native callbacks registered by the module at start-up, and the helpers that use
    /// them. All of them may be called only on the thread of the entry point being served
    /// (the interpreter lock is held there), never from another thread or a finalizer.
    /// Registration may be repeated (a re-import does it again); the latest pointers win.
    /// </summary>
    public static unsafe class PyApi
    {
        /// <summary>Row counts of the nine static callback tables, in table order.</summary>
        public static readonly int[] StaticTableRows = { 11, 14, 4, 1, 1, 11, 11, 3, 13 };
        public const int GenericTableCount = 2;
        public const int GenericTableRows = 1;

        // Single callbacks.
        internal static delegate* unmanaged<IntPtr, IntPtr, void> OnClrException;
        internal static delegate* unmanaged<IntPtr*, PyStringArg*, int> CatchAndClear;
        internal static delegate* unmanaged<char*, int, IntPtr> U16Builder;
        internal static delegate* unmanaged<char*, int, IntPtr> StrBuilder;
        internal static delegate* unmanaged<char*, int, IntPtr> UnraisableStrBuilder;
        internal static delegate* unmanaged<void*, int, IntPtr> BytesBuilder;

        // Object API table: get_none, xinc_ref, xdec_ref.
        internal static delegate* unmanaged<IntPtr> GetNone;
        internal static delegate* unmanaged<IntPtr, void> XIncRef;
        internal static delegate* unmanaged<IntPtr, void> XDecRef;
        internal static IntPtr* ObjApiTable;

        // Table of the nine static tables and table of the generic tables (kept as given;
        // they are static data of the module, valid for the life of the process).
        internal static IntPtr** StaticTables;
        internal static IntPtr** GenericTables;

        /// <summary>Managed exceptions that could not be reported (no callback yet, or the
        /// report itself failed).</summary>
        public static int Unreported { get; private set; }

        internal static void SetObjApi(IntPtr* table)
        {
            ObjApiTable = table;
            if (table == null)
            {
                GetNone = null;
                XIncRef = null;
                XDecRef = null;
                return;
            }
            GetNone = (delegate* unmanaged<IntPtr>)table[0];
            XIncRef = (delegate* unmanaged<IntPtr, void>)table[1];
            XDecRef = (delegate* unmanaged<IntPtr, void>)table[2];
        }

        /// <summary>Row <paramref name="row"/> (0-based) of static table <paramref name="table"/>
        /// (0-based, in registration order: read, write, buffer, type-object, iterator,
        /// untyped collection, list, sequence, raw I/O).</summary>
        public static IntPtr StaticRow(int table, int row)
        {
            if (table < 0 || table >= StaticTableRows.Length)
                throw new ArgumentOutOfRangeException(nameof(table));
            if (row < 0 || row >= StaticTableRows[table])
                throw new ArgumentOutOfRangeException(nameof(row));
            if (StaticTables == null || StaticTables[table] == null)
                throw new InvalidOperationException("The static callback tables are not registered.");
            return StaticTables[table][row];
        }

        /// <summary>The single row of generic table <paramref name="table"/> (0 list, 1 sequence).</summary>
        public static IntPtr GenericRow(int table)
        {
            if (table < 0 || table >= GenericTableCount)
                throw new ArgumentOutOfRangeException(nameof(table));
            if (GenericTables == null || GenericTables[table] == null)
                throw new InvalidOperationException("The generic callback tables are not registered.");
            return GenericTables[table][0];
        }

        // ---- Python objects -------------------------------------------------------------

        /// <summary>A new Python str. Throws <see cref="PyErrorPendingException"/> when the
        /// builder fails (its exception stays pending).</summary>
        public static IntPtr NewStr(string s)
        {
            if (StrBuilder == null) throw new InvalidOperationException("The str builder is not registered.");
            IntPtr r;
            fixed (char* p = s) r = StrBuilder(p, s.Length);
            if (r == IntPtr.Zero) throw new PyErrorPendingException("Building a Python str");
            return r;
        }

        /// <summary>A new Python str through the unraisable builder; null on failure (the
        /// builder has already reported it, nothing is pending).</summary>
        public static IntPtr NewStrOrNull(string s)
        {
            if (UnraisableStrBuilder == null) throw new InvalidOperationException("The unraisable str builder is not registered.");
            fixed (char* p = s) return UnraisableStrBuilder(p, s.Length);
        }

        /// <summary>A new Python bytearray holding a copy of the bytes.</summary>
        public static IntPtr NewBytes(ReadOnlySpan<byte> bytes)
        {
            if (BytesBuilder == null) throw new InvalidOperationException("The bytes builder is not registered.");
            IntPtr r;
            fixed (byte* p = bytes) r = BytesBuilder(p, bytes.Length);
            if (r == IntPtr.Zero) throw new PyErrorPendingException("Building a Python bytearray");
            return r;
        }

        /// <summary>A new heap UTF-16 string object of the native side (its owner destroys it).</summary>
        public static IntPtr NewU16(string s)
        {
            if (U16Builder == null) throw new InvalidOperationException("The UTF-16 builder is not registered.");
            fixed (char* p = s) return U16Builder(p, s.Length);
        }

        /// <summary>A new reference to None.</summary>
        public static IntPtr None()
        {
            if (GetNone == null) throw new InvalidOperationException("The object API table is not registered.");
            return GetNone();
        }

        public static void IncRef(IntPtr obj)
        {
            if (XIncRef == null) throw new InvalidOperationException("The object API table is not registered.");
            XIncRef(obj);
        }

        public static void DecRef(IntPtr obj)
        {
            if (XDecRef == null) throw new InvalidOperationException("The object API table is not registered.");
            XDecRef(obj);
        }

        // ---- Strings --------------------------------------------------------------------

        /// <summary>Decodes a borrowed Python str view; length -1 gives null.</summary>
        public static string? Decode(PyStringArg* arg)
        {
            if (arg == null) throw new ArgumentNullException(nameof(arg), "Null string record.");
            return Decode(*arg);
        }

        public static string? Decode(in PyStringArg arg)
        {
            int n = arg.Length;
            if (n == -1) return null;
            if (n < 0) throw new ArgumentException($"Invalid string length {n}.");
            if (n == 0) return string.Empty;
            if (arg.Data == null) throw new ArgumentException("String record without data.");
            switch (arg.Width)
            {
                case 1:
                    return Encoding.Latin1.GetString((byte*)arg.Data, n);
                case 2:
                    return new string((char*)arg.Data, 0, n);
                case 4:
                {
                    // Code point by code point, so a lone surrogate survives as it does in Python.
                    uint* cp = (uint*)arg.Data;
                    var sb = new StringBuilder(n);
                    for (int i = 0; i < n; i++)
                    {
                        uint c = cp[i];
                        if (c < 0x10000) sb.Append((char)c);
                        else if (c <= 0x10FFFF) sb.Append(char.ConvertFromUtf32((int)c));
                        else throw new ArgumentException($"Invalid code point 0x{c:X} in string record.");
                    }
                    return sb.ToString();
                }
                default:
                    throw new ArgumentException($"Invalid string width {arg.Width}.");
            }
        }

        // ---- Errors ---------------------------------------------------------------------

        /// <summary>
        /// Reports a managed exception through the exception callback, which raises
        /// RuntimeError in Python and consumes both str objects (a failed build is passed as
        /// null). A <see cref="PyErrorPendingException"/> is not reported: its Python
        /// exception is already pending. Never throws.
        /// </summary>
        public static void Report(Exception e)
        {
            if (e is PyErrorPendingException) return;
            try
            {
                if (OnClrException == null)
                {
                    Unreported++;
                    return;
                }
                IntPtr kind = TryStr(e.GetType().FullName ?? e.GetType().Name);
                IntPtr msg = TryStr(e.Message);
                OnClrException(kind, msg);
            }
            catch
            {
                Unreported++;
            }
        }

        private static IntPtr TryStr(string s)
        {
            if (StrBuilder == null) return IntPtr.Zero;
            fixed (char* p = s) return StrBuilder(p, s.Length);
        }

        /// <summary>Takes over the pending Python exception as its formatted text; null when
        /// none is pending. No Python exception is pending afterwards.</summary>
        public static string? TakePythonError()
        {
            if (CatchAndClear == null) throw new InvalidOperationException("The catch-and-clear callback is not registered.");
            IntPtr keeper = IntPtr.Zero;
            PyStringArg view = default;
            view.Length = -1;
            if (CatchAndClear(&keeper, &view) != 0) return null;
            try
            {
                return Decode(view);
            }
            finally
            {
                if (XDecRef != null) XDecRef(keeper);
            }
        }
    }
}
