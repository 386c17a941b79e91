// Reading and writing delimited text (CSV, TSV).
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using System.Text.RegularExpressions;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// Delimited text (RFC 4180 quoting) with ',', ';', tab or '|' (detected from the body of
    /// the text when not given). On reading, an unquoted field that reads as a number becomes a
    /// number (but one written with leading zeros, such as a postcode 08123, stays text) and
    /// TRUE/FALSE a boolean; an empty unquoted field is an empty cell and a quoted field is
    /// always text (so "" is an empty string). The writer quotes what the reader would
    /// otherwise read differently, so text survives a round trip.
    /// </summary>
    internal static class Csv
    {
        private static readonly Regex NumberPattern =
            new Regex(@"^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$", RegexOptions.CultureInvariant);

        public static Sheet Read(string text, char separator, string sheetName)
        {
            var sheet = new Sheet(sheetName);
            int row = 0, col = 0, i = 0, n = text.Length;
            var field = new StringBuilder();
            bool quoted = false, any = false;
            while (i < n)
            {
                char ch = text[i];
                if (quoted)
                {
                    if (ch == '"')
                    {
                        if (i + 1 < n && text[i + 1] == '"')
                        {
                            field.Append('"');
                            i += 2;
                            continue;
                        }
                        quoted = false;
                        i++;
                        continue;
                    }
                    field.Append(ch);
                    i++;
                    continue;
                }
                if (ch == '"' && field.Length == 0 && !any)
                {
                    quoted = true;
                    any = true;
                    i++;
                    continue;
                }
                if (ch == separator)
                {
                    Store(sheet, row, col, field, any);
                    col++;
                    any = false;
                    i++;
                    continue;
                }
                if (ch == '\r' || ch == '\n')
                {
                    Store(sheet, row, col, field, any);
                    row++;
                    col = 0;
                    any = false;
                    i += ch == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1;
                    continue;
                }
                field.Append(ch);
                i++;
            }
            if (quoted) throw new InvalidDataException($"Unterminated quoted field in row {row + 1}.");
            if (field.Length > 0 || any || col > 0) Store(sheet, row, col, field, any);
            return sheet;
        }

        private static void Store(Sheet sheet, int row, int col, StringBuilder field, bool quoted)
        {
            string s = field.ToString();
            field.Clear();
            if (row >= CellRef.MaxRows || col >= CellRef.MaxColumns)
                throw new InvalidDataException($"The text has more than {CellRef.MaxRows} rows or {CellRef.MaxColumns} columns.");
            object? value;
            if (quoted) value = s;
            else if (s.Length == 0) value = null;
            else value = Typed(s);
            if (value != null) sheet.SetCell(row, col, value);
        }

        private static readonly Regex LeadingZero = new Regex(@"^[+-]?0[0-9]", RegexOptions.CultureInvariant);

        private static readonly char[] Separators = { ',', '\t', ';', '|' };   // in order of preference on a tie
        private const int SampleRecords = 200, SampleChars = 1 << 16;

        /// <summary>The separator of delimited text, judged by the body of the text rather than
        /// its first line: each candidate splits the records of the sample (its first 64 KiB, up
        /// to 200 records, blank ones skipped, quotes read as the reader reads them) into fields,
        /// and counts the records with its most frequent number of fields above one. Title lines
        /// and notes around the table split differently from it, so they do not count. The most
        /// such records win, then the most fields, then the split that keeps numbers whole (see
        /// <see cref="Wholeness"/>: a semicolon table of decimal-comma numbers splits into as
        /// many fields on its commas), then the order ',', tab, ';', '|'; ',' when no candidate
        /// splits any record.</summary>
        public static char DetectSeparator(string text)
        {
            char best = ',';
            int bestRecords = 0, bestFields = 0;
            int? bestWholeness = null;
            var counts = new Dictionary<int, int>();
            foreach (char sep in Separators)
            {
                counts.Clear();
                CountFields(text, sep, counts);
                int records = 0, fields = 0;
                foreach (var kv in counts)
                    if (kv.Key > 1 && (kv.Value > records || (kv.Value == records && kv.Key > fields)))
                        (fields, records) = (kv.Key, kv.Value);
                bool tie = records > 0 && records == bestRecords && fields == bestFields;
                int? wholeness = null;
                if (tie)
                {
                    bestWholeness ??= Wholeness(text, best);
                    wholeness = Wholeness(text, sep);
                }
                if (records > bestRecords || (records == bestRecords && fields > bestFields) || (tie && wholeness > bestWholeness))
                    (best, bestRecords, bestFields, bestWholeness) = (sep, records, fields, wholeness);
            }
            return best;
        }

        /// <summary>How well a separator's split of the sample keeps numbers whole: the unquoted
        /// fields that are decimal-comma numbers ("1,5", kept whole) less the separators standing
        /// between two digits (each cuts a run of digits apart).</summary>
        private static int Wholeness(string text, char sep)
        {
            int limit = Math.Min(text.Length, SampleChars), score = 0, start = 0;
            bool quoted = false;
            for (int i = 0; i <= limit; i++)
            {
                char ch = i < limit ? text[i] : '\n';
                if (ch == '"') quoted = !quoted;
                if (quoted || (ch != sep && ch != '\r' && ch != '\n')) continue;
                if (DecimalComma.IsMatch(text.AsSpan(start, i - start))) score++;
                if (ch == sep && i > 0 && i + 1 < limit && char.IsAsciiDigit(text[i - 1]) && char.IsAsciiDigit(text[i + 1])) score--;
                start = i + 1;
            }
            return score;
        }

        private static readonly Regex DecimalComma = new Regex(@"^\s*[+-]?\d+,\d+\s*$", RegexOptions.CultureInvariant);

        /// <summary>How many records of the sample have each number of fields with this separator.
        /// A quote opens a field only at its start, as in <see cref="Read"/>; a record where the
        /// separator leaves a quote inside a field or text after a closing quote (it splits a
        /// quoted field) does not fit, and neither does a record cut by the end of the sample.</summary>
        private static void CountFields(string text, char sep, Dictionary<int, int> counts)
        {
            int limit = Math.Min(text.Length, SampleChars), records = 0, fields = 1;
            bool quoted = false, closed = false, stray = false, fieldStart = true, blank = true;
            for (int i = 0; i < limit && records < SampleRecords; i++)
            {
                char ch = text[i];
                if (quoted)
                {
                    if (ch == '"')
                    {
                        if (i + 1 < limit && text[i + 1] == '"') i++;
                        else (quoted, closed) = (false, true);
                    }
                    continue;
                }
                if (ch == sep)
                {
                    fields++;
                    fieldStart = true;
                    closed = blank = false;
                }
                else if (ch == '\r' || ch == '\n')
                {
                    if (!blank && !stray)
                    {
                        counts[fields] = counts.GetValueOrDefault(fields) + 1;
                        records++;
                    }
                    fields = 1;
                    fieldStart = blank = true;
                    closed = stray = false;
                }
                else
                {
                    stray |= closed || (ch == '"' && !fieldStart);
                    quoted = ch == '"' && fieldStart;
                    fieldStart = false;
                    blank &= !quoted && char.IsWhiteSpace(ch);
                }
            }
            if (!blank && !quoted && !stray && limit == text.Length && records < SampleRecords)
                counts[fields] = counts.GetValueOrDefault(fields) + 1;
        }

        private static object Typed(string s)
        {
            if (NumberPattern.IsMatch(s) && !LeadingZero.IsMatch(s) &&
                double.TryParse(s, NumberStyles.Float, CultureInfo.InvariantCulture, out double d) && double.IsFinite(d))
                return d;
            if (s.Equals("TRUE", StringComparison.OrdinalIgnoreCase)) return true;
            if (s.Equals("FALSE", StringComparison.OrdinalIgnoreCase)) return false;
            return s;
        }

        public static string Write(Sheet sheet, char separator)
        {
            ExportSize.CheckString("CSV", Least(sheet, null), tally => Least(sheet, tally));
            var sb = new StringBuilder();
            foreach (List<object?> row in sheet.ToRows())
            {
                for (int c = 0; c < row.Count; c++)
                {
                    if (c > 0) sb.Append(separator);
                    object? v = row[c];
                    if (v is string s) AppendText(sb, s, separator);
                    else sb.Append(CellValues.Text(v));
                }
                sb.Append("\r\n");
            }
            return sb.ToString();
        }

        /// <summary>The characters the text takes at least: each text of a cell in full (see
        /// <see cref="ExportSize"/>).</summary>
        private static long Least(Sheet sheet, Repeats? tally)
        {
            long n = 0;
            foreach (object v in sheet.Cells.Values)
                if (v is string s)
                {
                    n += s.Length;
                    tally?.Text(s, "text", s.Length);
                }
            return n;
        }

        private static void AppendText(StringBuilder sb, string s, char separator)
        {
            bool quote = s.Length == 0 || s.IndexOf(separator) >= 0 || s.IndexOfAny(new[] { '"', '\r', '\n' }) >= 0
                         || !(Typed(s) is string);
            if (!quote)
            {
                sb.Append(s);
                return;
            }
            sb.Append('"').Append(s.Replace("\"", "\"\"")).Append('"');
        }

        /// <summary>Text of a byte buffer: a UTF-8 or UTF-16 byte order mark decides; without one,
        /// UTF-8 when the bytes are valid UTF-8, else Windows-1252 (the usual 8-bit encoding
        /// of such files; it agrees with Latin-1 except on 0x80-0x9F, where Latin-1 has only
        /// control characters).</summary>
        public static string Decode(byte[] bytes)
        {
            ReadOnlySpan<byte> b = bytes;
            if (b.StartsWith(new byte[] { 0xEF, 0xBB, 0xBF })) return Encoding.UTF8.GetString(b.Slice(3));
            if (b.StartsWith(new byte[] { 0xFF, 0xFE })) return Encoding.Unicode.GetString(b.Slice(2));
            if (b.StartsWith(new byte[] { 0xFE, 0xFF })) return Encoding.BigEndianUnicode.GetString(b.Slice(2));
            try
            {
                return new UTF8Encoding(false, throwOnInvalidBytes: true).GetString(b);
            }
            catch (DecoderFallbackException)
            {
                return Windows1252(b);
            }
        }

        // 0x80-0x9F in Windows-1252; the five bytes it leaves undefined keep their Latin-1 value.
        private const string High1252 =
            "\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F" +
            "\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178";

        private static string Windows1252(ReadOnlySpan<byte> b) => string.Create(b.Length, b.ToArray(), (chars, bytes) =>
        {
            for (int i = 0; i < bytes.Length; i++)
            {
                byte x = bytes[i];
                chars[i] = x >= 0x80 && x < 0xA0 ? High1252[x - 0x80] : (char)x;
            }
        });
    }
}
