// Writing a workbook as an html page of one table per sheet.
using System;
using System.Collections.Generic;
using System.Net;
using System.Text;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>An html page with one table per sheet; its size follows the cells present,
    /// not the sheet's extent. Dates and times show by their number format; line breaks
    /// inside a cell show as line breaks.</summary>
    internal static class Html
    {
        /// <summary>The widest colspan browsers honour; wider gaps are several cells.</summary>
        private const int MaxColspan = 1000;

        private static readonly char[] LineBreaks = { '\r', '\n' };

        public static string Write(WorkbookSource source, IReadOnlyList<Sheet> sheets, bool date1904)
        {
            ExportSize.CheckString("html", Least(sheets, null), tally => Least(sheets, tally));
            var sb = new StringBuilder();
            string title = source.Title;
            sb.Append("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
            sb.Append("<title>").Append(WebUtility.HtmlEncode(title)).Append("</title>\n");
            sb.Append("<meta name=\"vellum-uid\" content=\"").Append(WebUtility.HtmlEncode(source.Uid ?? "")).Append("\">\n");
            sb.Append("</head>\n<body>\n");
            foreach (Sheet sheet in sheets)
            {
                sb.Append("<h2>").Append(WebUtility.HtmlEncode(sheet.Name)).Append("</h2>\n");
                sb.Append("<table class=\"sheet\" data-sheet=\"").Append(WebUtility.HtmlEncode(sheet.Name)).Append("\">\n");
                // Only rows and cells present are written: a gap in a row is a cell spanning it
                // (several, past MaxColspan columns), and a row after skipped empty rows names
                // its number (data-row, 1-based).
                int row = -1, col = 0;
                foreach (var kv in sheet.Cells)
                {
                    if (kv.Key.Row != row)
                    {
                        if (row >= 0) sb.Append("</tr>\n");
                        if (kv.Key.Row == row + 1) sb.Append("<tr>");
                        else sb.Append("<tr data-row=\"").Append(kv.Key.Row + 1).Append("\">");
                        row = kv.Key.Row;
                        col = 0;
                    }
                    for (int gap = kv.Key.Col - col; gap > 0; gap -= MaxColspan)
                    {
                        if (gap == 1) sb.Append("<td></td>");
                        else sb.Append("<td colspan=\"").Append(Math.Min(gap, MaxColspan)).Append("\"></td>");
                    }
                    sb.Append(kv.Value is double ? "<td class=\"n\">" : "<td>");
                    string text = WebUtility.HtmlEncode(sheet.DisplayText(kv.Key.Row, kv.Key.Col, kv.Value, date1904));
                    if (text.IndexOfAny(LineBreaks) >= 0) text = text.Replace("\r\n", "<br>").Replace("\n", "<br>").Replace("\r", "<br>");
                    sb.Append(text).Append("</td>");
                    col = kv.Key.Col + 1;
                }
                if (row >= 0) sb.Append("</tr>\n");
                sb.Append("</table>\n");
            }
            sb.Append("</body>\n</html>\n");
            return sb.ToString();
        }

        /// <summary>The characters the page takes at least: a cell's tags, and a text shown
        /// as it is (one without a number format) in full (see <see cref="ExportSize"/>).</summary>
        private static long Least(IReadOnlyList<Sheet> sheets, Repeats? tally)
        {
            long n = 0;
            foreach (Sheet sheet in sheets)
            {
                IReadOnlyDictionary<(int Row, int Col), string> formats = sheet.Formats;
                foreach (var kv in sheet.Cells)
                {
                    n += "<td></td>".Length;
                    if (kv.Value is string s && (formats.Count == 0 || !formats.ContainsKey(kv.Key)))
                    {
                        n += s.Length;
                        tally?.Text(s, "text", s.Length);
                    }
                }
            }
            return n;
        }
    }
}
