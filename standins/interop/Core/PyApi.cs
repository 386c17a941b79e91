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
    /// <summary>
    /// Typed rows of the static callback tables, fetched anew on every use (registration may
    /// be repeated). Rows are numbered from 1 as in the module's tables; a row the module
    /// does not serve (a null entry) throws <see cref="InvalidOperationException"/>. The
    /// codes and ownership rules are the module's: a Python object handed back is a new
    /// reference (released with <see cref="PyApi.DecRef"/>), an item handed in is a new
    /// reference the row consumes, and a failure code leaves the Python exception pending.
    /// </summary>
    public static unsafe class PyRows
    {
        public const int ReadTable = 0, WriteTable = 1, BufferTable = 2, TypeObjectTable = 3, IterTable = 4,
            UColTable = 5, OListTable = 6, OSeqTable = 7, RawIoTable = 8;

        public static IntPtr Row(int table, int row)
        {
            IntPtr p = PyApi.StaticRow(table, row - 1);
            if (p == IntPtr.Zero)
                throw new InvalidOperationException($"Row {row} of callback table {table + 1} is not served by the module.");
            return p;
        }

        // ---- Read table: (value, out) -> positive code, or 0 with the error pending ----------
        public static delegate* unmanaged<IntPtr, PyStringArg*, int> ReadString => (delegate* unmanaged<IntPtr, PyStringArg*, int>)Row(ReadTable, 1);
        /// <summary>The truth value as 0 or 1 (a test that raised reads as 1, error pending).</summary>
        public static delegate* unmanaged<IntPtr, byte> ReadBool => (delegate* unmanaged<IntPtr, byte>)Row(ReadTable, 2);
        /// <summary>1 int32, 2 int64, 3 uint64 bits, 0.</summary>
        public static delegate* unmanaged<IntPtr, long*, int> ReadLong => (delegate* unmanaged<IntPtr, long*, int>)Row(ReadTable, 3);
        public static delegate* unmanaged<IntPtr, double*, int> ReadDouble => (delegate* unmanaged<IntPtr, double*, int>)Row(ReadTable, 4);
        /// <summary>Four words as decimal.GetBits gives them.</summary>
        public static delegate* unmanaged<IntPtr, uint*, int> ReadDecimal => (delegate* unmanaged<IntPtr, uint*, int>)Row(ReadTable, 5);
        public static delegate* unmanaged<IntPtr, uint*, int> ReadDecimalTuple => (delegate* unmanaged<IntPtr, uint*, int>)Row(ReadTable, 6);
        /// <summary>Two words: 1 DateTime (word 0), 2 DateTimeOffset (word 0 wall clock, word 1 offset).</summary>
        public static delegate* unmanaged<IntPtr, long*, int> ReadDateTime => (delegate* unmanaged<IntPtr, long*, int>)Row(ReadTable, 7);
        public static delegate* unmanaged<IntPtr, long*, int> ReadDate => (delegate* unmanaged<IntPtr, long*, int>)Row(ReadTable, 8);
        public static delegate* unmanaged<IntPtr, long*, int> ReadTime => (delegate* unmanaged<IntPtr, long*, int>)Row(ReadTable, 9);
        public static delegate* unmanaged<IntPtr, long*, int> ReadTimeDelta => (delegate* unmanaged<IntPtr, long*, int>)Row(ReadTable, 10);
        /// <summary>16 bytes in Guid order; no result.</summary>
        public static delegate* unmanaged<IntPtr, byte*, void> ReadGuid => (delegate* unmanaged<IntPtr, byte*, void>)Row(ReadTable, 11);

        // ---- Write table: native value -> new reference, or null with the error pending -----
        public static delegate* unmanaged<IntPtr, long, IntPtr> WriteObject => (delegate* unmanaged<IntPtr, long, IntPtr>)Row(WriteTable, 1);
        public static delegate* unmanaged<byte, IntPtr> WriteBool => (delegate* unmanaged<byte, IntPtr>)Row(WriteTable, 2);
        public static delegate* unmanaged<int, IntPtr> WriteInt32 => (delegate* unmanaged<int, IntPtr>)Row(WriteTable, 3);
        public static delegate* unmanaged<uint, IntPtr> WriteUInt32 => (delegate* unmanaged<uint, IntPtr>)Row(WriteTable, 4);
        public static delegate* unmanaged<long, IntPtr> WriteInt64 => (delegate* unmanaged<long, IntPtr>)Row(WriteTable, 5);
        public static delegate* unmanaged<ulong, IntPtr> WriteUInt64 => (delegate* unmanaged<ulong, IntPtr>)Row(WriteTable, 6);
        public static delegate* unmanaged<double, IntPtr> WriteDouble => (delegate* unmanaged<double, IntPtr>)Row(WriteTable, 7);
        public static delegate* unmanaged<uint*, IntPtr> WriteDecimal => (delegate* unmanaged<uint*, IntPtr>)Row(WriteTable, 8);
        public static delegate* unmanaged<long*, IntPtr> WriteDateTime => (delegate* unmanaged<long*, IntPtr>)Row(WriteTable, 9);
        public static delegate* unmanaged<long*, IntPtr> WriteDateTimeOffset => (delegate* unmanaged<long*, IntPtr>)Row(WriteTable, 10);
        public static delegate* unmanaged<long, IntPtr> WriteTimeSpan => (delegate* unmanaged<long, IntPtr>)Row(WriteTable, 11);
        public static delegate* unmanaged<char*, int, long, IntPtr> WriteTimeZone => (delegate* unmanaged<char*, int, long, IntPtr>)Row(WriteTable, 12);
        public static delegate* unmanaged<byte*, IntPtr> WriteGuid => (delegate* unmanaged<byte*, IntPtr>)Row(WriteTable, 13);
        public static delegate* unmanaged<ushort, IntPtr> WriteChar => (delegate* unmanaged<ushort, IntPtr>)Row(WriteTable, 14);

        // ---- Buffer table ------------------------------------------------------------------
        public static delegate* unmanaged<int> BufferSize => (delegate* unmanaged<int>)Row(BufferTable, 1);
        public static delegate* unmanaged<void*, void> BufferCreate => (delegate* unmanaged<void*, void>)Row(BufferTable, 2);
        /// <summary>1, or 0 with BufferError; Acquired = 1 means BufferRelease is due either way.</summary>
        public static delegate* unmanaged<IntPtr, void*, PyBytesArg*, int> BufferRead => (delegate* unmanaged<IntPtr, void*, PyBytesArg*, int>)Row(BufferTable, 3);
        public static delegate* unmanaged<void*, void> BufferRelease => (delegate* unmanaged<void*, void>)Row(BufferTable, 4);

        // ---- Iterator table: 0 item (a new reference), 1 exhausted, 2 error ----------------
        public static delegate* unmanaged<IntPtr, IntPtr*, VariantArg*, int> IterNext => (delegate* unmanaged<IntPtr, IntPtr*, VariantArg*, int>)Row(IterTable, 1);

        // ---- Untyped-collection table --------------------------------------------------------
        public static delegate* unmanaged<IntPtr, int> ListLength => (delegate* unmanaged<IntPtr, int>)Row(UColTable, 1);
        public static delegate* unmanaged<IntPtr, long> ListLongLength => (delegate* unmanaged<IntPtr, long>)Row(UColTable, 2);
        public static delegate* unmanaged<IntPtr, int, int> ListRemoveAt => (delegate* unmanaged<IntPtr, int, int>)Row(UColTable, 3);
        public static delegate* unmanaged<IntPtr, int> Clear => (delegate* unmanaged<IntPtr, int>)Row(UColTable, 4);
        public static delegate* unmanaged<IntPtr, int> SequenceLength => (delegate* unmanaged<IntPtr, int>)Row(UColTable, 5);
        public static delegate* unmanaged<IntPtr, long> SequenceLongLength => (delegate* unmanaged<IntPtr, long>)Row(UColTable, 6);
        public static delegate* unmanaged<IntPtr, IntPtr> GetIterator => (delegate* unmanaged<IntPtr, IntPtr>)Row(UColTable, 7);
        public static delegate* unmanaged<IntPtr, int> ObjectLength => (delegate* unmanaged<IntPtr, int>)Row(UColTable, 8);
        /// <summary>The item array of a new list stored through the out pointer; for a count of
        /// 0 the array is null while the list exists.</summary>
        public static delegate* unmanaged<int, IntPtr*, IntPtr*> NewFastList => (delegate* unmanaged<int, IntPtr*, IntPtr*>)Row(UColTable, 9);
        public static delegate* unmanaged<long, IntPtr*, IntPtr*> NewFastLongList => (delegate* unmanaged<long, IntPtr*, IntPtr*>)Row(UColTable, 10);
        public static delegate* unmanaged<IntPtr, IntPtr*, int*, char**, int> UnicodeUnits => (delegate* unmanaged<IntPtr, IntPtr*, int*, char**, int>)Row(UColTable, 11);

        // ---- List table ----------------------------------------------------------------------
        public static delegate* unmanaged<IntPtr, int, VariantArg*, int> ListGetItem => (delegate* unmanaged<IntPtr, int, VariantArg*, int>)Row(OListTable, 1);
        public static delegate* unmanaged<IntPtr, int, IntPtr, int> ListSetItem => (delegate* unmanaged<IntPtr, int, IntPtr, int>)Row(OListTable, 2);
        public static delegate* unmanaged<IntPtr, IntPtr, int> ListAdd => (delegate* unmanaged<IntPtr, IntPtr, int>)Row(OListTable, 3);
        public static delegate* unmanaged<IntPtr, int, IntPtr, int> ListInsert => (delegate* unmanaged<IntPtr, int, IntPtr, int>)Row(OListTable, 4);
        public static delegate* unmanaged<IntPtr, IntPtr, int> ListRemove => (delegate* unmanaged<IntPtr, IntPtr, int>)Row(OListTable, 5);
        public static delegate* unmanaged<IntPtr, IntPtr, int> ListContains => (delegate* unmanaged<IntPtr, IntPtr, int>)Row(OListTable, 6);
        public static delegate* unmanaged<IntPtr, IntPtr, int> ListIndexOf => (delegate* unmanaged<IntPtr, IntPtr, int>)Row(OListTable, 7);
        public static delegate* unmanaged<IntPtr*, int, IntPtr, void> SetFastItem => (delegate* unmanaged<IntPtr*, int, IntPtr, void>)Row(OListTable, 8);
        public static delegate* unmanaged<IntPtr, IntPtr> WrapIList => (delegate* unmanaged<IntPtr, IntPtr>)Row(OListTable, 9);

        // ---- Sequence table ------------------------------------------------------------------
        /// <summary>0 with the item described; for Python-object kinds the payload is a new
        /// reference that the caller releases after reading it.</summary>
        public static delegate* unmanaged<IntPtr, int, VariantArg*, int> SequenceGetItem => (delegate* unmanaged<IntPtr, int, VariantArg*, int>)Row(OSeqTable, 1);
        public static delegate* unmanaged<IntPtr, IntPtr, int> SequenceContains => (delegate* unmanaged<IntPtr, IntPtr, int>)Row(OSeqTable, 2);
        public static delegate* unmanaged<IntPtr, IntPtr, int> SequenceIndexOf => (delegate* unmanaged<IntPtr, IntPtr, int>)Row(OSeqTable, 3);

        /// <summary>The object of a write row, or <see cref="PyErrorPendingException"/>.</summary>
        public static IntPtr Checked(IntPtr obj, string what) =>
            obj != IntPtr.Zero ? obj : throw new PyErrorPendingException(what);
    }
}
