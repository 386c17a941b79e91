using System;
using System.Globalization;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the date, time, duration and decimal records. The *Text probes take a
    /// record exactly as the native converters fill it and answer .NET's own text of the
    /// value it stands for (a new Python str); the Parse* probes let .NET parse a text and
    /// write the record of the value, so the converters back to Python are checked against
    /// .NET's own encoding. Every probe returns 1 on success and 0 with the error reported
    /// or pending.
    ///
    /// DateTime words are reinterpreted as System.DateTime itself (one 64-bit field: ticks in
    /// bits 0-61, kind in bits 62-63), so the native layout is checked, not assumed.
    /// </summary>
    public static unsafe class ValueProbes
    {
        private const long TicksMask = (1L << 62) - 1;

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

        private static string Decode(PyStringArg* text) =>
            PyApi.Decode(text) ?? throw new ArgumentNullException(nameof(text), "Null string.");

        private static DateTime FromWord(long word)
        {
            if ((word & TicksMask) > DateTime.MaxValue.Ticks)
                throw new ArgumentOutOfRangeException(nameof(word), $"Ticks beyond DateTime.MaxValue: {word & TicksMask}.");
            return *(DateTime*)&word;
        }

        /// <summary>"Kind text": the DateTimeKind name and the round-trip ("o") text.</summary>
        [UnmanagedCallersOnly]
        public static int DateTimeText(long word, IntPtr* result)
        {
            try
            {
                DateTime value = FromWord(word);
                return Answer(value.Kind + " " + value.ToString("o", CultureInfo.InvariantCulture), result);
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The DateTimeOffset of words 0 (clock ticks, kind ignored) and 1 (offset
        /// ticks) as round-trip ("o") text; .NET refuses offsets it cannot hold.</summary>
        [UnmanagedCallersOnly]
        public static int DateTimeOffsetText(long* words, IntPtr* result)
        {
            try
            {
                if (words == null) throw new ArgumentNullException(nameof(words));
                var value = new DateTimeOffset(words[0] & TicksMask, new TimeSpan(words[1]));
                return Answer(value.ToString("o", CultureInfo.InvariantCulture), result);
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The TimeSpan of the ticks as constant ("c") text.</summary>
        [UnmanagedCallersOnly]
        public static int TimeSpanText(long ticks, IntPtr* result)
        {
            try { return Answer(new TimeSpan(ticks).ToString("c", CultureInfo.InvariantCulture), result); }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>The decimal of the four words (lo, mid, hi, flags), which .NET validates,
        /// as invariant text (trailing zeros show the scale).</summary>
        [UnmanagedCallersOnly]
        public static int DecimalText(uint* words, IntPtr* result)
        {
            try
            {
                if (words == null) throw new ArgumentNullException(nameof(words));
                var value = new decimal(new[] { (int)words[0], (int)words[1], (int)words[2], (int)words[3] });
                return Answer(value.ToString(CultureInfo.InvariantCulture), result);
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>DateTime.Parse of the invariant text with the given kind (0 Unspecified,
        /// 1 Utc, 2 Local), written as the DateTime's own 64-bit word.</summary>
        [UnmanagedCallersOnly]
        public static int ParseDateTime(PyStringArg* text, int kind, long* word)
        {
            try
            {
                if (word == null) throw new ArgumentNullException(nameof(word));
                DateTime value = DateTime.SpecifyKind(
                    DateTime.Parse(Decode(text), CultureInfo.InvariantCulture, DateTimeStyles.None),
                    (DateTimeKind)kind);
                *word = *(long*)&value;
                return 1;
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>DateTimeOffset.Parse of the invariant text: word 0 its clock ticks, word 1
        /// its offset ticks.</summary>
        [UnmanagedCallersOnly]
        public static int ParseDateTimeOffset(PyStringArg* text, long* words)
        {
            try
            {
                if (words == null) throw new ArgumentNullException(nameof(words));
                DateTimeOffset value = DateTimeOffset.Parse(Decode(text), CultureInfo.InvariantCulture);
                words[0] = value.DateTime.Ticks;
                words[1] = value.Offset.Ticks;
                return 1;
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>TimeSpan.ParseExact of constant ("c") text, written as ticks.</summary>
        [UnmanagedCallersOnly]
        public static int ParseTimeSpan(PyStringArg* text, long* ticks)
        {
            try
            {
                if (ticks == null) throw new ArgumentNullException(nameof(ticks));
                *ticks = TimeSpan.ParseExact(Decode(text), "c", CultureInfo.InvariantCulture).Ticks;
                return 1;
            }
            catch (Exception e) { return Fail(e); }
        }

        /// <summary>decimal.Parse of invariant text (exponents allowed), written as
        /// decimal.GetBits: lo, mid, hi, flags.</summary>
        [UnmanagedCallersOnly]
        public static int ParseDecimal(PyStringArg* text, uint* words)
        {
            try
            {
                if (words == null) throw new ArgumentNullException(nameof(words));
                decimal value = decimal.Parse(Decode(text), NumberStyles.Float, CultureInfo.InvariantCulture);
                int[] bits = decimal.GetBits(value);
                for (int i = 0; i < 4; i++) words[i] = (uint)bits[i];
                return 1;
            }
            catch (Exception e) { return Fail(e); }
        }
    }
}
