using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Python's str() and repr() of a Python value, rebuilt by .NET from what the callback
    /// rows hand over (the stand-in reaches Python only through those rows, and none of them
    /// calls str()). The value is classified by putting it in a one-item list (fast-list
    /// rows) and reading it back with list row 1. Covers None, bool, int, float, str,
    /// bytes-like values, Decimal and DecimalTuple, date, time, datetime, timedelta, UUID,
    /// lists, tuples and managed objects (their ToString()); a Decimal or DecimalTuple is
    /// printed as the .NET decimal it converts to, and a tzinfo as a fixed-offset timezone.
    /// </summary>
    internal static unsafe class PyText
    {
        private static readonly CultureInfo Inv = CultureInfo.InvariantCulture;
        private const long TicksPerMicrosecond = 10, MicrosecondsPerDay = 86_400_000_000L;

        /// <summary>str(obj), or null (with nothing pending) when it cannot be read.</summary>
        public static string? StrOrNull(IntPtr obj)
        {
            try
            {
                return Classified(obj, (kind, payload) => Str(kind, payload, new HashSet<IntPtr>()));
            }
            catch (PyErrorPendingException)
            {
                PyApi.TakePythonError();
                return null;
            }
            catch (Exception)
            {
                return null;
            }
        }

        private static string Classified(IntPtr obj, Func<int, IntPtr, string> format)
        {
            IntPtr list = IntPtr.Zero;
            IntPtr* items = PyRows.NewFastList(1, &list);
            if (list == IntPtr.Zero) throw new PyErrorPendingException("Creating a list");
            PyApi.IncRef(obj);
            PyRows.SetFastItem(items, 0, obj);
            try
            {
                VariantArg value;
                if (PyRows.ListGetItem(list, 0, &value) != 0) throw new PyErrorPendingException("Classifying a value");
                return format(value.Kind, value.Payload);
            }
            finally
            {
                PyApi.DecRef(list);
            }
        }

        private static string Str(int kind, IntPtr obj, HashSet<IntPtr> open) => kind switch
        {
            VariantValues.KindStr => (string)VariantValues.ToManaged(kind, obj)!,
            VariantValues.KindDecimal => DecimalStr((decimal)VariantValues.ToManaged(kind, obj)!),
            VariantValues.KindDateTime => DateTimeStr(obj, ' '),
            VariantValues.KindDate => DateStr(obj),
            VariantValues.KindTime => TimeStr(obj),
            VariantValues.KindTimeDelta => TimeDeltaStr(((TimeSpan)VariantValues.ToManaged(kind, obj)!).Ticks),
            VariantValues.KindUuid => ((Guid)VariantValues.ToManaged(kind, obj)!).ToString("D"),
            VariantValues.KindClass or VariantValues.KindStruct => Handles.Get(obj).ToString() ?? "",
            _ => Repr(kind, obj, open),
        };

        private static string Repr(int kind, IntPtr obj, HashSet<IntPtr> open)
        {
            switch (kind)
            {
                case VariantValues.KindNone: return "None";
                case VariantValues.KindBool: return (bool)VariantValues.ToManaged(kind, obj)! ? "True" : "False";
                case VariantValues.KindInt: return ((IFormattable)VariantValues.ToManaged(kind, obj)!).ToString(null, Inv);
                case VariantValues.KindFloat: return FloatRepr((double)VariantValues.ToManaged(kind, obj)!);
                case VariantValues.KindStr: return QuotedRepr((string)VariantValues.ToManaged(kind, obj)!);
                case VariantValues.KindBytes: return BytesRepr((byte[])VariantValues.ToManaged(kind, obj)!);
                case VariantValues.KindDecimal: return "Decimal('" + Str(kind, obj, open) + "')";
                case VariantValues.KindDecimalTuple: return DecimalTupleRepr((decimal)VariantValues.ToManaged(kind, obj)!);
                case VariantValues.KindDateTime: return DateTimeRepr(obj);
                case VariantValues.KindDate:
                {
                    DateTime d = (DateTime)VariantValues.ToManaged(kind, obj)!;
                    return $"datetime.date({d.Year}, {d.Month}, {d.Day})";
                }
                case VariantValues.KindTime: return TimeRepr(obj);
                case VariantValues.KindTimeDelta: return TimeDeltaRepr(((TimeSpan)VariantValues.ToManaged(kind, obj)!).Ticks);
                case VariantValues.KindUuid: return "UUID('" + Str(kind, obj, open) + "')";
                case VariantValues.KindList:
                case VariantValues.KindTuple:
                    return ContainerRepr(kind, obj, open);
                default: return Str(kind, obj, open);
            }
        }

        private static string ContainerRepr(int kind, IntPtr obj, HashSet<IntPtr> open)
        {
            bool list = kind == VariantValues.KindList;
            if (!open.Add(obj)) return list ? "[...]" : "(...)";
            try
            {
                var parts = new List<string>();
                if (list)
                {
                    int n = PyRows.ListLength(obj);
                    if (n < 0) throw new PyErrorPendingException("Reading the length of a list");
                    for (int i = 0; i < n; i++)
                    {
                        VariantArg item;
                        if (PyRows.ListGetItem(obj, i, &item) != 0) throw new PyErrorPendingException("Reading a list item");
                        parts.Add(Repr(item.Kind, item.Payload, open));
                    }
                    return "[" + string.Join(", ", parts) + "]";
                }
                int m = PyRows.SequenceLength(obj);
                if (m < 0) throw new PyErrorPendingException("Reading the length of a tuple");
                for (int i = 0; i < m; i++) parts.Add(VariantValues.SequenceItem(obj, i, (k, p) => Repr(k, p, open)));
                return "(" + string.Join(", ", parts) + (m == 1 ? ",)" : ")");
            }
            finally
            {
                open.Remove(obj);
            }
        }

        // ---- Numbers ---------------------------------------------------------------------

        /// <summary>repr(float): the shortest round-trip digits, positional for decimal
        /// exponents from -4 to 16, else scientific with a two-digit exponent.</summary>
        public static string FloatRepr(double d)
        {
            if (double.IsNaN(d)) return "nan";
            if (double.IsInfinity(d)) return d > 0 ? "inf" : "-inf";
            string r = d.ToString("R", Inv);
            string sign = r.StartsWith("-", StringComparison.Ordinal) ? "-" : "";
            if (sign.Length > 0) r = r.Substring(1);
            int e = 0;
            int ePos = r.IndexOfAny(new[] { 'E', 'e' });
            if (ePos >= 0)
            {
                e = int.Parse(r.Substring(ePos + 1), NumberStyles.AllowLeadingSign, Inv);
                r = r.Substring(0, ePos);
            }
            int point = r.IndexOf('.');
            if (point < 0) point = r.Length;
            string all = r.Replace(".", "");
            int zeros = all.Length - all.TrimStart('0').Length;
            string digits = all.TrimStart('0').TrimEnd('0');
            if (digits.Length == 0) return sign + "0.0";
            int decpt = point - zeros + e;
            if (decpt > -4 && decpt <= 16)
            {
                if (decpt <= 0) return sign + "0." + new string('0', -decpt) + digits;
                if (decpt >= digits.Length) return sign + digits + new string('0', decpt - digits.Length) + ".0";
                return sign + digits.Substring(0, decpt) + "." + digits.Substring(decpt);
            }
            int exp = decpt - 1;
            string mantissa = digits.Length > 1 ? digits[0] + "." + digits.Substring(1) : digits;
            return sign + mantissa + "e" + (exp < 0 ? "-" : "+") + Math.Abs(exp).ToString("00", Inv);
        }

        private static (int sign, string digits, int exponent) DecimalParts(decimal m)
        {
            Span<int> w = stackalloc int[4];
            decimal.GetBits(m, w);
            UInt128 mantissa = ((UInt128)(uint)w[2] << 64) | ((UInt128)(uint)w[1] << 32) | (uint)w[0];
            int scale = (w[3] >> 16) & 0xFF;
            return (w[3] < 0 ? 1 : 0, mantissa.ToString(Inv), -scale);
        }

        /// <summary>str(Decimal) of the decimal's sign, digits and exponent.</summary>
        private static string DecimalStr(decimal m)
        {
            (int sign, string digits, int exp) = DecimalParts(m);
            int left = exp + digits.Length;
            int dot = exp <= 0 && left > -6 ? left : 1;
            string intPart, fracPart;
            if (dot <= 0)
            {
                intPart = "0";
                fracPart = "." + new string('0', -dot) + digits;
            }
            else if (dot >= digits.Length)
            {
                intPart = digits + new string('0', dot - digits.Length);
                fracPart = "";
            }
            else
            {
                intPart = digits.Substring(0, dot);
                fracPart = "." + digits.Substring(dot);
            }
            string expPart = left == dot ? "" : "E" + (left - dot).ToString("+0;-0", Inv);
            return (sign == 1 ? "-" : "") + intPart + fracPart + expPart;
        }

        private static string DecimalTupleRepr(decimal m)
        {
            (int sign, string digits, int exp) = DecimalParts(m);
            string tuple = string.Join(", ", digits.Select(c => c.ToString()));
            if (digits.Length == 1) tuple += ",";
            return $"DecimalTuple(sign={sign}, digits=({tuple}), exponent={exp.ToString(Inv)})";
        }

        // ---- Strings ---------------------------------------------------------------------

        private static string QuotedRepr(string s)
        {
            char quote = s.Contains('\'') && !s.Contains('"') ? '"' : '\'';
            var sb = new StringBuilder().Append(quote);
            for (int i = 0; i < s.Length; i++)
            {
                char c = s[i];
                int cp = c;
                bool pair = char.IsHighSurrogate(c) && i + 1 < s.Length && char.IsLowSurrogate(s[i + 1]);
                if (pair) cp = char.ConvertToUtf32(c, s[i + 1]);
                if (c == quote || c == '\\') sb.Append('\\').Append(c);
                else if (c == '\t') sb.Append("\\t");
                else if (c == '\n') sb.Append("\\n");
                else if (c == '\r') sb.Append("\\r");
                else if (cp < 0x20 || cp == 0x7F) sb.Append("\\x").Append(cp.ToString("x2", Inv));
                else if (cp < 0x7F || Printable(cp)) sb.Append(pair ? s.Substring(i, 2) : c.ToString());
                else if (cp <= 0xFF) sb.Append("\\x").Append(cp.ToString("x2", Inv));
                else if (cp <= 0xFFFF) sb.Append("\\u").Append(cp.ToString("x4", Inv));
                else sb.Append("\\U").Append(cp.ToString("x8", Inv));
                if (pair) i++;
            }
            return sb.Append(quote).ToString();
        }

        private static bool Printable(int cp)
        {
            if (cp >= 0xD800 && cp <= 0xDFFF) return false;
            switch (System.Text.Rune.GetUnicodeCategory(new System.Text.Rune(cp)))
            {
                case UnicodeCategory.Control:
                case UnicodeCategory.Format:
                case UnicodeCategory.PrivateUse:
                case UnicodeCategory.OtherNotAssigned:
                case UnicodeCategory.LineSeparator:
                case UnicodeCategory.ParagraphSeparator:
                case UnicodeCategory.SpaceSeparator:
                    return false;
                default:
                    return true;
            }
        }

        private static string BytesRepr(byte[] bytes)
        {
            char quote = bytes.Contains((byte)'\'') && !bytes.Contains((byte)'"') ? '"' : '\'';
            var sb = new StringBuilder("b").Append(quote);
            foreach (byte b in bytes)
            {
                if (b == quote || b == '\\') sb.Append('\\').Append((char)b);
                else if (b == '\t') sb.Append("\\t");
                else if (b == '\n') sb.Append("\\n");
                else if (b == '\r') sb.Append("\\r");
                else if (b < 0x20 || b >= 0x7F) sb.Append("\\x").Append(b.ToString("x2", Inv));
                else sb.Append((char)b);
            }
            return sb.Append(quote).ToString();
        }

        // ---- Dates and times -------------------------------------------------------------

        /// <summary>The two words of a datetime or time row: (wall-clock DateTime, offset
        /// ticks or null when naive).</summary>
        private static (DateTime wall, long? offset) Words(IntPtr obj, bool time)
        {
            long* w = stackalloc long[2];
            int code = (time ? PyRows.ReadTime : PyRows.ReadDateTime)(obj, w);
            if (code == 0) throw new PyErrorPendingException("Reading a datetime or time");
            return (PyValues.DateTimeOfWord(w[0]), code == 2 ? w[1] : (long?)null);
        }

        private static long Microseconds(DateTime t) => t.Ticks / TicksPerMicrosecond % 1_000_000;

        private static string ClockStr(DateTime t)
        {
            string s = $"{t.Hour:00}:{t.Minute:00}:{t.Second:00}";
            long us = Microseconds(t);
            return us != 0 ? s + "." + us.ToString("000000", Inv) : s;
        }

        private static string OffsetStr(long ticks)
        {
            string sign = ticks < 0 ? "-" : "+";
            long us = Math.Abs(ticks) / TicksPerMicrosecond;
            long seconds = us / 1_000_000;
            us %= 1_000_000;
            string s = $"{sign}{seconds / 3600:00}:{seconds / 60 % 60:00}";
            if (seconds % 60 != 0 || us != 0) s += $":{seconds % 60:00}";
            if (us != 0) s += "." + us.ToString("000000", Inv);
            return s;
        }

        private static string DateStr(IntPtr obj)
        {
            DateTime d = (DateTime)VariantValues.ToManaged(VariantValues.KindDate, obj)!;
            return $"{d.Year:0000}-{d.Month:00}-{d.Day:00}";
        }

        private static string DateTimeStr(IntPtr obj, char separator)
        {
            (DateTime t, long? offset) = Words(obj, false);
            return $"{t.Year:0000}-{t.Month:00}-{t.Day:00}{separator}{ClockStr(t)}" + (offset is long o ? OffsetStr(o) : "");
        }

        private static string TimeStr(IntPtr obj)
        {
            (DateTime t, long? offset) = Words(obj, true);
            return ClockStr(t) + (offset is long o ? OffsetStr(o) : "");
        }

        private static string ClockArgs(DateTime t)
        {
            long us = Microseconds(t);
            string s = $"{t.Hour}, {t.Minute}";
            if (t.Second != 0 || us != 0) s += $", {t.Second}";
            if (us != 0) s += $", {us}";
            return s;
        }

        private static string TzRepr(long? offset) => offset switch
        {
            null => "",
            0 => ", tzinfo=datetime.timezone.utc",
            long o => ", tzinfo=datetime.timezone(" + TimeDeltaRepr(o) + ")",
        };

        private static string DateTimeRepr(IntPtr obj)
        {
            (DateTime t, long? offset) = Words(obj, false);
            return $"datetime.datetime({t.Year}, {t.Month}, {t.Day}, {ClockArgs(t)}{TzRepr(offset)})";
        }

        private static string TimeRepr(IntPtr obj)
        {
            (DateTime t, long? offset) = Words(obj, true);
            return $"datetime.time({ClockArgs(t)}{TzRepr(offset)})";
        }

        /// <summary>A timedelta's (days, seconds, microseconds) as Python normalises them:
        /// seconds and microseconds never negative.</summary>
        private static (long days, long seconds, long us) TimeDeltaParts(long ticks)
        {
            long total = ticks / TicksPerMicrosecond;
            long days = total / MicrosecondsPerDay;
            long rest = total % MicrosecondsPerDay;
            if (rest < 0)
            {
                days--;
                rest += MicrosecondsPerDay;
            }
            return (days, rest / 1_000_000, rest % 1_000_000);
        }

        private static string TimeDeltaStr(long ticks)
        {
            (long days, long seconds, long us) = TimeDeltaParts(ticks);
            string s = $"{seconds / 3600}:{seconds / 60 % 60:00}:{seconds % 60:00}";
            if (days != 0) s = $"{days} day{(Math.Abs(days) != 1 ? "s" : "")}, " + s;
            if (us != 0) s += "." + us.ToString("000000", Inv);
            return s;
        }

        private static string TimeDeltaRepr(long ticks)
        {
            (long days, long seconds, long us) = TimeDeltaParts(ticks);
            var args = new List<string>();
            if (days != 0) args.Add($"days={days}");
            if (seconds != 0) args.Add($"seconds={seconds}");
            if (us != 0) args.Add($"microseconds={us}");
            return "datetime.timedelta(" + (args.Count == 0 ? "0" : string.Join(", ", args)) + ")";
        }
    }
}
