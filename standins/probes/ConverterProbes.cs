using System;
using System.Globalization;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the scalar converters: each receives a value exactly as a managed
    /// entry point would and answers with .NET's own reading of it, as a new Python str
    /// (ASCII only), so tests compare against .NET rather than against the native side.
    /// Every probe returns 1 on success and 0 with the error reported or pending.
    /// </summary>
    public static unsafe class ConverterProbes
    {
        private static int Answer(string text, IntPtr* result)
        {
            if (result == null) throw new ArgumentNullException(nameof(result));
            *result = PyApi.NewStr(text);
            return 1;
        }

        private static int Fail(Exception e)
        {
            PyApi.Report(e);
            return 0;
        }

        private static string Text(IFormattable value) => value.ToString(null, CultureInfo.InvariantCulture);

        [UnmanagedCallersOnly]
        public static int Int8Text(sbyte value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int UInt8Text(byte value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Int16Text(short value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int UInt16Text(ushort value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Int32Text(int value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int UInt32Text(uint value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Int64Text(long value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int UInt64Text(ulong value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        /// <summary>The shortest round-trip text of the double ("R").</summary>
        [UnmanagedCallersOnly]
        public static int DoubleText(double value, IntPtr* result)
        {
            try { return Answer(value.ToString("R", CultureInfo.InvariantCulture), result); }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The single-precision value widened to double, as round-trip text.</summary>
        [UnmanagedCallersOnly]
        public static int SingleText(float value, IntPtr* result)
        {
            try { return Answer(((double)value).ToString("R", CultureInfo.InvariantCulture), result); }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The raw byte of a native bool ("0" or "1" for a sound one).</summary>
        [UnmanagedCallersOnly]
        public static int BoolText(byte value, IntPtr* result)
        {
            try { return Answer(Text(value), result); } catch (Exception e) { return Fail(e); }
        }

        /// <summary>The UTF-16 code unit as four lowercase hex digits.</summary>
        [UnmanagedCallersOnly]
        public static int CharText(ushort value, IntPtr* result)
        {
            try { return Answer(((int)(char)value).ToString("x4", CultureInfo.InvariantCulture), result); }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The System.Guid made from 16 bytes in managed order, as "D" text.</summary>
        [UnmanagedCallersOnly]
        public static int GuidText(byte* bytes16, IntPtr* result)
        {
            try
            {
                if (bytes16 == null) throw new ArgumentNullException(nameof(bytes16));
                var guid = new Guid(new ReadOnlySpan<byte>(bytes16, 16));
                return Answer(guid.ToString("D"), result);
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>Parses the text with Guid.Parse and writes its 16 bytes in managed order.</summary>
        [UnmanagedCallersOnly]
        public static int GuidBytes(PyStringArg* text, byte* bytes16)
        {
            try
            {
                if (bytes16 == null) throw new ArgumentNullException(nameof(bytes16));
                string s = PyApi.Decode(text) ?? throw new ArgumentNullException(nameof(text), "Null string.");
                if (!Guid.Parse(s).TryWriteBytes(new Span<byte>(bytes16, 16)))
                    throw new InvalidOperationException("Guid.TryWriteBytes failed.");
                return 1;
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The bytes of the record as lowercase hex, "null" for length -1.</summary>
        [UnmanagedCallersOnly]
        public static int BytesHex(PyBytesArg* arg, IntPtr* result)
        {
            try
            {
                if (arg == null) throw new ArgumentNullException(nameof(arg));
                if (arg->Length == -1) return Answer("null", result);
                if (arg->Length < 0) throw new ArgumentException($"Invalid byte count {arg->Length}.");
                if (arg->Length > 0 && arg->Data == null) throw new ArgumentException("Bytes record without data.");
                var bytes = new ReadOnlySpan<byte>(arg->Data, arg->Length);
                return Answer(Convert.ToHexString(bytes).ToLowerInvariant(), result);
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The bytes of a hex text handed back through the registered bytes builder.</summary>
        [UnmanagedCallersOnly]
        public static int BytesFromHex(PyStringArg* hex, IntPtr* result)
        {
            try
            {
                if (result == null) throw new ArgumentNullException(nameof(result));
                string s = PyApi.Decode(hex) ?? throw new ArgumentNullException(nameof(hex), "Null string.");
                *result = PyApi.NewBytes(Convert.FromHexString(s));
                return 1;
            }
            catch (Exception e) { return Fail(e); }
        }
    }
}
