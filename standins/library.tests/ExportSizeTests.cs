using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Text;
using System.Text.Json;
using System.Xml.Linq;
using Orlask.SheetVellum;
using Orlask.SheetVellum.Formats;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    /// <summary>Small files whose exports would repeat one thing into gigabytes: a text in
    /// many cells, a picture shown at many places, a long formula shared by many cells.</summary>
    public class ExportSizeTests
    {
        // 32,000 characters of short lines, which every export writes once per cell.
        private static readonly string Text = string.Concat(Enumerable.Repeat("line\n", 6400));

        /// <summary>One sheet of <paramref name="cells"/> cells down column A, each the one
        /// shared string <paramref name="text"/>.</summary>
        private static byte[] SharedText(int cells, string text)
        {
            var rows = new StringBuilder();
            for (int r = 1; r <= cells; r++) rows.Append($"<row r=\"{r}\"><c r=\"A{r}\" t=\"s\"><v>0</v></c></row>");
            return Package.Xlsx(rows.ToString(), sharedStrings: $"<si><t xml:space=\"preserve\">{text}</t></si>");
        }

        /// <summary>One picture of 100 KB shown by <paramref name="places"/> anchors of one drawing.</summary>
        private static byte[] SharedPicture(int places)
        {
            byte[] png = PictureTests.Png(4, 4);
            Array.Resize(ref png, 102_400);
            return Drawn.Book(1,
                ("xl/worksheets/_rels/sheet1.xml.rels", Drawn.Relationships(("d", "drawing", "../drawings/drawing1.xml"))),
                ("xl/drawings/drawing1.xml", Drawn.Drawing(Enumerable.Range(0, places).Select(i => (i, 0, Drawn.Pic("p"))).ToArray())),
                ("xl/drawings/_rels/drawing1.xml.rels", Drawn.Relationships(("p", "image", "../media/image1.png"))),
                ("xl/media/image1.png", png));
        }

        /// <summary>A formula of a million characters without relative references, shared by
        /// <paramref name="cells"/> cells down column B: one text, which every cell holds.</summary>
        private static byte[] SharedFormula(int cells, out string formula)
        {
            formula = "$A$1&\"" + new string('x', 1 << 20) + "\"";
            var rows = new StringBuilder($"<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B{cells}\" si=\"0\">{formula.Replace("&", "&amp;")}</f></c></row>");
            for (int r = 2; r <= cells; r++) rows.Append($"<row r=\"{r}\"><c r=\"B{r}\"><f t=\"shared\" si=\"0\"/></c></row>");
            return Package.Xlsx(rows.ToString());
        }

        internal static void Export(VellumWorkbook wb, string how)
        {
            switch (how)
            {
                case "json": wb.ExportToJson(); break;
                case "html": wb.ToHtml(); break;
                case "pdf": wb.ToPdf(); break;
                case "csv": wb.ToDelimited(','); break;
                default: wb.ToXlsx(); break;
            }
        }

        [Fact]
        public void AnExportRepeatingOneThingPastWhatItCanHoldIsRefusedBeforeItIsWritten()
        {
            string text = $"the text '{string.Concat(Enumerable.Repeat("line ", 10)).Substring(0, 48)}…' (32000 characters) is in 100000 cells.";
            VellumWorkbook texts = Package.Load(SharedText(100_000, Text));
            VellumWorkbook pictures = Package.Load(SharedPicture(20_000));
            // 7,500 places: a GB of JSON, within what a string holds.
            VellumWorkbook gigabyte = Package.Load(SharedPicture(7_500));
            VellumWorkbook formulas = Package.Load(SharedFormula(9_000, out string formula));
            string shared = $"the formula '={formula.Substring(0, 47)}…' ({formula.Length + 1} characters) is in 9000 cells.";
            const string aString = "more than the 1073741791 characters a string holds: ";
            var cases = new (VellumWorkbook Workbook, string How, string Error, string Repeats)[]
            {
                (texts, "json", "The workbook's JSON would take at least 3200200000 characters, " + aString, text),
                (texts, "html", "The workbook's html would take at least 3200900000 characters, " + aString, text),
                (texts, "csv", "The workbook's CSV would take at least 3200000000 characters, " + aString, text),
                (texts, "pdf", $"The workbook's pdf would take at least {100_000L * (25_600 + 9 * 6401)} bytes, more than the {Array.MaxLength} bytes an array holds: ", text),
                (pictures, "json", $"The workbook's JSON would take at least {20_000L * 136_536 + 1} characters, " + aString,
                 "the picture pic1 (image/png, 102400 bytes) is shown at 20000 places."),
                (gigabyte, "json", $"The workbook's JSON would take at least {7_500L * 136_536 + 1} characters, " +
                                   "more than the 1000000000 characters it may take where a picture is shown at several places: ",
                 "the picture pic1 (image/png, 102400 bytes) is shown at 7500 places."),
                (formulas, "json", $"The workbook's JSON would take at least {9_000L * (formula.Length + 3)} characters, " + aString, shared),
                (formulas, "xlsx", $"The workbook's xlsx package would take at least {9_000L * formula.Length} bytes, " +
                                   $"more than the {8L << 30} bytes any package may expand to and read back: ", shared),
            };
            foreach ((VellumWorkbook wb, string how, string error, string repeats) in cases)
            {
                string what = $"{how} of {wb.Sheets[0].Cells.Count + wb.Sheets[0].Formulas.Count} cells";
                long before = GC.GetAllocatedBytesForCurrentThread();
                var e = Assert.ThrowsAny<Exception>(() => Export(wb, how));
                long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
                Assert.True(e is InvalidOperationException, what + ": " + e);
                Assert.Equal(error + repeats, e.Message);
                Assert.True(allocated < 8 << 20, $"{what}: {allocated} bytes allocated");
            }
            foreach (VellumWorkbook wb in new[] { texts, pictures, gigabyte, formulas }) VellumWorkbook.CloseWorkbook(wb.Uid!);
        }

        [Fact]
        public void ATextInManyCellsIsSavedOnceAndReadsBack()
        {
            byte[] source = SharedText(100_000, Text);
            VellumWorkbook wb = Package.Load(source);
            long before = GC.GetAllocatedBytesForCurrentThread();
            byte[] saved = wb.ToXlsx();
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
            // The text once in the shared strings, each cell an index to it: near the source's size.
            Assert.True(saved.Length < 2 * source.Length, $"{saved.Length} bytes saved from {source.Length}");
            Assert.True(allocated < 64 << 20, $"{allocated} bytes allocated");
            using (var zip = new ZipArchive(new MemoryStream(saved)))
            {
                Assert.True(zip.GetEntry("xl/worksheets/sheet1.xml")!.Length < 64 * 100_000);
                Assert.True(zip.GetEntry("xl/sharedStrings.xml")!.Length < Text.Length + 1024);
            }
            VellumWorkbook back = Package.Load(saved);
            Assert.Equal(100_000, back.Sheets[0].Cells.Count);
            Assert.All(back.Sheets[0].Cells, kv => Assert.Equal(Text, kv.Value));
            VellumWorkbook.CloseWorkbook(wb.Uid!);
            VellumWorkbook.CloseWorkbook(back.Uid!);
        }

        [Fact]
        public void TextsAreSharedOnceEachInTheOrderMetAndFormulaResultsStayInTheirCells()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"A\",\"rows\":[[\"b\",\"a\",1,\"b\"],[\"\",\" a \",\"result\",\"x_x000D_y\\r\"]]," +
                                       "\"formulas\":{\"C2\":\"=SUM(C1:C1)\"}},{\"name\":\"B\",\"rows\":[[\"a\",\"c\"]]}]}");
            byte[] saved = wb.ToXlsx();
            using (var zip = new ZipArchive(new MemoryStream(saved)))
            {
                XElement sst = XDocument.Load(zip.GetEntry("xl/sharedStrings.xml")!.Open()).Root!;
                Assert.Equal(("8", "6"), ((string?)sst.Attribute("count"), (string?)sst.Attribute("uniqueCount")));
                Assert.Equal(new[] { "b", "a", "", " a ", "x_x005F_x000D_y_x000D_", "c" }, sst.Elements().Select(si => si.Value));
                XNamespace m = Package.Main;
                Assert.Equal(new[] { "A1 s 0", "B1 s 1", "C1  1", "D1 s 0", "A2 s 2", "B2 s 3", "C2 str result", "D2 s 4" },
                             XDocument.Load(zip.GetEntry("xl/worksheets/sheet1.xml")!.Open()).Descendants(m + "c")
                                      .Select(c => $"{(string?)c.Attribute("r")} {(string?)c.Attribute("t")} {(string?)c.Element(m + "v")}"));
            }
            VellumWorkbook back = Package.Load(saved);
            Assert.Equal(Sheets(wb.ExportToJson()), Sheets(back.ExportToJson()));
            VellumWorkbook.CloseWorkbook(back.Uid!);
        }

        private static string Sheets(string json) => JsonDocument.Parse(json).RootElement.GetProperty("sheets").GetRawText();
    }

    /// <summary>Workbooks of many sheets, each parsed at its first use.</summary>
    public class ManySheetsTests
    {
        [Fact]
        public void EachSheetCostsItsOwnPartNotTheWholePackage()
        {
            // What loading every sheet allocates grows with the sheets, not with their square:
            // 4,000 sheets cost at most twice what 2,000 do, over the export's own output.
            foreach (string how in new[] { "json", "html", "pdf", "xlsx" })
            {
                var allocated = new List<long>();
                foreach (int sheets in new[] { 2_000, 4_000 })
                {
                    VellumWorkbook wb = Package.Load(Drawn.Book(sheets));
                    long before = GC.GetAllocatedBytesForCurrentThread();
                    ExportSizeTests.Export(wb, how);
                    allocated.Add(GC.GetAllocatedBytesForCurrentThread() - before);
                    Assert.Equal(sheets, wb.Sheets.Count(s => s.IsLoaded));
                    VellumWorkbook.CloseWorkbook(wb.Uid!);
                }
                Assert.True(allocated[1] < 2.5 * allocated[0], $"{how}: {allocated[0]} bytes for 2,000 sheets, {allocated[1]} for 4,000");
            }
        }
    }
}
