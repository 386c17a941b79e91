using System;
using System.IO;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>A stream that wants to know the entry-point calls made on it (test aid):
    /// each SiApiStream entry point tells it "&lt;Entry&gt;[ arguments]" before acting.</summary>
    public interface IStreamCallRecorder
    {
        void Record(string call);
    }

    /// <summary>
    /// Entry points of the runtime's `_StreamWrapper`: the operations of a managed
    /// System.IO.Stream and the class-wrapper built-ins. A failure is reported through the
    /// exception callback (or is already pending when a raw I/O row failed) and the entry
    /// point returns its failure value; the module tests for a pending error after each call.
    /// </summary>
    public static unsafe class SiApiStream
    {
        private const string Cls = "SiApiStream";

        private static Stream Target(IntPtr handle, string call)
        {
            Journal.Call(Cls + "." + call);
            Stream s = Handles.Get<Stream>(handle);
            (s as IStreamCallRecorder)?.Record(call);
            return s;
        }

        [UnmanagedCallersOnly]
        public static byte CanRead(IntPtr handle)
        {
            try { return Target(handle, "CanRead").CanRead ? (byte)1 : (byte)0; }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static byte CanSeek(IntPtr handle)
        {
            try { return Target(handle, "CanSeek").CanSeek ? (byte)1 : (byte)0; }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static byte CanWrite(IntPtr handle)
        {
            try { return Target(handle, "CanWrite").CanWrite ? (byte)1 : (byte)0; }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static long Length(IntPtr handle)
        {
            try { return Target(handle, "Length").Length; }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        [UnmanagedCallersOnly]
        public static long Position(IntPtr handle)
        {
            try { return Target(handle, "Position").Position; }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        [UnmanagedCallersOnly]
        public static void Close(IntPtr handle)
        {
            try { Target(handle, "Close").Close(); }
            catch (Exception e) { PyApi.Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void Flush(IntPtr handle)
        {
            try { Target(handle, "Flush").Flush(); }
            catch (Exception e) { PyApi.Report(e); }
        }

        /// <summary>Bytes read into the buffer, 0 at the end of the stream; 0 on failure.</summary>
        [UnmanagedCallersOnly]
        public static int Read(IntPtr handle, byte* buffer, int count)
        {
            try
            {
                Stream s = Target(handle, "Read " + count);
                if (count < 0) throw new ArgumentOutOfRangeException(nameof(count), count, "A byte count cannot be negative.");
                if (buffer == null && count > 0) throw new ArgumentNullException(nameof(buffer));
                return s.Read(new Span<byte>(buffer, count));
            }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }

        /// <summary>The new position (whence 0 begin, 1 current, 2 end); -1 on failure.</summary>
        [UnmanagedCallersOnly]
        public static long Seek(IntPtr handle, long offset, int whence)
        {
            try
            {
                Stream s = Target(handle, "Seek " + offset + " " + whence);
                if (whence < 0 || whence > 2) throw new ArgumentOutOfRangeException(nameof(whence), whence, "Invalid seek origin.");
                return s.Seek(offset, (SeekOrigin)whence);
            }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        /// <summary>Sets the stream's length: at the current position when
        /// <paramref name="atPosition"/> is non-zero (the length argument is then ignored),
        /// else to <paramref name="length"/>. The new length; -1 on failure.</summary>
        [UnmanagedCallersOnly]
        public static long SetLength(IntPtr handle, int atPosition, long length)
        {
            try
            {
                Stream s = Target(handle, "SetLength " + atPosition + " " + length);
                long size = atPosition != 0 ? s.Position : length;
                s.SetLength(size);
                return size;
            }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        [UnmanagedCallersOnly]
        public static void Write(IntPtr handle, byte* buffer, int count)
        {
            try
            {
                Stream s = Target(handle, "Write " + count);
                if (count < 0) throw new ArgumentOutOfRangeException(nameof(count), count, "A byte count cannot be negative.");
                if (buffer == null && count > 0) throw new ArgumentNullException(nameof(buffer));
                s.Write(new ReadOnlySpan<byte>(buffer, count));
            }
            catch (Exception e) { PyApi.Report(e); }
        }

        // ---- class-wrapper built-ins ----------------------------------------------------

        /// <summary>1 when the handle's object is a Stream, 0 when not (null included).</summary>
        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle)
        {
            try
            {
                Journal.Call(Cls + ".btp_IsAssignable");
                return Handles.GetOrNull(handle) is Stream ? 1 : 0;
            }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }

        /// <summary>1 and a new handle of typeof(Stream); 0 on failure.</summary>
        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type)
        {
            try
            {
                Journal.Call(Cls + ".btp_TypeOf");
                if (type == null) throw new ArgumentNullException(nameof(type));
                *type = Handles.Add(typeof(Stream));
                return 1;
            }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }

        /// <summary>"(Stream)x": 1 and a new handle of the same object (null for None);
        /// 0 when it is not a Stream; -1 on failure.</summary>
        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result)
        {
            try
            {
                Journal.Call(Cls + ".btp_CastTo");
                if (result == null) throw new ArgumentNullException(nameof(result));
                object? obj = Handles.OfRecord(value);
                if (obj is null)
                {
                    *result = IntPtr.Zero;
                    return 1;
                }
                if (!(obj is Stream)) return 0;
                *result = Handles.Add(obj);
                return 1;
            }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        /// <summary>"x as Stream": 1 with a new handle of the same object, or 0 and no
        /// handle when it is not a Stream; -1 on failure.</summary>
        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result)
        {
            try
            {
                Journal.Call(Cls + ".btp_CastAs");
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = IntPtr.Zero;
                if (Handles.OfRecord(value) is not Stream s) return 0;
                *result = Handles.Add(s);
                return 1;
            }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        /// <summary>The object behind any managed handle, taken as a Stream: 1 and a new
        /// handle; 0 with a reported InvalidCastException when it is not one.</summary>
        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result)
        {
            try
            {
                Journal.Call(Cls + ".btp_ReInterpretObj");
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = Handles.Add(Handles.Get<Stream>(handle));
                return 1;
            }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }
    }
}
