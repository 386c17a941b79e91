using System;
using System.IO;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// A managed Stream over a Python file object handed in as a stream argument (record
    /// kind 2). Every operation goes through a row of the raw I/O callback table (static
    /// table 8), so managed code reads, writes and seeks the Python object as it would any
    /// stream. The file object is borrowed: an instance is valid only during the entry-point
    /// call that made it, on that call's thread.
    ///
    /// A row that reports an error leaves its Python exception pending; the adapter then
    /// throws <see cref="PyErrorPendingException"/>, which entry points do not report again.
    /// </summary>
    public sealed unsafe class PyRawIoStream : Stream
    {
        // Raw I/O rows, 0-based, in table order.
        private const int Table = 8;
        private const int RowWrite = 0, RowWriteByte = 1, RowRead = 2, RowReadByte = 3, RowSeek = 4,
            RowTruncate = 5, RowFlush = 6, RowClose = 7, RowReadable = 8, RowWritable = 9,
            RowSeekable = 10, RowTell = 11, RowLength = 12;

        private readonly IntPtr _file;
        private bool _closed;

        public PyRawIoStream(IntPtr file)
        {
            if (file == IntPtr.Zero) throw new ArgumentNullException(nameof(file), "Null Python file object.");
            _file = file;
        }

        /// <summary>The stream of a stream argument record: kind 0 a managed Stream handle
        /// (null for None), kind 2 a Python file object.</summary>
        public static Stream? FromRecord(VariantArg* arg)
        {
            if (arg == null) throw new ArgumentNullException(nameof(arg), "Null stream record.");
            switch (arg->Kind)
            {
                case HandleKind.ClassHandle:
                    return arg->Payload == IntPtr.Zero ? null : Handles.Get<Stream>(arg->Payload);
                case HandleKind.PythonObject:
                    return new PyRawIoStream(arg->Payload);
                default:
                    throw new ArgumentException($"Stream record kind {arg->Kind} is not supported.");
            }
        }

        /// <summary>The borrowed Python file object.</summary>
        public IntPtr File => _file;

        private static IntPtr Row(int row)
        {
            IntPtr p = PyApi.StaticRow(Table, row);
            if (p == IntPtr.Zero) throw new InvalidOperationException($"Raw I/O row {row + 1} is not registered.");
            return p;
        }

        private static PyErrorPendingException Pending(string what) => new PyErrorPendingException("The file object's " + what);

        private bool Ask(int row, string what)
        {
            int r = ((delegate* unmanaged<IntPtr, int>)Row(row))(_file);
            if (r < 0) throw Pending(what);
            return r != 0;
        }

        public override bool CanRead => Ask(RowReadable, "readable()");
        public override bool CanWrite => Ask(RowWritable, "writable()");
        public override bool CanSeek => Ask(RowSeekable, "seekable()");

        public override long Length
        {
            get
            {
                long r = ((delegate* unmanaged<IntPtr, long>)Row(RowLength))(_file);
                switch (r)
                {
                    case -3: throw new ObjectDisposedException(nameof(PyRawIoStream), "The Python file object is closed.");
                    case -2: throw new NotSupportedException("The Python file object is not seekable.");
                    case < 0: throw Pending("length");
                    default: return r;
                }
            }
        }

        public override long Position
        {
            get
            {
                long r = ((delegate* unmanaged<IntPtr, long>)Row(RowTell))(_file);
                if (r < 0) throw Pending("tell()");
                return r;
            }
            set => Seek(value, SeekOrigin.Begin);
        }

        public override long Seek(long offset, SeekOrigin origin)
        {
            long r = ((delegate* unmanaged<IntPtr, long, int, long>)Row(RowSeek))(_file, offset, (int)origin);
            if (r < 0) throw Pending("seek()");
            return r;
        }

        public override void SetLength(long value)
        {
            if (value < 0) throw new ArgumentOutOfRangeException(nameof(value), "A length cannot be negative.");
            int r = ((delegate* unmanaged<IntPtr, long, int>)Row(RowTruncate))(_file, value);
            if (r < 0) throw Pending("truncate()");
        }

        public override void Flush()
        {
            int r = ((delegate* unmanaged<IntPtr, int>)Row(RowFlush))(_file);
            if (r < 0) throw Pending("flush()");
        }

        public override int Read(byte[] buffer, int offset, int count)
        {
            ValidateBufferArguments(buffer, offset, count);
            return Read(new Span<byte>(buffer, offset, count));
        }

        public override int Read(Span<byte> buffer)
        {
            int r;
            fixed (byte* p = buffer)
                r = ((delegate* unmanaged<IntPtr, byte*, int, int>)Row(RowRead))(_file, p, buffer.Length);
            if (r < 0) throw Pending("readinto()");
            if (r > buffer.Length)
                throw new IOException($"The raw I/O read row returned {r} for a request of {buffer.Length} bytes.");
            return r;
        }

        public override int ReadByte()
        {
            int r = ((delegate* unmanaged<IntPtr, int>)Row(RowReadByte))(_file);
            if (r == -2) throw Pending("readinto()");
            return r;  // -1 at the end of the stream
        }

        public override void Write(byte[] buffer, int offset, int count)
        {
            ValidateBufferArguments(buffer, offset, count);
            Write(new ReadOnlySpan<byte>(buffer, offset, count));
        }

        /// <summary>Writes every byte: a raw file object may accept fewer bytes per call
        /// than it is given, so the rest is offered again until all are written.</summary>
        public override void Write(ReadOnlySpan<byte> buffer)
        {
            var write = (delegate* unmanaged<IntPtr, byte*, int, int>)Row(RowWrite);
            fixed (byte* p = buffer)
            {
                int done = 0;
                while (done < buffer.Length)
                {
                    int r = write(_file, p + done, buffer.Length - done);
                    if (r < 0) throw Pending("write()");
                    if (r == 0)
                        throw new IOException("The Python file object accepted no bytes; a non-blocking file object is not supported.");
                    done += r;
                }
            }
        }

        public override void WriteByte(byte value)
        {
            int r = ((delegate* unmanaged<IntPtr, int, int>)Row(RowWriteByte))(_file, value);
            if (r < 0) throw Pending("write()");
            if (r == 0)
                throw new IOException("The Python file object accepted no bytes; a non-blocking file object is not supported.");
        }

        /// <summary>Closing the adapter closes the Python file object once; the close row
        /// never fails (a failing close() is reported as unraisable by the module).</summary>
        protected override void Dispose(bool disposing)
        {
            if (disposing && !_closed)
            {
                _closed = true;
                ((delegate* unmanaged<IntPtr, void>)Row(RowClose))(_file);
            }
            base.Dispose(disposing);
        }
    }
}
