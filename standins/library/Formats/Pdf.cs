using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// A plain text PDF: the sheets as fixed-width text (Courier, WinAnsi), A4 pages of up to
    /// 56 lines, uncompressed content streams and a cross-reference table. Characters outside
    /// Latin-1 print as "?".
    /// </summary>
    internal static class Pdf
    {
        private const int LinesPerPage = 56;
        private const int ColumnWidth = 16;
        private const int LineWidth = 90;

        public static byte[] Write(WorkbookSource source, IReadOnlyList<Sheet> sheets, string? author)
        {
            var lines = new List<string>();
            string title = source.FileName ?? source.Uid ?? "Workbook";
            lines.Add(title);
            lines.Add("");
            foreach (Sheet sheet in sheets)
            {
                lines.Add("Sheet: " + sheet.Name);
                lines.Add(new string('-', Math.Min(LineWidth, 7 + sheet.Name.Length)));
                foreach (List<object?> row in sheet.ToRows())
                {
                    var sb = new StringBuilder();
                    foreach (object? v in row)
                    {
                        string t = CellValues.Text(v);
                        if (t.Length > ColumnWidth - 1) t = t.Substring(0, ColumnWidth - 2) + "~";
                        sb.Append(t.PadRight(ColumnWidth));
                    }
                    string line = sb.ToString().TrimEnd();
                    lines.Add(line.Length > LineWidth ? line.Substring(0, LineWidth) : line);
                }
                lines.Add("");
            }

            var pages = new List<List<string>>();
            for (int i = 0; i < lines.Count; i += LinesPerPage)
                pages.Add(lines.GetRange(i, Math.Min(LinesPerPage, lines.Count - i)));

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
