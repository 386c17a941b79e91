using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Text;
using System.Text.Json;
using System.Xml.Linq;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    /// <summary>Array formulas (entered and dynamic) and error values, through saving as xlsx.</summary>
    public class CellFidelityTests
    {
        private const string DocRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

        /// <summary>The cells of the first worksheet as "A1 t=e cm=1 f[array A1:A3]=… v=…",
        /// attributes and parts present only; a shared string as "t=s s=text".</summary>
        private static List<string> SavedCells(byte[] xlsx)
        {
            using var zip = new ZipArchive(new MemoryStream(xlsx));
            XDocument sheet = XDocument.Load(zip.GetEntry("xl/worksheets/sheet1.xml")!.Open());
            XNamespace m = Package.Main;
            List<string> shared = zip.GetEntry("xl/sharedStrings.xml") is ZipArchiveEntry sst
                ? XDocument.Load(sst.Open()).Root!.Elements(m + "si").Select(si => si.Value).ToList()
                : new List<string>();
            return sheet.Descendants(m + "c").Select(c =>
            {
                var text = new StringBuilder((string)c.Attribute("r")!);
                foreach (string a in new[] { "t", "cm" })
                    if (c.Attribute(a) is XAttribute at) text.Append(' ').Append(a).Append('=').Append(at.Value);
                if (c.Element(m + "f") is XElement f)
                    text.Append(" f").Append(f.Attribute("t") is null ? "" : $"[{(string?)f.Attribute("t")} {(string?)f.Attribute("ref")}]").Append('=').Append(f.Value);
                if ((string?)c.Attribute("t") == "s") text.Append(" s=").Append(shared[(int)c.Element(m + "v")!]);
                else if (c.Element(m + "v") is XElement v) text.Append(" v=").Append(v.Value);
                if (c.Element(m + "is") is XElement i) text.Append(" is=").Append(i.Value);
                return text.ToString();
            }).ToList();
        }

        private static string? PartText(byte[] xlsx, string name)
        {
            using var zip = new ZipArchive(new MemoryStream(xlsx));
            ZipArchiveEntry? e = zip.GetEntry(name);
            if (e is null) return null;
            using var r = new StreamReader(e.Open());
            return r.ReadToEnd();
        }

        /// <summary>A package with parts added or replaced.</summary>
        internal static byte[] WithParts(byte[] xlsx, params (string Name, string Xml)[] parts)
        {
            var ms = new MemoryStream();
            ms.Write(xlsx);
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Update, leaveOpen: true))
                foreach (var (name, xml) in parts)
                {
                    zip.GetEntry(name)?.Delete();
                    using var w = new StreamWriter(zip.CreateEntry(name).Open());
                    w.Write(xml);
                }
            return ms.ToArray();
        }

        // A1:A3 an entered array formula (4, 10, 18), A4 a one-cell one (32), B4:C4 one whose
        // cached values are errors, E1:E3 a dynamic array (cm 1, its metadata record).
        private const string ArrayCells =
            "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A3\">B1:B3*C1:C3</f><v>4</v></c><c r=\"B1\"><v>1</v></c><c r=\"C1\"><v>4</v></c>" +
            "<c r=\"E1\" cm=\"1\"><f t=\"array\" ref=\"E1:E3\">SEQUENCE(3)</f><v>1</v></c></row>" +
            "<row r=\"2\"><c r=\"A2\"><v>10</v></c><c r=\"B2\"><v>2</v></c><c r=\"C2\"><v>5</v></c><c r=\"E2\"><v>2</v></c></row>" +
            "<row r=\"3\"><c r=\"A3\"><v>18</v></c><c r=\"B3\"><v>3</v></c><c r=\"C3\"><v>6</v></c><c r=\"E3\"><v>3</v></c></row>" +
            "<row r=\"4\"><c r=\"A4\"><f t=\"array\" ref=\"A4\">SUM(B1:B3*C1:C3)</f><v>32</v></c>" +
            "<c r=\"B4\" t=\"e\"><f t=\"array\" ref=\"B4:C4\">B1:C1/0</f><v>#DIV/0!</v></c><c r=\"C4\" t=\"e\"><v>#DIV/0!</v></c></row>";

        // The metadata part as spreadsheet applications write it: cell metadata record 1 is a
        // dynamic array; record 2 (of another type) is not.
        private const string Metadata =
            "<metadata xmlns=\"" + Package.Main + "\" xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">" +
            "<metadataTypes count=\"2\"><metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\"/><metadataType name=\"OTHER\"/></metadataTypes>" +
            "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\">" +
            "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata>" +
            "<cellMetadata count=\"2\"><bk><rc t=\"1\" v=\"0\"/></bk><bk><rc t=\"2\" v=\"0\"/></bk></cellMetadata></metadata>";

        private static byte[] ArrayBook(string cells = ArrayCells) => WithParts(Package.Xlsx(cells),
            ("xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             $"<Relationship Id=\"rA\" Type=\"{DocRels}/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
             $"<Relationship Id=\"rM\" Type=\"{DocRels}/sheetMetadata\" Target=\"metadata.xml\"/></Relationships>"),
            ("xl/metadata.xml", Metadata));

        [Fact]
        public void ArrayFormulasAreSavedOverTheirRangeWithEveryCachedValue()
        {
            VellumWorkbook wb = Package.Load(ArrayBook());
            Sheet s = wb.Sheets[0];
            var arrays = new Dictionary<(int, int), ArrayRange>
            {
                [(0, 0)] = new ArrayRange(2, 0, false), [(0, 4)] = new ArrayRange(2, 4, true),
                [(3, 0)] = new ArrayRange(3, 0, false), [(3, 1)] = new ArrayRange(3, 2, false),
            };
            Assert.Equal(arrays.OrderBy(kv => kv.Key).ToList(), s.Arrays.ToList());

            byte[] saved = wb.ToXlsx();
            Assert.Equal(new[]
            {
                "A1 f[array A1:A3]=B1:B3*C1:C3 v=4", "B1 v=1", "C1 v=4", "E1 cm=1 f[array E1:E3]=SEQUENCE(3) v=1",
                "A2 v=10", "B2 v=2", "C2 v=5", "E2 v=2",
                "A3 v=18", "B3 v=3", "C3 v=6", "E3 v=3",
                "A4 f[array A4]=SUM(B1:B3*C1:C3) v=32", "B4 t=e f[array B4:C4]=B1:C1/0 v=#DIV/0!", "C4 t=e v=#DIV/0!",
            }, SavedCells(saved));
            // The dynamic array's cm names a record of the metadata part the workbook relates.
            Assert.Contains("Target=\"metadata.xml\"", PartText(saved, "xl/_rels/workbook.xml.rels"));
            Assert.Contains("/xl/metadata.xml", PartText(saved, "[Content_Types].xml"));
            XDocument meta = XDocument.Parse(PartText(saved, "xl/metadata.xml")!);
            Assert.Equal("XLDAPR", (string?)meta.Descendants().Single(e => e.Name.LocalName == "metadataType").Attribute("name"));
            Assert.Equal("1", (string?)meta.Descendants().Single(e => e.Name.LocalName == "dynamicArrayProperties").Attribute("fDynamic"));

            // Read back: the same cells, formulas and arrays; saved again: the same package.
            VellumWorkbook back = Package.Load(saved);
            Assert.Equal(s.Cells.ToList(), back.Sheets[0].Cells.ToList());
            Assert.Equal(s.Formulas.ToList(), back.Sheets[0].Formulas.ToList());
            Assert.Equal(s.Arrays.ToList(), back.Sheets[0].Arrays.ToList());
            Assert.Equal(saved, back.ToXlsx());

            // The JSON carries the formula texts as for any formula.
            JsonElement json = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets")[0];
            Assert.Equal("{\"A1\":\"=B1:B3*C1:C3\",\"E1\":\"=SEQUENCE(3)\",\"A4\":\"=SUM(B1:B3*C1:C3)\",\"B4\":\"=B1:C1/0\"}",
                         json.GetProperty("formulas").GetRawText());
            Assert.Equal("[[4,1,4,null,1],[10,2,5,null,2],[18,3,6,null,3],[32,\"#DIV/0!\",\"#DIV/0!\"]]", json.GetProperty("rows").GetRawText());
        }

        [Theory]
        // A cm naming a record of another type, or none, is no dynamic array.
        [InlineData("<row r=\"1\"><c r=\"A1\" cm=\"2\"><f t=\"array\" ref=\"A1:A2\">ROW(1:2)</f><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>",
                    "A1 f[array A1:A2]=ROW(1:2) v=1|A2 v=2", false)]
        [InlineData("<row r=\"1\"><c r=\"A1\" cm=\"7\"><f t=\"array\" ref=\"A1\">ROW()</f><v>1</v></c></row>", "A1 f[array A1]=ROW() v=1", false)]
        // A range that is missing or does not extend from its cell is the cell alone.
        [InlineData("<row r=\"2\"><c r=\"B2\"><f t=\"array\">ROW()</f><v>2</v></c><c r=\"C2\"><f t=\"array\" ref=\"A1:A2\">ROW()</f><v>2</v></c></row>",
                    "B2 f[array B2]=ROW() v=2|C2 f[array C2]=ROW() v=2", false)]
        [InlineData("<row r=\"1\"><c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"$A$1:$B$1\">SEQUENCE(1,2)</f><v>1</v></c><c r=\"B1\"><v>2</v></c></row>",
                    "A1 cm=1 f[array A1:B1]=SEQUENCE(1,2) v=1|B1 v=2", true)]
        public void ArrayFormulaMarksAndRanges(string cells, string expected, bool metadataPart)
        {
            byte[] saved = Package.Load(ArrayBook(cells)).ToXlsx();
            Assert.Equal(expected.Split('|'), SavedCells(saved));
            Assert.Equal(metadataPart, PartText(saved, "xl/metadata.xml") != null);
            Assert.Equal(metadataPart, PartText(saved, "xl/_rels/workbook.xml.rels")!.Contains("sheetMetadata"));
        }

        [Fact]
        public void TheWorkbooksOwnJsonMergedBackKeepsItsArrays()
        {
            VellumWorkbook wb = Package.Load(ArrayBook());
            byte[] before = wb.ToXlsx();
            var warnings = new StringWriter();
            VellumWorkbook.WarningsTo = warnings;
            try
            {
                wb.MergeExcelFileFromJson(null, wb.ExportToJson());
                Assert.Equal(before, wb.ToXlsx());   // error results stay errors, not their codes' texts
                Assert.Equal("", warnings.ToString());

                // A cell inside an array is left out with a warning naming it, the rest merged;
                // another formula at an array's first cell replaces the array whole.
                wb.MergeExcelFileFromJson(null, "{\"sheets\":[{\"name\":\"S\",\"rows\":[[null,null,null,7],[99,null,null,null,1]]," +
                                                "\"formulas\":{\"E1\":\"=COUNT(B1:B3)\",\"E3\":\"=1\",\"B4\":\"=B1:C1/0\"}}]}");
                Assert.Equal(new[]
                {
                    "A1 f[array A1:A3]=B1:B3*C1:C3 v=4", "B1 v=1", "C1 v=4", "D1 v=7", "E1 f=COUNT(B1:B3) v=1",
                    "A2 v=10", "B2 v=2", "C2 v=5", "A3 v=18", "B3 v=3", "C3 v=6",
                    "A4 f[array A4]=SUM(B1:B3*C1:C3) v=32", "B4 t=e f[array B4:C4]=B1:C1/0 v=#DIV/0!", "C4 t=e v=#DIV/0!",
                }, SavedCells(wb.ToXlsx()));
                Assert.Equal("warning: the merge leaves out S!A2 (inside the array A1:A3): an array changes only whole, through its first cell.\n" +
                             "warning: the merge leaves out S!E2 (inside the array E1:E3): an array changes only whole, through its first cell.\n" +
                             "warning: the merge leaves out the formula of S!E3 (inside the array E1:E3): an array changes only whole, through its first cell.\n",
                             warnings.ToString());
            }
            finally
            {
                VellumWorkbook.WarningsTo = null;
            }
        }

        private sealed class RefusingMonitor : WeftUpdateMonitor
        {
            public override void AfterUpdate(string? op, string? uid, ArrayList? cells) => throw new InvalidOperationException("the monitor is gone");
        }

        /// <summary>Edits of the cells of arrays (A1:A3 entered, E1:E3 dynamic, A4 and B4:C4
        /// entered) through update_cell, under the basic engine ("none": no engine; "monitor": a
        /// monitor that raises). A refused edit (error) leaves the model, the JSON and the saved
        /// package as they were; an accepted one leaves every cell outside the range as it was
        /// and the range as expected.</summary>
        [Theory]
        // A cell of an array other than its first: refused, naming the array's range.
        [InlineData("A2", "99", "", "Cannot change part of an array: A2 is inside the array A1:A3.", "A1:A3", "")]
        [InlineData("A3", "null", "", "Cannot change part of an array: A3 is inside the array A1:A3.", "A1:A3", "")]
        [InlineData("E2", "\"=SUM(B1:B3)\"", "", "Cannot change part of an array: E2 is inside the array E1:E3.", "E1:E3", "")]   // a dynamic array's spill cell
        [InlineData("C4", "\"x\"", "", "Cannot change part of an array: C4 is inside the array B4:C4.", "B4:C4", "")]
        // Its first cell: the array is replaced whole by a value or a plain formula, its other cells empty.
        [InlineData("A1", "7", "", null, "A1:A3", "A1 v=7")]
        [InlineData("A1", "null", "", null, "A1:A3", "")]
        [InlineData("A1", "\"=SUM(B1:B3)\"", "", null, "A1:A3", "A1 f=SUM(B1:B3) v=6")]
        [InlineData("E1", "\"=COUNT(B1:C3)\"", "", null, "E1:E3", "E1 f=COUNT(B1:C3) v=6")]
        [InlineData("B4", "\"text\"", "", null, "B4:C4", "B4 t=s s=text")]
        [InlineData("A4", "\"=SUM(B1:B3*C1:C3)\"", "none", null, "A4", "A4 f=SUM(B1:B3*C1:C3)")]   // its own text again: a plain formula now
        // An edit that raises changes nothing, on an array's first cell or any other.
        [InlineData("A1", "\"=A1+B1\"", "", "The formula '=A1+B1' is not supported", "A1:A3", "")]
        [InlineData("E1", "\"=SUM(Nope!B1:B3)\"", "", "The formula refers to a sheet 'Nope'", "E1:E3", "")]
        [InlineData("B1", "\"=A1+B1\"", "", "The formula '=A1+B1' is not supported", "B1", "")]
        [InlineData("A1", "\"=SUM(B1:B3)\"", "monitor", "the monitor is gone", "A1:A3", "")]
        [InlineData("B1", "5", "monitor", "the monitor is gone", "B1", "")]
        public void ArraysChangeWholeAndRefusedEditsChangeNothing(string cell, string value, string hooks, string? error, string range, string expected)
        {
            WeftAbstractCalculationEngine? engine = VellumWorkbook.CalculateEngine;
            WeftUpdateMonitor? monitor = VellumWorkbook.UpdateMonitor;
            try
            {
                VellumWorkbook.CalculateEngine = hooks == "none" ? null : new BasicCalculationEngine();
                if (hooks == "monitor") VellumWorkbook.UpdateMonitor = new RefusingMonitor();
                VellumWorkbook wb = Package.Load(ArrayBook());
                string json = wb.ExportToJson();
                byte[] saved = wb.ToXlsx();
                var arrays = wb.Sheets[0].Arrays.ToList();
                string p = $"{{\"cell\":\"{cell}\",\"value\":{value}}}";
                if (error != null)
                {
                    Exception e = Assert.ThrowsAny<Exception>(() => wb.UpdateCell(p, null));
                    Assert.StartsWith(error, e.Message);
                    Assert.Equal(json, wb.ExportToJson());
                    Assert.Equal(saved, wb.ToXlsx());
                    Assert.Equal(arrays, wb.Sheets[0].Arrays.ToList());
                    return;
                }
                JsonElement ack = JsonDocument.Parse(wb.UpdateCell(p, null)).RootElement;
                var (r1, c1) = CellRef.Parse(range.Split(':')[0]);
                var (r2, c2) = CellRef.Parse(range.Split(':')[^1]);
                bool inRange(string c)
                {
                    var (r, k) = CellRef.Parse(c.Split(' ')[0]);
                    return r >= r1 && r <= r2 && k >= c1 && k <= c2;
                }
                // The answer names the range's other cells, emptied, for a browser to show them so.
                Assert.Equal(SavedCells(saved).Where(inRange).Skip(1).Select(c => c.Split(' ')[0] + "=null"),
                             ack.GetProperty("changed").EnumerateArray().Select(c => c.GetProperty("cell").GetString() + "=" + c.GetProperty("value").GetRawText()));
                List<string> after = SavedCells(wb.ToXlsx());
                Assert.Equal(SavedCells(saved).Where(c => !inRange(c)), after.Where(c => !inRange(c)));
                Assert.Equal(expected.Split('|', StringSplitOptions.RemoveEmptyEntries), after.Where(inRange));
                Assert.False(wb.Sheets[0].Arrays.ContainsKey((r1, c1)));
                Assert.Equal(arrays.Count - 1, wb.Sheets[0].Arrays.Count);
                // The JSON shows the range's other cells empty, and so does the package read back.
                JsonElement rows = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets")[0].GetProperty("rows");
                Sheet back = Package.Load(wb.ToXlsx()).Sheets[0];
                for (int r = r1; r <= r2; r++)
                    for (int c = c1; c <= c2; c++)
                        if ((r, c) != (r1, c1))
                        {
                            Assert.True(c >= rows[r].GetArrayLength() || rows[r][c].ValueKind == JsonValueKind.Null, CellRef.ToA1(r, c));
                            Assert.Null(back[r, c]);
                        }
                Assert.Equal(wb.Sheets[0].Arrays.ToList(), back.Arrays.ToList());
            }
            finally
            {
                VellumWorkbook.CalculateEngine = engine;
                VellumWorkbook.UpdateMonitor = monitor;
            }
        }

        /// <summary>Results the basic engine calculates as errors (an average of nothing, a sum
        /// past the double range) are saved as error values, and so is a number past that range
        /// a cell was given.</summary>
        [Fact]
        public void CalculatedErrorsAreSavedAsErrors()
        {
            WeftAbstractCalculationEngine? engine = VellumWorkbook.CalculateEngine;
            try
            {
                VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
                var wb = new VellumWorkbook();
                wb.ImportExcelFile("calc-errors", new MemoryStream(Encoding.UTF8.GetBytes("1e308,1e308\n")), WeftLoadFormat.Csv);
                foreach (var (cell, formula) in new[] { ("C1", "=AVERAGE(D5:E9)"), ("D1", "=SUM(A1:B1)") })
                    wb.UpdateCell(JsonSerializer.Serialize(new { cell, value = formula }), null);
                wb.Sheets[0].SetCell(0, 4, double.NegativeInfinity);
                byte[] saved = wb.ToXlsx();
                Assert.Equal(new[] { "A1 v=1E+308", "B1 v=1E+308", "C1 t=e f=AVERAGE(D5:E9) v=#DIV/0!", "D1 t=e f=SUM(A1:B1) v=#NUM!", "E1 t=e v=#NUM!" },
                             SavedCells(saved));
                Assert.Equal(new CellError("#DIV/0!"), Package.Load(saved).Sheets[0][0, 2]);
            }
            finally
            {
                VellumWorkbook.CalculateEngine = engine;
            }
        }

        private const string ErrorCells =
            "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#N/A</v></c><c r=\"B1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>" +
            "<c r=\"C1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>#N/A</t></is></c>" +
            "<c r=\"E1\" t=\"b\"><f>ISERROR(A1)</f><v>1</v></c><c r=\"F1\" t=\"e\"><v></v></c></row>";

        [Fact]
        public void ErrorValuesStayErrorsAndShowAsBefore()
        {
            VellumWorkbook wb = Package.Load(Package.Xlsx(ErrorCells));
            Sheet s = wb.Sheets[0];
            Assert.Equal(new object?[] { new CellError("#N/A"), new CellError("#DIV/0!"), new CellError("#VALUE!"), "#N/A", true, null },
                         Enumerable.Range(0, 6).Select(c => s[0, c]));

            // Saved: constants and cached results alike as t="e"; the text that reads the same stays text.
            byte[] saved = wb.ToXlsx();
            Assert.Equal(new[] { "A1 t=e v=#N/A", "B1 t=e f=1/0 v=#DIV/0!", "C1 t=e v=#VALUE!", "D1 t=s s=#N/A", "E1 t=b f=ISERROR(A1) v=1" },
                         SavedCells(saved));
            Assert.Null(PartText(saved, "xl/metadata.xml"));
            VellumWorkbook back = Package.Load(saved);
            Assert.Equal(s.Cells.ToList(), back.Sheets[0].Cells.ToList());
            Assert.Equal(s.Formulas.ToList(), back.Sheets[0].Formulas.ToList());
            Assert.Equal(saved, back.ToXlsx());

            // JSON, html, pdf and CSV show the codes as they show texts.
            Assert.Equal("[[\"#N/A\",\"#DIV/0!\",\"#VALUE!\",\"#N/A\",true]]",
                         JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets")[0].GetProperty("rows").GetRawText());
            Assert.Contains("<tr><td>#N/A</td><td>#DIV/0!</td><td>#VALUE!</td><td>#N/A</td><td>TRUE</td></tr>", wb.ToHtml());
            Assert.Contains("#N/A  #DIV/0!  #VALUE!  #N/A  TRUE", string.Join("\n", Package.PdfLines(wb.ToPdf())));
            Assert.Equal("\uFEFF#N/A,#DIV/0!,#VALUE!,#N/A,TRUE\r\n", Encoding.UTF8.GetString(wb.ToDelimited(',')));
        }
    }
}
