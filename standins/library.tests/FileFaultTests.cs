using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Text;
using System.Text.Json;
using System.Text.RegularExpressions;
using System.Xml.Linq;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    /// <summary>A fresh folder in the temporary folder, removed with what it holds when
    /// disposed.</summary>
    internal sealed class TempFolder : IDisposable
    {
        public readonly string Dir = Directory.CreateTempSubdirectory("svlib").FullName;

        public string PathOf(string name) => Path.Combine(Dir, name);

        public void Dispose() => Directory.Delete(Dir, recursive: true);
    }

    /// <summary>Few-cell packages written here, shaped as other software writes them.</summary>
    internal static class Package
    {
        public const string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        private const string Rels = "http://schemas.openxmlformats.org/package/2006/relationships";
        private const string DocRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

        /// <summary>An xlsx of one sheet whose sheetData holds <paramref name="sheetData"/>,
        /// after <paramref name="layout"/> (the worksheet's elements before it);
        /// <paramref name="names"/> maps the standard part names to the ones stored.</summary>
        public static byte[] Xlsx(string sheetData, string workbookPr = "", string? sharedStrings = null,
                                  Func<string, string>? names = null, string relsSharedStrings = "sharedStrings.xml",
                                  string? styles = null, string layout = "")
        {
            names ??= n => n;
            var ms = new MemoryStream();
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Create, leaveOpen: true))
            {
                void Put(string name, string xml)
                {
                    using var w = new StreamWriter(zip.CreateEntry(names(name)).Open());
                    w.Write(xml);
                }
                Put("_rels/.rels", $"<Relationships xmlns=\"{Rels}\"><Relationship Id=\"r1\" Type=\"{DocRels}/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
                Put("xl/workbook.xml", $"<workbook xmlns=\"{Main}\" xmlns:r=\"{DocRels}\">{workbookPr}<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rA\"/></sheets></workbook>");
                Put("xl/_rels/workbook.xml.rels", $"<Relationships xmlns=\"{Rels}\">" +
                    $"<Relationship Id=\"rA\" Type=\"{DocRels}/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                    (sharedStrings is null ? "" : $"<Relationship Id=\"rS\" Type=\"{DocRels}/sharedStrings\" Target=\"{relsSharedStrings}\"/>") +
                    (styles is null ? "" : $"<Relationship Id=\"rT\" Type=\"{DocRels}/styles\" Target=\"styles.xml\"/>") +
                    "</Relationships>");
                if (sharedStrings != null) Put("xl/sharedStrings.xml", $"<sst xmlns=\"{Main}\">{sharedStrings}</sst>");
                if (styles != null) Put("xl/styles.xml", $"<styleSheet xmlns=\"{Main}\">{styles}</styleSheet>");
                Put("xl/worksheets/sheet1.xml", $"<worksheet xmlns=\"{Main}\">{layout}<sheetData>{sheetData}</sheetData></worksheet>");
            }
            return ms.ToArray();
        }

        public static VellumWorkbook Load(byte[] bytes, WeftLoadFormat format = WeftLoadFormat.Auto)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(new MemoryStream(bytes), format);
            return wb;
        }

        public static VellumWorkbook RoundTrip(VellumWorkbook wb) => Load(wb.ToXlsx(), WeftLoadFormat.Xlsx);

        /// <summary>Each cell's number format in a saved package: "built-in N", or "own CODE"
        /// for a numFmts entry numbered from 164; a built-in id the file defined a code for
        /// shows it after the id.</summary>
        public static Dictionary<string, string> SavedFormats(byte[] xlsx)
        {
            using var zip = new ZipArchive(new MemoryStream(xlsx));
            XNamespace m = Main;
            XDocument styles = XDocument.Load(zip.GetEntry("xl/styles.xml")!.Open());
            XDocument sheet = XDocument.Load(zip.GetEntry("xl/worksheets/sheet1.xml")!.Open());
            var numFmts = styles.Descendants(m + "numFmt").ToDictionary(e => (int)e.Attribute("numFmtId")!, e => (string)e.Attribute("formatCode")!);
            var xfs = styles.Descendants(m + "cellXfs").Elements(m + "xf").Select(e => (int)e.Attribute("numFmtId")!).ToList();
            var result = new Dictionary<string, string>();
            foreach (XElement c in sheet.Descendants(m + "c"))
            {
                int id = xfs[(int?)c.Attribute("s") ?? 0];
                result[(string)c.Attribute("r")!] = id >= 164 ? "own " + numFmts[id]
                    : numFmts.TryGetValue(id, out string? code) ? $"built-in {id} {code}" : "built-in " + id;
            }
            return result;
        }

        /// <summary>The text a PDF shows: its literal strings, one per line, unescaped.</summary>
        public static List<string> PdfLines(byte[] pdf)
        {
            string text = Encoding.Latin1.GetString(pdf);
            var lines = new List<string>();
            foreach (Match m in Regex.Matches(text, @"\(((?:\\.|[^\\)])*)\) Tj"))
                lines.Add(Regex.Replace(m.Groups[1].Value, @"\\([0-7]{3}|.)", e =>
                    e.Groups[1].Value.Length == 3 ? ((char)Convert.ToInt32(e.Groups[1].Value, 8)).ToString() : e.Groups[1].Value));
            return lines;
        }
    }

    public class XlsxFaultTests
    {
        [Fact]
        public void SharedFormulasAreDerivedWithShiftedReferences()
        {
            // Anchored at B2, filled down and right; dependents name only the group.
            string data =
                "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:C4\" si=\"0\">A1*$A$1+A$1+$A1+SUM(A:A)+SUM(1:1)+'My sheet'!A1+\"A1\"</f><v>1</v></c>" +
                "<c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>" +
                "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>3</v></c><c r=\"C4\"><f t=\"shared\" si=\"0\"/></c></row>" +
                "<row r=\"5\"><c r=\"D5\"><f t=\"shared\" ref=\"D5:D6\" si=\"1\">LOG10(C4)+B3-A1</f></c></row>" +
                "<row r=\"6\"><c r=\"D6\"><f t=\"shared\" si=\"1\"/></c></row>";
            Sheet s = Package.Load(Package.Xlsx(data)).Sheets[0];
            Assert.Equal("=A1*$A$1+A$1+$A1+SUM(A:A)+SUM(1:1)+'My sheet'!A1+\"A1\"", s.Formulas[(1, 1)]);
            Assert.Equal("=B1*$A$1+B$1+$A1+SUM(B:B)+SUM(1:1)+'My sheet'!B1+\"A1\"", s.Formulas[(1, 2)]);
            Assert.Equal("=A3*$A$1+A$1+$A3+SUM(A:A)+SUM(3:3)+'My sheet'!A3+\"A1\"", s.Formulas[(3, 1)]);
            Assert.Equal("=B3*$A$1+B$1+$A3+SUM(B:B)+SUM(3:3)+'My sheet'!B3+\"A1\"", s.Formulas[(3, 2)]);
            Assert.Equal(3.0, s[3, 1]);                        // cached values stay
            Assert.Equal("=LOG10(C5)+B4-A2", s.Formulas[(5, 3)]);
            // Saved and read back, every cell keeps its own formula.
            Sheet back = Package.RoundTrip(Package.Load(Package.Xlsx(data))).Sheets[0];
            Assert.Equal(s.Formulas.ToList(), back.Formulas.ToList());
        }

        [Theory]
        [InlineData("A1", -1, 0, "#REF!")]
        [InlineData("A1:B2", 0, -1, "#REF!:A2")]
        [InlineData("XFD1+A1048576", 1, 1, "#REF!+#REF!")]
        [InlineData("$XFD$1048576+ZZZ1+TRUE", 5, 5, "$XFD$1048576+ZZZ1+TRUE")]
        [InlineData("Sheet2!C3+'It''s'!C3", 1, 0, "Sheet2!C4+'It''s'!C4")]
        public void ReferencesMovedOffTheSheetBecomeErrors(string formula, int rows, int cols, string expected)
        {
            string data = $"<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"A1:Z9\" si=\"0\">{formula}</f></c>" +
                          $"<c r=\"{(char)('B' + cols)}{2 + rows}\"><f t=\"shared\" si=\"0\"/></c></row>";
            if (rows != 0) data = data.Replace("</c><c", "</c></row><row r=\"" + (2 + rows) + "\"><c");
            Sheet s = Package.Load(Package.Xlsx(data)).Sheets[0];
            Assert.Equal("=" + expected, s.Formulas[(1 + rows, 1 + cols)]);
        }

        [Theory]
        [InlineData("", "2024-03-01", 45352.0)]
        [InlineData("", "2024-03-01T18:00:00", 45352.75)]
        [InlineData("", "1900-01-01", 1.0)]
        [InlineData("", "1900-03-01T00:00:00Z", 61.0)]
        [InlineData("", "12:00:00", 0.5)]
        [InlineData("<workbookPr date1904=\"1\"/>", "2024-03-01", 43890.0)]
        [InlineData("<workbookPr date1904=\"true\"/>", "1904-01-02T06:00:00", 1.25)]
        public void IsoDateCellsAreDateSerials(string workbookPr, string iso, double serial)
        {
            VellumWorkbook wb = Package.Load(Package.Xlsx(
                $"<row r=\"1\"><c r=\"A1\" t=\"d\"><v>{iso}</v></c><c r=\"B1\" t=\"d\"><v>not a date</v></c></row>", workbookPr));
            Assert.Equal(serial, wb.Sheets[0][0, 0]);
            Assert.Equal("not a date", wb.Sheets[0][0, 1]);      // nothing is lost
            Assert.Equal(serial, Package.RoundTrip(wb).Sheets[0][0, 0]);
        }

        [Fact]
        public void CarriageReturnsSurviveSaving()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"S\",\"rows\":[[\"a\\r\\nb\",\"c\\rd\",\"_x000D_\"]],\"formulas\":{\"D1\":\"=\\\"x\\r\\\"\"}}]}");
            Sheet back = Package.RoundTrip(wb).Sheets[0];
            Assert.Equal("a\r\nb", back[0, 0]);
            Assert.Equal("c\rd", back[0, 1]);
            Assert.Equal("_x000D_", back[0, 2]);
        }

        [Fact]
        public void PartNamesAreComparedRegardlessOfCase()
        {
            // The relationships name sharedStrings.xml and worksheets/sheet1.xml; the zip holds other cases.
            byte[] bytes = Package.Xlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", sharedStrings: "<si><t>found</t></si>",
                names: n => n.Replace("sharedStrings", "SharedStrings").Replace("worksheets/sheet1", "Worksheets/Sheet1"));
            Assert.Equal("found", Package.Load(bytes).Sheets[0][0, 0]);
        }

        [Fact]
        public void DeepNestingIsRefusedAtOnce()
        {
            int depth = 200000;
            string nested = string.Concat(Enumerable.Repeat("<x>", depth)) + string.Concat(Enumerable.Repeat("</x>", depth));
            foreach (string where in new[] { "v", "is" })
            {
                byte[] bytes = Package.Xlsx($"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><{where}>{nested}</{where}></c></row>");
                var e = Assert.ThrowsAny<Exception>(() => Package.Load(bytes));
                Assert.True(e is InvalidDataException || e is System.Xml.XmlException, e.ToString());
                if (where == "is") Assert.Contains("levels deep", e.Message);
            }
            // The same in a small part read as a whole (the workbook's relationships).
            byte[] rels = Package.Xlsx("", names: n => n);
            Assert.NotNull(Package.Load(rels));
        }

        [Fact]
        public void SheetNamesXlsxCannotHoldAreAdjustedWithTheirFormulas()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(
                "{\"sheets\":[{\"name\":\"Q1'\",\"rows\":[[1,2]]},{\"name\":\"a:b\",\"rows\":[[3]]}," +
                "{\"name\":\"Sum\",\"rows\":[[null]],\"formulas\":{\"A1\":\"='Q1'''!A1+'q1'''!B1+'a:b'!A1+\\\"'Q1'''!A1\\\"\"}}]}");
            VellumWorkbook back = Package.RoundTrip(wb);
            Assert.Equal(new[] { "Q1", "a_b", "Sum" }, back.Sheets.Select(s => s.Name));
            Assert.Equal("='Q1'!A1+'Q1'!B1+'a_b'!A1+\"'Q1'''!A1\"", back.Sheets[2].Formulas[(0, 0)]);
        }
    }

    public class ExtentTests
    {
        private static VellumWorkbook FarCorner()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(new MemoryStream(Package.Xlsx(
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>top</t></is></c></row>" +
                "<row r=\"1048576\"><c r=\"XFD1048576\"><v>42</v></c></row>")), WeftLoadFormat.Xlsx);
            return wb;
        }

        [Fact]
        public void FarCornerSheetExportsInBoundedSize()
        {
            VellumWorkbook wb = FarCorner();
            string json = wb.ExportToJson();
            string html = wb.ToHtml();
            byte[] xlsx = wb.ToXlsx();
            byte[] pdf = wb.ToPdf();
            foreach (int size in new[] { json.Length, html.Length, xlsx.Length, pdf.Length }) Assert.True(size < 20000, size.ToString());

            JsonElement sheet = JsonDocument.Parse(json).RootElement.GetProperty("sheets")[0];
            Assert.Equal("{\"A1\":\"top\",\"XFD1048576\":42}", sheet.GetProperty("cells").GetRawText());
            Assert.Contains("<tr data-row=\"1048576\">" + string.Concat(Enumerable.Repeat("<td colspan=\"1000\"></td>", 16)) + "<td colspan=\"383\"></td><td class=\"n\">42</td></tr>", html);
            Assert.Equal(42.0, Package.RoundTrip(wb).Sheets[0][1048575, 16383]);
            List<string> lines = Package.PdfLines(pdf);
            Assert.Contains(lines, l => l.StartsWith("1048576") && l.EndsWith("42"));

            // The sparse JSON reads back.
            var again = new VellumWorkbook();
            again.ImportExcelFileFromJson(json);
            Assert.Equal(42.0, again.Sheets[0][1048575, 16383]);
            Assert.Equal("top", again.Sheets[0][0, 0]);
        }

        [Fact]
        public void ColumnXfdInEveryRowExportsWithMemoryForItsCells()
        {
            var sb = new StringBuilder();
            const int rows = 200000;
            for (int r = 1; r <= rows; r++) sb.Append("<row r=\"").Append(r).Append("\"><c r=\"XFD").Append(r).Append("\"><v>").Append(r).Append("</v></c></row>");
            VellumWorkbook wb = Package.Load(Package.Xlsx(sb.ToString()));
            long json = wb.ExportToJson().Length, html = wb.ToHtml().Length, xlsx = wb.ToXlsx().Length;
            // html: a gap as wide as the sheet is 17 cells (browsers span at most 1000 columns).
            Assert.True(json < 60L * rows && html < (80L + 17 * 24) * rows, $"{json} {html}");
        }
    }

    public class PdfTests
    {
        [Fact]
        public void EveryCellOfAWideTableIsPrintedInFull()
        {
            var wb = new VellumWorkbook();
            var row = Enumerable.Range(0, 14).Select(c => (object)$"col{c}-text").ToList();
            var rows = new List<object?[]>
            {
                row.ToArray(),
                Enumerable.Range(0, 14).Select(c => (object?)(9007199254740993.0 + c)).ToArray(),
                new object?[] { "line one\nline two", "a long text that certainly does not fit in one column of the page and wraps" },
            };
            wb.ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = "Wide", rows } } }));
            List<string> lines = Package.PdfLines(wb.ToPdf());
            string all = string.Join("\n", lines);
            foreach (object t in row) Assert.Contains((string)t, all);
            foreach (object? d in rows[1]) Assert.Contains(((double)d!).ToString("R", System.Globalization.CultureInfo.InvariantCulture), all);
            Assert.DoesNotContain("~", all);
            Assert.Contains(lines, l => l.Contains("line one"));
            Assert.Contains(lines, l => l.Contains("line two") && !l.Contains("line one"));
            string wrapped = string.Join(" ", lines.Select(l => l.Trim()).Where(l => l.Contains("long text") || l.Contains("fit in one") || l.Contains("and wraps")));
            foreach (string word in "a long text that certainly does not fit in one column of the page and wraps".Split(' '))
                Assert.Contains(word, wrapped);
            Assert.True(lines.Max(l => l.Length) <= 85);
            Assert.Contains(lines, l => l.Contains("columns") && l.Contains("part 2"));
        }
    }

    public class CsvFaultTests
    {
        // The row that reads "rent", 1200 and then the third value (none, mostly).
        [Theory]
        [InlineData("name,amount\nrent,1200\nfood,300\n", "CSV", 1)]
        [InlineData("name;amount\nrent;1200\nfood;300,5\n", "CSV", 1)]
        [InlineData("name|amount\nrent|1200\nfood|300\n", "CSV", 1)]
        [InlineData("name\tamount\nrent\t1200\nfood\t300\n", "TSV", 1)]
        [InlineData("\"a;b\",amount\nrent,1200\nfood,300\n", "CSV", 1)]
        // title lines, blank lines and notes around the table
        [InlineData("Sales report, region North, 2024\nname;amount\nrent;1200\nfood;300,5\n", "CSV", 2)]
        [InlineData("Sales report, region North, 2024\r\n\r\n\r\nname;amount;note\r\nrent;1200;\r\nfood;300;a, b\r\n", "CSV", 4)]
        [InlineData("Export; all regions\nname,amount\nrent,1200\nfood,300\nSource: survey; 2024; revised\n", "CSV", 2)]
        [InlineData("Report 2024, final\n\nname\tamount\nrent\t1200\nfood\t300\n", "TSV", 3)]
        [InlineData("\n \nname;amount\n\nrent;1200\n\nfood;300\n", "CSV", 4)]
        // quoted separators and line breaks count as text
        [InlineData("\"Sales, North\";\"2024, Q1\"\nrent;1200\n\"food, fresh\";300\n", "CSV", 1)]
        [InlineData("\"a\nb,c,d,e\";amount\nrent;1200\nfood;300\n", "CSV", 1)]
        [InlineData("rent;1200;\"a, b, c, d\"\nfood;300;\"e, f, g, h\"\n", "CSV", 0, "a, b, c, d")]
        // a semicolon table whose texts hold commas in most rows
        [InlineData("name;amount;note\nrent;1200;\nfood;300;a, b\nfuel;50;c, d, e\ngas;7;f, g\n", "CSV", 1)]
        // as many fields on the commas as on the semicolons: the split keeping digits together wins
        [InlineData("rent;1200;0,5,7\nfood;300;1,5,9\n", "CSV", 0, "0,5,7")]
        public void DelimiterIsDetected(string text, string format, int row, string? third = null)
        {
            VellumWorkbook wb = Package.Load(Encoding.UTF8.GetBytes(text));
            Assert.Equal(format, wb.Source.Format);
            Sheet s = wb.Sheets[0];
            Assert.Equal("rent", s[row, 0]);
            Assert.Equal(1200.0, s[row, 1]);
            Assert.Equal(third, s[row, 2]);
        }

        // No header line, decimal commas: a tie between ',' and ';' in every record.
        [Theory]
        [InlineData("2024-01-01;1,5;2,5\n2024-01-02;3,25;-4,5\n", "2024-01-01|1,5|2,5")]
        [InlineData("a;1,5\nb;2,5\n", "a|1,5")]
        [InlineData("1,5;x\n2,5;y\n", "1,5|x")]
        [InlineData("1,2;3\n4,5;6\n", "1,2|3")]
        [InlineData("a,b;c\nd,e;f\n", "a|b;c")]
        [InlineData("\"1,5\",\"2;5\"\n\"3,5\",\"4;5\"\n", "1,5|2;5")]
        [InlineData("x,12;34\ny,56;78\n", "x|12;34")]
        public void DecimalCommasDecideATie(string text, string firstRow)
        {
            Sheet s = Package.Load(Encoding.UTF8.GetBytes(text), WeftLoadFormat.Csv).Sheets[0];
            Assert.Equal(firstRow, string.Join("|", s.ToRows()[0].Select(CellValues.Text)));
        }

        [Theory]
        [InlineData("name\nrent\nfood\n")]
        [InlineData("Report, 2024\nname\nrent\nfood\n")]
        [InlineData("\"a,b\"\n\"c;d\"\n\"e\tf\"\n")]
        public void OneColumnStaysOneColumn(string text)
        {
            Sheet s = Package.Load(Encoding.UTF8.GetBytes(text)).Sheets[0];
            string[] lines = text.TrimEnd('\n').Split('\n');
            for (int r = 1; r < lines.Length; r++)
            {
                Assert.Equal(lines[r].Trim('"'), s[r, 0]);
                Assert.Null(s[r, 1]);
            }
        }

        [Fact]
        public void TheNameDecidesTabsOrTheContentDecidesSeparators()
        {
            string dir = Directory.CreateTempSubdirectory("sv-csv-").FullName;
            try
            {
                foreach (string name in new[] { "t.tsv", "t.csv" })
                    File.WriteAllText(Path.Combine(dir, name), "Title, of the table\na;b;x\tc\nd;e;y\tf\ng;h;z\ti\n");
                var tsv = new VellumWorkbook();
                tsv.ImportExcelFile(Path.Combine(dir, "t.tsv"));
                Assert.Equal(("TSV", "a;b;x", "c"), (tsv.Source.Format, tsv.Sheets[0][1, 0], tsv.Sheets[0][1, 1]));
                var csv = new VellumWorkbook();
                csv.ImportExcelFile(Path.Combine(dir, "t.csv"));
                Assert.Equal(("CSV", "a", "x\tc"), (csv.Source.Format, csv.Sheets[0][1, 0], csv.Sheets[0][1, 2]));
            }
            finally { Directory.Delete(dir, true); }
        }

        [Fact]
        public void Windows1252IsTheFallback()
        {
            byte[] bytes = { 0x8A, (byte)'t', (byte)'e', (byte)'v', (byte)',', (byte)'5', 0x80, (byte)',', 0xE9, (byte)',', 0x81, (byte)'\n' };
            Sheet s = Package.Load(bytes, WeftLoadFormat.Csv).Sheets[0];
            Assert.Equal("\u0160tev", s[0, 0]);
            Assert.Equal("5\u20AC", s[0, 1]);
            Assert.Equal("\u00E9", s[0, 2]);
            Assert.Equal("\u0081", s[0, 3]);    // undefined in Windows-1252: the byte's own value
        }

        [Fact]
        public void LeadingZerosStayText()
        {
            Sheet s = Package.Load(Encoding.UTF8.GetBytes("zip,n\n08123,0\n-007,0.5\n"), WeftLoadFormat.Csv).Sheets[0];
            Assert.Equal("08123", s[1, 0]);
            Assert.Equal("-007", s[2, 0]);
            Assert.Equal(0.0, s[1, 1]);
            Assert.Equal(0.5, s[2, 1]);
        }
    }
}
