using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using System.Text.RegularExpressions;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// Delimited text (RFC 4180 quoting) with ',', ';', tab or '|' (detected from the first
    /// records when not given). On reading, an unquoted field that reads as a number becomes a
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

        /// <summary>The separator of delimited text, from up to its first 20 records (quotes
        /// respected): the candidate that splits every record into the same number of fields,
        /// the most fields winning; else the one most frequent in the first record; else ','.</summary>
        public static char DetectSeparator(string text)
        {
            var counts = new List<int[]>();
            var current = new int[Separators.Length];
            bool quoted = false, any = false;
            int limit = Math.Min(text.Length, 1 << 16);
            for (int i = 0; i < limit && counts.Count < 20; i++)
            {
                char ch = text[i];
                if (ch == '"') quoted = !quoted;
                else if (quoted) continue;
                else if (ch == '\r' || ch == '\n')
                {
                    if (any) counts.Add(current);
                    current = new int[Separators.Length];
                    any = false;
                    continue;
                }
                else
                {
                    int k = Array.IndexOf(Separators, ch);
                    if (k >= 0) current[k]++;
                }
                any = true;
            }
            if (any && counts.Count < 20 && limit == text.Length) counts.Add(current);
            if (counts.Count == 0) return ',';
            int best = -1, bestCount = 0;
            for (int k = 0; k < Separators.Length; k++)
            {
                int n = counts[0][k];
                if (n == 0 || counts.Exists(c => c[k] != n)) continue;
                if (n > bestCount)
                {
                    best = k;
                    bestCount = n;
                }
            }
            if (best < 0)
                for (int k = 0; k < Separators.Length; k++)
                    if (counts[0][k] > bestCount)
                    {
                        best = k;
                        bestCount = counts[0][k];
                    }
            return best < 0 ? ',' : Separators[best];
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
