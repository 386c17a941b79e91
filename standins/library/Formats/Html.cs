using System.Collections.Generic;
using System.Net;
using System.Text;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>An html page with one table per sheet.</summary>
    internal static class Html
    {
        public static string Write(WorkbookSource source, IReadOnlyList<Sheet> sheets)
        {
            var sb = new StringBuilder();
            string title = source.FileName ?? source.Uid ?? "Workbook";
            sb.Append("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
            sb.Append("<title>").Append(WebUtility.HtmlEncode(title)).Append("</title>\n");
            sb.Append("<meta name=\"vellum-uid\" content=\"").Append(WebUtility.HtmlEncode(source.Uid ?? "")).Append("\">\n");
            sb.Append("</head>\n<body>\n");
            foreach (Sheet sheet in sheets)
            {
                sb.Append("<h2>").Append(WebUtility.HtmlEncode(sheet.Name)).Append("</h2>\n");
                sb.Append("<table class=\"sheet\" data-sheet=\"").Append(WebUtility.HtmlEncode(sheet.Name)).Append("\">\n");
                List<List<object?>> rows = sheet.ToRows();
                int width = 0;
                foreach (var r in rows) width = System.Math.Max(width, r.Count);
                foreach (List<object?> row in rows)
                {
                    sb.Append("<tr>");
                    for (int c = 0; c < width; c++)
                    {
                        object? v = c < row.Count ? row[c] : null;
                        sb.Append(v is double ? "<td class=\"n\">" : "<td>");
                        sb.Append(WebUtility.HtmlEncode(CellValues.Text(v))).Append("</td>");
                    }
                    sb.Append("</tr>\n");
                }
                sb.Append("</table>\n");
            }
            sb.Append("</body>\n</html>\n");
            return sb.ToString();
        }
    }
}
