using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the stream wrapper and the raw I/O rows: managed streams of chosen
    /// behaviour, a call log of the recording streams, and entry points that take a stream
    /// argument record and drive it with real .NET stream code. Not part of the module's
    /// contract.
    ///
    /// Kinds of <see cref="MakeStream"/>: 0 empty MemoryStream; 1 recording stream over
    /// "ab\ncd"; 2 read-only MemoryStream of 10 bytes; 3 write-only stream; 4 non-seekable
    /// stream over "one\ntwo\n"; 5 a stream whose every operation throws IOException
    /// "stream probe failure"; 6 recording stream over 10000 bytes (i % 251); 7 empty
    /// recording stream; 8 a stream whose Read claims one byte more than it was asked for; 9 a stream
    /// that gives at most 3 bytes per Read, over "first line\nsecond\nlast"; 10 an
    /// IDisposable that is not a stream; 11 a stream whose CanSeek throws IOException
    /// "CanSeek probe failure". Recording streams log each SiApiStream call made on them
    /// ("Read 1024", "Seek -2 1", "SetLength 1 0", "Close", ...) and their disposal
    /// ("Dispose"); <see cref="TakeLog"/> hands the log over.
    /// </summary>
    public static unsafe class StreamProbes
    {
        public const int KindEmpty = 0, KindLines = 1, KindReadOnly = 2, KindWriteOnly = 3,
            KindNonSeekable = 4, KindThrowing = 5, KindBig = 6, KindRecordingEmpty = 7,
            KindOverRead = 8, KindTrickle = 9, KindNotAStream = 10, KindCanSeekThrows = 11;

        private static readonly ProbeLog Log = new ProbeLog();

        internal static void Record(string call) => Log.Record(call);

        /// <summary>A new handle of a probe stream (kinds above); null with a reported
        /// ArgumentOutOfRangeException for an unknown kind.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeStream(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    KindEmpty => new MemoryStream(),
                    KindLines => new RecordingStream(Filled(Encoding.ASCII.GetBytes("ab\ncd"))),
                    KindReadOnly => new MemoryStream(Pattern(10), writable: false),
                    KindWriteOnly => new WriteOnlyStream(new MemoryStream()),
                    KindNonSeekable => new NonSeekableStream(Filled(Encoding.ASCII.GetBytes("one\ntwo\n"))),
                    KindThrowing => new ThrowingStream(),
                    KindBig => new RecordingStream(Filled(Pattern(10000))),
                    KindRecordingEmpty => new RecordingStream(new MemoryStream()),
                    KindOverRead => new OverReadingStream(Filled(Pattern(100))),
                    KindTrickle => new TrickleStream(Filled(Encoding.ASCII.GetBytes("first line\nsecond\nlast"))),
                    KindNotAStream => new ProbeDisposable(),
                    KindCanSeekThrows => new CanSeekThrowsStream(Filled(Pattern(4))),
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown probe stream kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>A new str with the calls recorded since the last call, one per line; the
        /// log is emptied. Null with an error pending when the str cannot be built.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr TakeLog() => Log.Take();

        /// <summary>
        /// Runs a script of stream operations on the stream of a stream argument record
        /// (kind 0 handle, kind 2 Python file object through the raw I/O rows) and returns a
        /// new str of their results joined by ";". Operations: "read N" (count:hex),
        /// "readbyte", "readall" (hex, through Stream.CopyTo), "write HEX", "writebyte N",
        /// "seek OFFSET WHENCE", "position", "setpos N", "length", "setlength N", "flush",
        /// "close", "canread", "canwrite", "canseek". A managed exception gives
        /// "!ExceptionType" and the script goes on; a Python exception left pending by a row
        /// ends it with a null result.
        /// </summary>
        [UnmanagedCallersOnly]
        public static IntPtr Script(VariantArg* stream, PyStringArg* script)
        {
            try
            {
                Stream s = PyRawIoStream.FromRecord(stream) ?? throw new ArgumentNullException(nameof(stream), "No stream.");
                string text = PyApi.Decode(script) ?? "";
                var results = new List<string>();
                foreach (string op in text.Split(';', StringSplitOptions.RemoveEmptyEntries | StringSplitOptions.TrimEntries))
                {
                    try
                    {
                        results.Add(Run(s, op.Split(' ', StringSplitOptions.RemoveEmptyEntries)));
                    }
                    catch (PyErrorPendingException)
                    {
                        throw;
                    }
                    catch (Exception e)
                    {
                        results.Add("!" + e.GetType().Name);
                    }
                }
                return PyApi.NewStr(string.Join(";", results));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>Returns a stream argument as a stream result: kind 2 hands back the same
        /// Python object, kind 0 a new handle of the same managed stream (null for None).
        /// 1, or 0 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int EchoStream(VariantArg* stream, PyCollectionArg* result)
        {
            try
            {
                if (stream == null) throw new ArgumentNullException(nameof(stream));
                if (result == null) throw new ArgumentNullException(nameof(result));
                if (stream->Kind == HandleKind.PythonObject)
                {
                    result->Kind = HandleKind.PythonObject;
                    result->Payload = stream->Payload;
                    result->TypeId = 0;
                    return 1;
                }
                Stream? s = PyRawIoStream.FromRecord(stream);
                result->Kind = HandleKind.ClassHandle;
                result->Payload = Handles.Add(s);
                result->TypeId = TypeIds.OfObject(s);
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>
        /// Calls raw I/O row <paramref name="row"/> (1-based, table order) of the registered
        /// table on the Python file object of a kind 2 record, with <paramref name="a"/> and
        /// <paramref name="b"/> as its numeric arguments (write/read: count a over
        /// <paramref name="buffer"/>; write_byte: value a; seek: offset a, whence b;
        /// truncate: size a), and stores the row's result in <paramref name="code"/>. For
        /// the close row, b != 0 first raises a managed error so that one is pending during
        /// the row. 1, or 0 with a reported error; a Python exception the row left pending
        /// stays pending.
        /// </summary>
        [UnmanagedCallersOnly]
        public static int RawRow(VariantArg* file, int row, long a, long b, byte* buffer, long* code)
        {
            try
            {
                if (file == null || file->Kind != HandleKind.PythonObject)
                    throw new ArgumentException("The record does not carry a Python file object.");
                if (code == null) throw new ArgumentNullException(nameof(code));
                if (row < 1 || row > 13) throw new ArgumentOutOfRangeException(nameof(row), row, "Raw I/O rows are 1 to 13.");
                IntPtr fn = PyApi.StaticRow(8, row - 1);
                if (fn == IntPtr.Zero) throw new InvalidOperationException($"Raw I/O row {row} is not registered.");
                IntPtr f = file->Payload;
                switch (row)
                {
                    case 1:
                    case 3:
                        *code = ((delegate* unmanaged<IntPtr, byte*, int, int>)fn)(f, buffer, (int)a);
                        break;
                    case 2:
                        *code = ((delegate* unmanaged<IntPtr, int, int>)fn)(f, (int)a);
                        break;
                    case 5:
                        *code = ((delegate* unmanaged<IntPtr, long, int, long>)fn)(f, a, (int)b);
                        break;
                    case 6:
                        *code = ((delegate* unmanaged<IntPtr, long, int>)fn)(f, a);
                        break;
                    case 8:
                        if (b != 0) PyApi.Report(new InvalidOperationException("error pending before close"));
                        ((delegate* unmanaged<IntPtr, void>)fn)(f);
                        *code = 0;
                        break;
                    case 12:
                    case 13:
                        *code = ((delegate* unmanaged<IntPtr, long>)fn)(f);
                        break;
                    default:  // 4, 7, 9, 10, 11
                        *code = ((delegate* unmanaged<IntPtr, int>)fn)(f);
                        break;
                }
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        private static string Run(Stream s, string[] op)
        {
            long Arg(int i) => long.Parse(op[i], CultureInfo.InvariantCulture);
            switch (op[0])
            {
                case "read":
                {
                    var buffer = new byte[Arg(1)];
                    int n = s.Read(buffer, 0, buffer.Length);
                    return n + ":" + Convert.ToHexString(buffer, 0, n).ToLowerInvariant();
                }
                case "readbyte": return s.ReadByte().ToString(CultureInfo.InvariantCulture);
                case "readall":
                {
                    var target = new MemoryStream();
                    s.CopyTo(target);
                    return Convert.ToHexString(target.ToArray()).ToLowerInvariant();
                }
                case "write":
                    s.Write(Convert.FromHexString(op.Length > 1 ? op[1] : ""));
                    return "ok";
                case "writebyte":
                    s.WriteByte(unchecked((byte)Arg(1)));
                    return "ok";
                case "seek": return s.Seek(Arg(1), (SeekOrigin)Arg(2)).ToString(CultureInfo.InvariantCulture);
                case "position": return s.Position.ToString(CultureInfo.InvariantCulture);
                case "setpos":
                    s.Position = Arg(1);
                    return "ok";
                case "length": return s.Length.ToString(CultureInfo.InvariantCulture);
                case "setlength":
                    s.SetLength(Arg(1));
                    return "ok";
                case "flush":
                    s.Flush();
                    return "ok";
                case "close":
                    s.Dispose();
                    return "ok";
                case "canread": return s.CanRead.ToString();
                case "canwrite": return s.CanWrite.ToString();
                case "canseek": return s.CanSeek.ToString();
                default: throw new ArgumentException($"Unknown stream script operation '{op[0]}'.");
            }
        }

        private static byte[] Pattern(int n)
        {
            var b = new byte[n];
            for (int i = 0; i < n; i++) b[i] = (byte)(i % 251);
            return b;
        }

        private static MemoryStream Filled(byte[] bytes)
        {
            var m = new MemoryStream();
            m.Write(bytes, 0, bytes.Length);
            m.Position = 0;
            return m;
        }
    }

    /// <summary>Forwards every operation to an inner stream; the probe streams override
    /// what they change.</summary>
    internal class DelegatingStream : Stream
    {
        protected readonly Stream Inner;

        public DelegatingStream(Stream inner) => Inner = inner;

        public override bool CanRead => Inner.CanRead;
        public override bool CanSeek => Inner.CanSeek;
        public override bool CanWrite => Inner.CanWrite;
        public override long Length => Inner.Length;
        public override long Position { get => Inner.Position; set => Inner.Position = value; }
        public override void Flush() => Inner.Flush();
        public override int Read(byte[] buffer, int offset, int count) => Inner.Read(buffer, offset, count);
        public override long Seek(long offset, SeekOrigin origin) => Inner.Seek(offset, origin);
        public override void SetLength(long value) => Inner.SetLength(value);
        public override void Write(byte[] buffer, int offset, int count) => Inner.Write(buffer, offset, count);

        protected override void Dispose(bool disposing)
        {
            if (disposing) Inner.Dispose();
            base.Dispose(disposing);
        }
    }

    /// <summary>Records the SiApiStream calls made on it and its own disposal.</summary>
    internal sealed class RecordingStream : DelegatingStream, IStreamCallRecorder
    {
        public RecordingStream(Stream inner) : base(inner) { }

        public void Record(string call) => StreamProbes.Record(call);

        protected override void Dispose(bool disposing)
        {
            if (disposing) StreamProbes.Record("Dispose");
            base.Dispose(disposing);
        }
    }

    internal sealed class WriteOnlyStream : DelegatingStream
    {
        public WriteOnlyStream(Stream inner) : base(inner) { }
        public override bool CanRead => false;
        public override int Read(byte[] buffer, int offset, int count) => throw new NotSupportedException("Stream does not support reading.");
    }

    internal sealed class NonSeekableStream : DelegatingStream
    {
        public NonSeekableStream(Stream inner) : base(inner) { }
        public override bool CanSeek => false;
        public override long Length => throw new NotSupportedException("Stream does not support seeking.");
        public override long Position
        {
            get => throw new NotSupportedException("Stream does not support seeking.");
            set => throw new NotSupportedException("Stream does not support seeking.");
        }
        public override long Seek(long offset, SeekOrigin origin) => throw new NotSupportedException("Stream does not support seeking.");
        public override void SetLength(long value) => throw new NotSupportedException("Stream does not support seeking.");
    }

    internal sealed class CanSeekThrowsStream : DelegatingStream
    {
        public CanSeekThrowsStream(Stream inner) : base(inner) { }
        public override bool CanSeek => throw new IOException("CanSeek probe failure");
    }

    /// <summary>Claims one byte more than it was asked for, after filling the buffer with
    /// as much as the inner stream holds.</summary>
    internal sealed class OverReadingStream : DelegatingStream
    {
        public OverReadingStream(Stream inner) : base(inner) { }
        public override int Read(byte[] buffer, int offset, int count) => Read(buffer.AsSpan(offset, count));

        public override int Read(Span<byte> buffer)
        {
            Inner.ReadAtLeast(buffer, buffer.Length, throwOnEndOfStream: false);
            return buffer.Length + 1;
        }
    }

    /// <summary>Gives at most three bytes per Read.</summary>
    internal sealed class TrickleStream : DelegatingStream
    {
        public TrickleStream(Stream inner) : base(inner) { }
        public override int Read(byte[] buffer, int offset, int count) => Inner.Read(buffer, offset, Math.Min(count, 3));
        public override int Read(Span<byte> buffer) => Inner.Read(buffer.Slice(0, Math.Min(buffer.Length, 3)));
    }

    internal sealed class ThrowingStream : Stream
    {
        private static IOException Fail() => new IOException("stream probe failure");
        public override bool CanRead => throw Fail();
        public override bool CanSeek => throw Fail();
        public override bool CanWrite => throw Fail();
        public override long Length => throw Fail();
        public override long Position { get => throw Fail(); set => throw Fail(); }
        public override void Flush() => throw Fail();
        public override int Read(byte[] buffer, int offset, int count) => throw Fail();
        public override long Seek(long offset, SeekOrigin origin) => throw Fail();
        public override void SetLength(long value) => throw Fail();
        public override void Write(byte[] buffer, int offset, int count) => throw Fail();
        public override void Close() => throw Fail();
    }

    internal sealed class ProbeDisposable : IDisposable
    {
        public void Dispose() { }
    }
}
