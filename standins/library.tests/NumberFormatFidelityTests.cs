using System;
using System.Collections.Generic;
using System.Linq;
using System.Text.Json;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    public class NumberFormatFidelityTests
    {
        // Built-in ids a cell may carry: the general ones, the en-US currency and accounting
        // ones (what writers store for "$1,234.50"), East Asian dates and ids with no known code.
        private static readonly int[] Ids = { 5, 6, 7, 8, 14, 22, 27, 31, 41, 42, 43, 44, 50, 58, 100, 163 };

        private const double Serial = 45292.5;   // 2024-01-01 12:00

        /// <summary>One cell per id, A1 down, each with its own style taking that built-in id
        /// and no numFmts entry, as writers store built-in formats.</summary>
        private static byte[] Fixture()
        {
            string styles = $"<cellXfs count=\"{Ids.Length + 1}\"><xf numFmtId=\"0\"/>" +
                            string.Concat(Ids.Select(id => $"<xf numFmtId=\"{id}\"/>")) + "</cellXfs>";
            string cells = string.Concat(Ids.Select((id, i) => $"<row r=\"{i + 1}\"><c r=\"A{i + 1}\" s=\"{i + 1}\"><v>{Serial}</v></c></row>"));
            return Package.Xlsx(cells, styles: styles);
        }

        private static List<string> Rows(string html) =>
            html.Split('\n').Where(l => l.StartsWith("<tr>", StringComparison.Ordinal)).ToList();

        [Theory]
        // id, its code in the JSON (null: none, General), the html text of 45292.5
        [InlineData(5, "\"$\"#,##0_);(\"$\"#,##0)", "$45,293 ")]
        [InlineData(6, "\"$\"#,##0_);[Red](\"$\"#,##0)", "$45,293 ")]
        [InlineData(7, "\"$\"#,##0.00_);(\"$\"#,##0.00)", "$45,292.50 ")]
        [InlineData(8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)", "$45,292.50 ")]
        [InlineData(14, "yyyy-mm-dd", "2024-01-01")]
        [InlineData(22, "yyyy-mm-dd h:mm", "2024-01-01 12:00")]
        [InlineData(27, "yyyy-mm-dd", "2024-01-01")]
        [InlineData(31, "yyyy-mm-dd", "2024-01-01")]
        [InlineData(41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", "  45,293 ")]
        [InlineData(42, "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)", " $ 45,293 ")]
        [InlineData(43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", "  45,292.50 ")]
        [InlineData(44, "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)", " $ 45,292.50 ")]
        [InlineData(50, "yyyy-mm-dd", "2024-01-01")]
        [InlineData(58, "yyyy-mm-dd", "2024-01-01")]
        [InlineData(100, null, "45292.5")]
        [InlineData(163, null, "45292.5")]
        public void EveryBuiltinIdIsSavedAsThatIdAndShownByItsCode(int id, string? code, string html)
        {
            string cell = "A" + (Array.IndexOf(Ids, id) + 1);
            VellumWorkbook wb = Package.Load(Fixture());
            JsonElement formats = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets")[0].GetProperty("formats");
            Assert.Equal(code, formats.TryGetProperty(cell, out JsonElement c) ? c.GetString() : null);
            Assert.Equal($"<tr><td class=\"n\">{html}</td></tr>", Rows(wb.ToHtml())[Array.IndexOf(Ids, id)]);
            Assert.Contains($"{Array.IndexOf(Ids, id) + 1}  {html}".TrimEnd(), Package.PdfLines(wb.ToPdf()).Select(l => l.Trim()));

            // Saved, read back and saved again: the cell takes the same built-in id each time.
            byte[] saved = wb.ToXlsx();
            Assert.Equal("built-in " + id, Package.SavedFormats(saved)[cell]);
            VellumWorkbook back = Package.Load(saved);
            Assert.Equal("built-in " + id, Package.SavedFormats(back.ToXlsx())[cell]);
            Assert.Equal(Rows(wb.ToHtml()), Rows(back.ToHtml()));
        }

        /// <summary>What html and pdf show for each value (a double, or a string as a text
        /// cell), one per row in column A, all under the style taking built-in id <paramref name="id"/>.</summary>
        private static List<(string Html, string Pdf)> Shown(int id, params object[] values)
        {
            string cells = string.Concat(values.Select((v, i) => v is string t
                ? $"<row r=\"{i + 1}\"><c r=\"A{i + 1}\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">{t}</t></is></c></row>"
                : $"<row r=\"{i + 1}\"><c r=\"A{i + 1}\" s=\"1\"><v>{((double)v).ToString("R", System.Globalization.CultureInfo.InvariantCulture)}</v></c></row>"));
            VellumWorkbook wb = Package.Load(Package.Xlsx(cells, styles: $"<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"{id}\"/></cellXfs>"));
            List<string> rows = Rows(wb.ToHtml()), pdf = Package.PdfLines(wb.ToPdf());
            return values.Select((v, i) =>
            {
                // The html cell's text; the pdf line of the row, less its row number and gap.
                string html = rows[i].Substring(rows[i].IndexOf('>', 4) + 1).Replace("</td></tr>", "");
                string line = pdf.Single(l => l.TrimStart().StartsWith((i + 1) + "  ", StringComparison.Ordinal)).TrimStart();
                return (html, line.Substring((i + 1).ToString().Length + 2));
            }).ToList();
        }

        [Theory]
        // id, then what 1234.5, -1234.5, 0 and the text "abc" show: the en-US code's sections
        // (positive;negative;zero;text), _x as a space, a * fill as its character once.
        [InlineData(5, "$1,235 ", "($1,235)", "$0 ", "abc")]
        [InlineData(6, "$1,235 ", "($1,235)", "$0 ", "abc")]
        [InlineData(7, "$1,234.50 ", "($1,234.50)", "$0.00 ", "abc")]
        [InlineData(8, "$1,234.50 ", "($1,234.50)", "$0.00 ", "abc")]
        [InlineData(41, "  1,235 ", "  (1,235)", "  - ", " abc ")]
        [InlineData(42, " $ 1,235 ", " $ (1,235)", " $ - ", " abc ")]
        [InlineData(43, "  1,234.50 ", "  (1,234.50)", "  -   ", " abc ")]
        [InlineData(44, " $ 1,234.50 ", " $ (1,234.50)", " $ -   ", " abc ")]
        public void CurrencyAndAccountingCellsShowByTheirSections(int id, string positive, string negative, string zero, string text)
        {
            var expected = new[] { positive, negative, zero, text };
            List<(string Html, string Pdf)> shown = Shown(id, 1234.5, -1234.5, 0.0, "abc");
            Assert.Equal(expected, shown.Select(s => s.Html));
            // The pdf pads columns and drops trailing spaces.
            Assert.Equal(expected.Select(e => e.TrimEnd()), shown.Select(s => s.Pdf));
        }

        [Theory]
        // Halves round away from zero on the value's 15 significant digits (1.005 is stored
        // as 1.00499999999999989...), and the section goes by the value's sign before rounding.
        [InlineData(7, 1.005, "$1.01 ")]
        [InlineData(5, 0.5, "$1 ")]
        [InlineData(5, -2.5, "($3)")]
        [InlineData(41, 999.5, "  1,000 ")]
        [InlineData(43, 1234567.891, "  1,234,567.89 ")]
        [InlineData(44, -0.001, " $ (0.00)")]
        [InlineData(7, 1e30, "1E+30")]
        public void CurrencyValuesRoundAsSpreadsheetsDo(int id, double value, string html)
        {
            Assert.Equal(html, Shown(id, value)[0].Html);
        }

        [Fact]
        public void EachCellKeepsItsOwnFormatBesideTheSameBuiltinOne()
        {
            // Styles: 1 = built-in 14, 2 = the file's own yyyy-mm-dd, 3 = built-in 7 with a code the file gives it.
            const string styles =
                "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/><numFmt numFmtId=\"7\" formatCode=\"#,##0.00\\ &quot;€&quot;\"/></numFmts>" +
                "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"7\"/></cellXfs>";
            const string cells = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45306</v></c><c r=\"B1\" s=\"2\"><v>45306</v></c>" +
                                 "<c r=\"C1\" s=\"2\"><v>45307</v></c><c r=\"D1\" s=\"3\"><v>1234.5</v></c></row>";
            var expected = new Dictionary<string, string>
            {
                ["A1"] = "built-in 14", ["B1"] = "own yyyy-mm-dd", ["C1"] = "own yyyy-mm-dd", ["D1"] = "built-in 7 #,##0.00\\ \"€\"",
            };
            VellumWorkbook wb = Package.Load(Package.Xlsx(cells, styles: styles));
            Assert.Equal(expected, Package.SavedFormats(wb.ToXlsx()));
            VellumWorkbook back = Package.RoundTrip(wb);
            Assert.Equal(expected, Package.SavedFormats(back.ToXlsx()));
            Assert.Equal(wb.Sheets[0].Formats.ToList(), back.Sheets[0].Formats.ToList());
            Assert.Contains("<tr><td class=\"n\">2024-01-15</td><td class=\"n\">2024-01-15</td><td class=\"n\">2024-01-16</td><td class=\"n\">1234.5</td></tr>", back.ToHtml());

            // A cell given a new format takes it, whatever id it was read with.
            wb.Sheets[0].SetFormat(0, 0, "0.00");
            wb.Sheets[0].SetFormat(0, 1, "yyyy-mm-dd");
            Dictionary<string, string> changed = Package.SavedFormats(wb.ToXlsx());
            Assert.Equal(("built-in 2", "built-in 14", "own yyyy-mm-dd"), (changed["A1"], changed["B1"], changed["C1"]));
        }
    }
}
