using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using System.Text.RegularExpressions;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// Delimited text (RFC 4180 quoting) with ',' or tab. On reading, an unquoted field that
    /// reads as a number becomes a number and TRUE/FALSE a boolean; an empty unquoted field is
    /// an empty cell and a quoted field is always text (so "" is an empty string). The writer
    /// quotes what the reader would otherwise read differently, so text survives a round trip.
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

        private static object Typed(string s)
        {
            if (NumberPattern.IsMatch(s) &&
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
        /// UTF-8 when the bytes are valid UTF-8, else Latin-1.</summary>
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
                return Encoding.Latin1.GetString(b);
            }
        }
    }
}
