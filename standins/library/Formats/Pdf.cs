// Writing a workbook as a plain text PDF.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// A plain text PDF: the sheets as fixed-width tables (Courier, WinAnsi) on A4 pages of
    /// up to 56 lines, uncompressed content streams and a cross-reference table. Every cell
    /// of every column is printed in full: each line starts with the row number, a header
    /// line names the columns, the columns that do not fit across a page go on further
    /// pages, text longer than its column wraps (line breaks inside cells are kept) and
    /// numbers (dates and times as their number format shows them) are never cut. Only rows
    /// and columns that hold cells are printed, so the size follows the cells present.
    /// Characters outside Latin-1 print as "?".
    /// </summary>
    internal static class Pdf
    {
        private const int LinesPerPage = 56;
        private const int LineWidth = 85;      // Courier 10 pt across A4 within 40 pt margins
        private const int TextWidth = 30;      // text wider than this wraps
        private const int Gap = 2;

        public static byte[] Write(WorkbookSource source, IReadOnlyList<Sheet> sheets, string? author, bool date1904)
        {
            ExportSize.Check("pdf", Least(sheets, null), ExportSize.MaxArrayBytes, "bytes", "bytes an array holds", tally => Least(sheets, tally));
            string title = source.Title;
            var pages = new List<List<string>>();
            var first = new List<string> { title, "" };
            foreach (Sheet sheet in sheets)
                Layout(sheet, pages, first, date1904);
            if (first.Count > 0) pages.Add(first);
            // Objects: 1 catalog, 2 page tree, 3 font, 4 info, then a page and its content per page.
            var objects = new List<byte[]>();
            var kids = new StringBuilder();
            for (int p = 0; p < pages.Count; p++)
                kids.Append(5 + 2 * p).Append(" 0 R ");
            objects.Add(Ascii("<< /Type /Catalog /Pages 2 0 R >>"));
            objects.Add(Ascii($"<< /Type /Pages /Kids [ {kids}] /Count {pages.Count} >>"));
            objects.Add(Ascii("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"));
            var info = new List<byte>(Ascii("<< /Producer (Orlask.SheetVellum) /Title "));
            info.AddRange(PdfString(title));
            if (!string.IsNullOrEmpty(author))
            {
                info.AddRange(Ascii(" /Author "));
                info.AddRange(PdfString(author!));
            }
            info.AddRange(Ascii(" >>"));
            objects.Add(info.ToArray());
            for (int p = 0; p < pages.Count; p++)
            {
                objects.Add(Ascii($"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " +
                                  $"/Resources << /Font << /F1 3 0 R >> >> /Contents {6 + 2 * p} 0 R >>"));
                var content = new List<byte>(Ascii("BT\n/F1 10 Tf\n12 TL\n40 800 Td\n"));
                foreach (string line in pages[p])
                {
                    content.AddRange(PdfString(line));
                    content.AddRange(Ascii(" Tj T*\n"));
                }
                content.AddRange(Ascii("ET\n"));
                var stream = new List<byte>(Ascii($"<< /Length {content.Count} >>\nstream\n"));
                stream.AddRange(content);
                stream.AddRange(Ascii("\nendstream"));
                objects.Add(stream.ToArray());
            }

            var ms = new MemoryStream();
            Put(ms, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
            var offsets = new List<long>();
            for (int i = 0; i < objects.Count; i++)
            {
                offsets.Add(ms.Position);
                Put(ms, $"{i + 1} 0 obj\n");
                ms.Write(objects[i]);
                Put(ms, "\nendobj\n");
            }
            long xref = ms.Position;
            Put(ms, $"xref\n0 {objects.Count + 1}\n0000000000 65535 f \n");
            foreach (long off in offsets) Put(ms, off.ToString("D10", CultureInfo.InvariantCulture) + " 00000 n \n");
            Put(ms, $"trailer\n<< /Size {objects.Count + 1} /Root 1 0 R /Info 4 0 R >>\nstartxref\n{xref}\n%%EOF\n");
            return ms.ToArray();
        }

        /// <summary>Lays a sheet out as pages of lines: per band of columns that fit across a
        /// page, a heading, a header line of column names and one line (or more, where a cell
        /// wraps) per row holding cells in the band. <paramref name="pending"/> holds lines
        /// that start the next page (the title before the first band).</summary>
        private static void Layout(Sheet sheet, List<List<string>> pages, List<string> pending, bool date1904)
        {
            // Column widths: numbers in full, text up to TextWidth, at least the column name.
            var widths = new SortedDictionary<int, int>();
            int lastRow = 0;
            foreach (var kv in sheet.Cells)
            {
                string t = sheet.DisplayText(kv.Key.Row, kv.Key.Col, kv.Value, date1904);
                int w = kv.Value is string ? Math.Min(TextWidth, LongestLine(t)) : t.Length;
                widths.TryGetValue(kv.Key.Col, out int had);
                widths[kv.Key.Col] = Math.Max(Math.Max(had, w), CellRef.ColumnName(kv.Key.Col).Length);
                lastRow = kv.Key.Row;
            }
            int label = Math.Max(3, (lastRow + 1).ToString(CultureInfo.InvariantCulture).Length);

            // Bands of columns that fit across a page.
            var bandOf = new Dictionary<int, int>();
            var bands = new List<List<int>>();
            int used = LineWidth + 1;
            foreach (var (col, w) in widths)
            {
                if (used + Gap + w > LineWidth || bands.Count == 0)
                {
                    bands.Add(new List<int>());
                    used = label;
                }
                bands[^1].Add(col);
                bandOf[col] = bands.Count - 1;
                used += Gap + w;
            }
            var cellsOf = new List<List<(int Row, int Col, string Text)>>();
            foreach (var _ in bands) cellsOf.Add(new List<(int, int, string)>());
            foreach (var kv in sheet.Cells)
                cellsOf[bandOf[kv.Key.Col]].Add((kv.Key.Row, kv.Key.Col, sheet.DisplayText(kv.Key.Row, kv.Key.Col, kv.Value, date1904)));

            if (bands.Count == 0)
            {
                pending.Add("Sheet: " + sheet.Name + " (empty)");
                pending.Add("");
                return;
            }
            for (int b = 0; b < bands.Count; b++)
            {
                List<int> cols = bands[b];
                string range = CellRef.ColumnName(cols[0]) + (cols.Count > 1 ? "-" + CellRef.ColumnName(cols[^1]) : "");
                var header = new List<string>
                {
                    "Sheet: " + sheet.Name + (bands.Count > 1 ? $" (columns {range}, part {b + 1} of {bands.Count})" : ""),
                    Row(label, "", cols, widths, c => CellRef.ColumnName(c)),
                };
                var page = new List<string>(pending);
                pending.Clear();
                page.AddRange(header);
                List<(int Row, int Col, string Text)> cells = cellsOf[b];
                for (int i = 0; i < cells.Count;)
                {
                    int row = cells[i].Row;
                    var texts = new Dictionary<int, List<string>>();
                    int height = 1;
                    for (; i < cells.Count && cells[i].Row == row; i++)
                    {
                        List<string> pieces = Wrap(cells[i].Text, widths[cells[i].Col]);
                        texts[cells[i].Col] = pieces;
                        height = Math.Max(height, pieces.Count);
                    }
                    for (int k = 0; k < height; k++)
                    {
                        if (page.Count >= LinesPerPage)
                        {
                            pages.Add(page);
                            page = new List<string>(header);
                        }
                        string num = k == 0 ? (row + 1).ToString(CultureInfo.InvariantCulture) : "";
                        page.Add(Row(label, num, cols, widths, c => texts.TryGetValue(c, out var p) && k < p.Count ? p[k] : ""));
                    }
                }
                pages.Add(page);
            }
        }

        /// <summary>The bytes the file takes at least: the characters a text shown as it is
        /// (one without a number format) prints, and per row the lines its most broken text
        /// makes, each at least "() Tj T*\n" (see <see cref="ExportSize"/>). A long text is
        /// counted once however many cells show it.</summary>
        private static long Least(IReadOnlyList<Sheet> sheets, Repeats? tally)
        {
            const int lineBytes = 9;
            var counted = new Dictionary<string, (long Printed, long Lines)>(ReferenceEqualityComparer.Instance);
            long n = 0;
            foreach (Sheet sheet in sheets)
            {
                IReadOnlyDictionary<(int Row, int Col), string> formats = sheet.Formats;
                int row = -1;
                long lines = 0;
                foreach (var kv in sheet.Cells)
                {
                    if (kv.Key.Row != row)
                    {
                        n += lineBytes * lines;
                        (row, lines) = (kv.Key.Row, 1);
                    }
                    if (kv.Value is not string s || (formats.Count > 0 && formats.ContainsKey(kv.Key))) continue;
                    (long Printed, long Lines) p;
                    if (s.Length < 256) p = ExportSize.Printed(s);
                    else if (!counted.TryGetValue(s, out p)) counted.Add(s, p = ExportSize.Printed(s));
                    n += p.Printed;
                    lines = Math.Max(lines, p.Lines);
                    tally?.Text(s, "text", p.Printed + lineBytes * p.Lines);
                }
                n += lineBytes * lines;
            }
            return n;
        }

        private static string Row(int label, string num, List<int> cols, SortedDictionary<int, int> widths, Func<int, string> text)
        {
            var sb = new StringBuilder(num.PadLeft(label));
            foreach (int c in cols) sb.Append(' ', Gap).Append(text(c).PadRight(widths[c]));
            return sb.ToString().TrimEnd();
        }

        private static int LongestLine(string t)
        {
            int longest = 0, run = 0;
            foreach (char c in t)
            {
                if (c == '\n' || c == '\r') run = 0;
                else longest = Math.Max(longest, ++run);
            }
            return longest;
        }

        /// <summary>The lines of a cell's text in a column of the given width: line breaks
        /// kept, longer lines broken at the last space that fits, else at the width.</summary>
        private static List<string> Wrap(string text, int width)
        {
            var lines = new List<string>();
            foreach (string raw in text.Replace("\r\n", "\n").Replace('\r', '\n').Split('\n'))
            {
                string line = raw.Replace('\t', ' ');
                while (line.Length > width)
                {
                    int cut = line.LastIndexOf(' ', width);
                    if (cut <= 0) cut = width;
                    lines.Add(line.Substring(0, cut).TrimEnd());
                    line = line.Substring(cut).TrimStart(' ');
                }
                lines.Add(line);
            }
            return lines;
        }

        private static void Put(Stream s, string text) => s.Write(Encoding.Latin1.GetBytes(text));

        private static byte[] Ascii(string s) => Encoding.ASCII.GetBytes(s);

        /// <summary>A literal string in WinAnsi: Latin-1 bytes, with ( ) \ escaped and bytes
        /// outside printable ASCII as octal escapes, so the file stays 7-bit.</summary>
        private static byte[] PdfString(string s)
        {
            var sb = new StringBuilder("(");
            for (int i = 0; i < s.Length; i++)
            {
                int c = s[i];
                if (char.IsHighSurrogate(s[i]) && i + 1 < s.Length && char.IsLowSurrogate(s[i + 1])) i++;
                if (c > 0xFF || (c >= 0x80 && c < 0xA0)) c = '?';
                if (c == '(' || c == ')' || c == '\\') sb.Append('\\').Append((char)c);
                else if (c < 0x20 || c >= 0x7F) sb.Append('\\').Append(Convert.ToString(c, 8).PadLeft(3, '0'));
                else sb.Append((char)c);
            }
            sb.Append(')');
            return Ascii(sb.ToString());
        }
    }
}
