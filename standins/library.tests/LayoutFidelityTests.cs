using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Text;
using System.Xml.Linq;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    /// <summary>A sheet's default row height and column width, its columns' widths and its
    /// rows' heights, hidden or not, through saving as xlsx; and the size a two-cell picture
    /// shows at over them.</summary>
    public class LayoutFidelityTests
    {
        private static readonly XNamespace M = Package.Main;

        private static XDocument SavedSheet(byte[] xlsx)
        {
            using var zip = new ZipArchive(new MemoryStream(xlsx));
            return XDocument.Load(zip.GetEntry("xl/worksheets/sheet1.xml")!.Open());
        }

        /// <summary>An element as "name a=1 b=2", attributes in their order, namespaced ones too.</summary>
        private static string Text(XElement e) =>
            string.Join(" ", new[] { e.Name.LocalName }.Concat(e.Attributes().Where(a => !a.IsNamespaceDeclaration).Select(a => $"{a.Name.LocalName}={a.Value}")));

        /// <summary>The saved sheet's layout: its sheetFormatPr, its cols and its rows (with the
        /// references of their cells), "|" between them.</summary>
        private static string SavedLayout(byte[] xlsx)
        {
            XElement root = SavedSheet(xlsx).Root!;
            return string.Join("|", root.Elements().TakeWhile(e => e.Name != M + "sheetData").SelectMany(e => e.Name == M + "cols" ? e.Elements() : new[] { e }).Select(Text)
                                        .Concat(root.Element(M + "sheetData")!.Elements(M + "row").Select(row =>
                                                    Text(row) + string.Concat(row.Elements(M + "c").Select(c => " " + (string?)c.Attribute("r"))))));
        }

        // A sheet laid out by hand: rows of 20 pt by default (a custom default, the outline one
        // level deep), columns of 10 characters, 12.5 in full; A 30.7 wide, B:C hidden, D to
        // fit and in an outline, E a style alone (not kept); row 1 30 pt high, row 2 hidden,
        // row 4 45.75 pt high with no cells, row 5 a style alone (not kept), row 7 with no
        // cells, 9 pt high, a thick bottom border, two outline levels deep.
        private const string Layout =
            "<sheetFormatPr xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" baseColWidth=\"10\" defaultColWidth=\"12.5\" " +
            "defaultRowHeight=\"20\" customHeight=\"1\" outlineLevelRow=\"2\" x14ac:dyDescent=\"0.25\"/>" +
            "<cols><col min=\"1\" max=\"1\" width=\"30.7109375\" customWidth=\"1\"/><col min=\"2\" max=\"3\" width=\"0\" hidden=\"1\" customWidth=\"1\"/>" +
            "<col min=\"4\" max=\"4\" width=\"12\" style=\"3\" bestFit=\"1\" customWidth=\"1\" outlineLevel=\"1\" collapsed=\"1\"/><col min=\"5\" max=\"5\" style=\"2\"/></cols>";

        private const string Rows =
            "<row r=\"1\" spans=\"1:2\" ht=\"30\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>" +
            "<row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>3</v></c></row><row r=\"3\"><c r=\"A3\"><v>4</v></c></row>" +
            "<row r=\"4\" ht=\"45.75\" customHeight=\"1\"/><row r=\"5\" s=\"2\" customFormat=\"1\"><c r=\"B5\"><v>5</v></c></row>" +
            "<row r=\"7\" ht=\"9\" customHeight=\"1\" outlineLevel=\"2\" thickBot=\"1\"/>";

        private const string SavedRows =
            "row r=1 ht=30 customHeight=1 A1 B1|row r=2 hidden=1 A2|row r=3 A3|row r=4 ht=45.75 customHeight=1|row r=5 B5|" +
            "row r=7 ht=9 customHeight=1 outlineLevel=2 thickBot=1";

        [Fact]
        public void TheSheetsLayoutIsReadSavedBeforeItsCellsAndReadBackAlike()
        {
            VellumWorkbook wb = Package.Load(Package.Xlsx(Rows, layout: Layout));
            Sheet s = wb.Sheets[0];
            Assert.Equal(new SheetLayout { BaseColumnWidth = 10, DefaultColumnWidth = 12.5, DefaultRowHeight = 20, CustomHeight = true, OutlineLevelRow = 2 },
                         s.Layout);
            Assert.Equal(new[]
            {
                new ColumnLayout(0, 0) { Width = 30.7109375, CustomWidth = true }, new ColumnLayout(1, 2) { Width = 0, Hidden = true, CustomWidth = true },
                new ColumnLayout(3, 3) { Width = 12, BestFit = true, CustomWidth = true, OutlineLevel = 1, Collapsed = true },
            }, s.Columns);
            Assert.Equal(new RowLayout?[]
            {
                new RowLayout { Height = 30, CustomHeight = true }, new RowLayout { Hidden = true }, null, new RowLayout { Height = 45.75, CustomHeight = true },
                null, null, new RowLayout { Height = 9, CustomHeight = true, OutlineLevel = 2, ThickBottom = true }, null,
            }, Enumerable.Range(0, 8).Select(s.RowLayoutOf));

            // Saved in the worksheet's order: defaults, columns, then the rows, those with a
            // height and no cells among them.
            byte[] saved = wb.ToXlsx();
            Assert.Equal(new[] { "sheetFormatPr", "cols", "sheetData" }, SavedSheet(saved).Root!.Elements().Select(e => e.Name.LocalName));
            Assert.Equal("sheetFormatPr baseColWidth=10 defaultColWidth=12.5 defaultRowHeight=20 customHeight=1 outlineLevelRow=2|" +
                         "col min=1 max=1 width=30.7109375 customWidth=1|col min=2 max=3 width=0 hidden=1 customWidth=1|" +
                         "col min=4 max=4 width=12 bestFit=1 customWidth=1 outlineLevel=1 collapsed=1|" + SavedRows,
                         SavedLayout(saved));

            // Read back: the same layout and cells; saved again: the same package.
            VellumWorkbook back = Package.Load(saved);
            Sheet b = back.Sheets[0];
            Assert.Equal(s.Layout, b.Layout);
            Assert.Equal(s.Columns, b.Columns);
            Assert.Equal(s.RowLayouts, b.RowLayouts);
            Assert.Equal(s.Cells, b.Cells);
            Assert.Equal(saved, back.ToXlsx());

            // A cell edited into a row of a height of its own stands in that row; rows of one
            // layout share it.
            back.Sheets[0].SetCell(3, 2, "edit");
            Assert.Contains("|row r=4 ht=45.75 customHeight=1 C4|", SavedLayout(back.ToXlsx()));
            Sheet shared = Package.Load(Package.Xlsx("<row r=\"1\" ht=\"30\"/><row r=\"9\" ht=\"30\"/>")).Sheets[0];
            Assert.Same(shared.RowLayoutOf(0), shared.RowLayoutOf(8));
        }

        [Theory]
        // No defaults given: the library's (Calibri 11: 15 pt rows, 8-character columns).
        [InlineData("", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "sheetFormatPr baseColWidth=8 defaultRowHeight=15|row r=1 A1")]
        // A default row height missing, or no size: 15 pt; rows hidden by default stay so.
        [InlineData("<sheetFormatPr zeroHeight=\"1\" thickTop=\"true\"/>", "", "sheetFormatPr defaultRowHeight=15 zeroHeight=1 thickTop=1")]
        [InlineData("<sheetFormatPr defaultRowHeight=\"tall\" baseColWidth=\"-3\" defaultColWidth=\"NaN\" outlineLevelCol=\"9\"/>", "",
                    "sheetFormatPr defaultRowHeight=15")]
        // Column ranges out of order or overlapping keep what no earlier range covers; a
        // range naming no columns of the sheet, or a width that is no size, is left out.
        [InlineData("<cols><col min=\"3\" max=\"5\" width=\"4\"/><col min=\"4\" max=\"8\" width=\"6\"/><col min=\"1\" max=\"2\" width=\"2\"/>" +
                    "<col min=\"9\" max=\"9\" width=\"-1\"/><col min=\"12\" max=\"10\" width=\"1\"/><col min=\"16384\" max=\"16385\" width=\"1\"/>" +
                    "<col min=\"16384\" max=\"16384\" width=\"1E+2\"/></cols>", "",
                    "sheetFormatPr baseColWidth=8 defaultRowHeight=15|col min=3 max=5 width=4|col min=6 max=8 width=6|col min=16384 max=16384 width=100")]
        // A row height that is no size is none; rows without a number follow the last; a
        // row's style and spans are not kept.
        [InlineData("", "<row r=\"2\" ht=\"-4\" hidden=\"0\"/><row ht=\"1e1\"/><row r=\"9\" ht=\"x\" customHeight=\"1\" collapsed=\"true\"><c r=\"A9\"><v>1</v></c></row>" +
                        "<row r=\"1048576\" ht=\"12.75\" s=\"1\" customFormat=\"1\" spans=\"1:1\"/>",
                    "sheetFormatPr baseColWidth=8 defaultRowHeight=15|row r=3 ht=10|row r=9 customHeight=1 collapsed=1 A9|row r=1048576 ht=12.75")]
        // Sizes past what applications take are read as their largest: rows of 409 pt,
        // columns of 255 characters.
        [InlineData("<sheetFormatPr defaultRowHeight=\"1e308\" defaultColWidth=\"1E308\"/><cols><col min=\"1\" max=\"2\" width=\"1e308\" customWidth=\"1\"/>" +
                    "<col min=\"3\" max=\"3\" width=\"255.5\"/></cols>", "<row r=\"1\" ht=\"1e308\" customHeight=\"1\"/><row r=\"2\" ht=\"409.5\"/>",
                    "sheetFormatPr defaultColWidth=255 defaultRowHeight=409|col min=1 max=2 width=255 customWidth=1|col min=3 max=3 width=255|" +
                    "row r=1 ht=409 customHeight=1|row r=2 ht=409")]
        public void LayoutAsFilesGiveIt(string layout, string rows, string expected)
        {
            VellumWorkbook wb = Package.Load(Package.Xlsx(rows, layout: layout));
            byte[] saved = wb.ToXlsx();
            Assert.Equal(expected, SavedLayout(saved));
            Assert.Equal(saved, Package.RoundTrip(wb).ToXlsx());
        }

        /// <summary>The saved styles' first font (the workbook's default) as "sz=… name=… …", its
        /// parts in the order written.</summary>
        private static string SavedFont(byte[] xlsx)
        {
            using var zip = new ZipArchive(new MemoryStream(xlsx));
            XElement font = XDocument.Load(zip.GetEntry("xl/styles.xml")!.Open()).Root!.Element(M + "fonts")!.Elements(M + "font").First();
            return string.Join(" ", font.Elements().Select(e => e.Name.LocalName + "=" + (string?)e.Attribute("val")));
        }

        [Theory]
        // Arial 10 (the first of the fonts), with its family; an East Asian font with its
        // character set and scheme.
        [InlineData("<fonts count=\"2\"><font><sz val=\"10\"/><color theme=\"1\"/><name val=\"Arial\"/><family val=\"2\"/></font>" +
                    "<font><b/><sz val=\"14\"/><name val=\"Calibri\"/></font></fonts>", "sz=10 name=Arial family=2")]
        [InlineData("<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"ＭＳ Ｐゴシック\"/><family val=\"3\"/><charset val=\"128\"/><scheme val=\"minor\"/></font></fonts>",
                    "sz=11 name=ＭＳ Ｐゴシック family=3 charset=128 scheme=minor")]
        // A size past what applications take is their largest, none is 11; a family, character
        // set or scheme the schema does not have is none.
        [InlineData("<fonts><font><sz val=\"1e308\"/><name val=\"Arial\"/><family val=\"99\"/><charset val=\"-1\"/><scheme val=\"odd\"/></font></fonts>", "sz=409 name=Arial")]
        [InlineData("<fonts><font><sz val=\"0\"/><name val=\"Verdana\"/></font></fonts>", "sz=11 name=Verdana")]
        // No font with a name, or no styles: the library's own.
        [InlineData("<fonts><font><sz val=\"10\"/></font></fonts>", "sz=11 name=Calibri")]
        [InlineData(null, "sz=11 name=Calibri")]
        public void TheSourcesDefaultFontIsSavedAsTheDefault(string? fonts, string expected)
        {
            VellumWorkbook wb = Package.Load(Package.Xlsx(Rows, layout: Layout, styles: fonts is null ? null : fonts + "<cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs>"));
            byte[] saved = wb.ToXlsx();
            Assert.Equal(expected, SavedFont(saved));
            Assert.Equal(saved, Package.RoundTrip(wb).ToXlsx());
        }

        [Fact]
        public void AWorkbookMadeFromCsvOrJsonOrNewSavesTheDefaultsItLaysOutWith()
        {
            var json = new VellumWorkbook();
            json.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"A\",\"rows\":[[1],[2]]}]}");
            var cases = new (VellumWorkbook Workbook, string Rows)[]
            {
                (Package.Load(Encoding.UTF8.GetBytes("a,b\n1,2\n"), WeftLoadFormat.Csv), "|row r=1 A1 B1|row r=2 A2 B2"),
                (json, "|row r=1 A1|row r=2 A2"),
                (new VellumWorkbook(), ""),
            };
            foreach (var (wb, rows) in cases)
            {
                Assert.Same(SheetLayout.Default, wb.Sheets[0].Layout);
                Assert.Equal("sheetFormatPr baseColWidth=8 defaultRowHeight=15" + rows, SavedLayout(wb.ToXlsx()));
                Assert.Equal("sz=11 name=Calibri", SavedFont(wb.ToXlsx()));
            }
            // The JSON carries no layout: a workbook read from it lays out with the defaults.
            var fromJson = new VellumWorkbook();
            fromJson.ImportExcelFileFromJson(Package.Load(Package.Xlsx(Rows, layout: Layout)).ExportToJson());
            Assert.Equal("sheetFormatPr baseColWidth=8 defaultRowHeight=15|row r=1 A1 B1|row r=2 A2|row r=3 A3|row r=5 B5", SavedLayout(fromJson.ToXlsx()));
        }

        /// <summary>The height and width, in EMU, that a spreadsheet application shows the first
        /// two-cell picture of the sheet at: the rows and columns it spans, by the sheet's
        /// layout (hidden ones none; 7 px to a character, 12700 EMU to the point, 9525 to the
        /// pixel), without the offset into its first ones and with that into its last ones.</summary>
        private static (long Height, long Width) Shown(byte[] xlsx)
        {
            XElement sheet = SavedSheet(xlsx).Root!;
            XElement anchor;
            using (var zip = new ZipArchive(new MemoryStream(xlsx)))
                anchor = XDocument.Load(zip.GetEntry("xl/drawings/drawing1.xml")!.Open()).Root!.Elements().First();
            XNamespace xdr = Drawn.Xdr;
            long Corner(string corner, string name) => long.Parse(anchor.Element(xdr + corner)!.Element(xdr + name)!.Value);
            XElement? format = sheet.Element(M + "sheetFormatPr");
            double defaultHeight = (double?)format?.Attribute("defaultRowHeight") ?? 15;
            double defaultWidth = (double?)format?.Attribute("defaultColWidth") ?? ((double?)format?.Attribute("baseColWidth") ?? 8) + 5.0 / 7;
            bool zero = (string?)format?.Attribute("zeroHeight") == "1";
            var rows = sheet.Descendants(M + "row").ToDictionary(r => (int)r.Attribute("r")! - 1);
            var cols = sheet.Descendants(M + "col").ToList();
            double Height(int row) =>
                rows.TryGetValue(row, out XElement? r) && (string?)r.Attribute("hidden") == "1" ? 0
                : (double?)r?.Attribute("ht") ?? (zero ? 0 : defaultHeight);
            double Width(int col) =>
                cols.FirstOrDefault(c => (int)c.Attribute("min")! - 1 <= col && col <= (int)c.Attribute("max")! - 1) is XElement c
                    ? (string?)c.Attribute("hidden") == "1" ? 0 : (double?)c.Attribute("width") ?? defaultWidth
                    : defaultWidth;
            double points = Enumerable.Range((int)Corner("from", "row"), (int)(Corner("to", "row") - Corner("from", "row"))).Sum(Height);
            double chars = Enumerable.Range((int)Corner("from", "col"), (int)(Corner("to", "col") - Corner("from", "col"))).Sum(Width);
            return ((long)Math.Round(points * 12700) - Corner("from", "rowOff") + Corner("to", "rowOff"),
                    (long)Math.Round(chars * 7 * 9525) - Corner("from", "colOff") + Corner("to", "colOff"));
        }

        [Theory]
        // Rows of the source's own default height (20 pt) and columns of its own default width.
        [InlineData("<sheetFormatPr defaultRowHeight=\"20\" defaultColWidth=\"12\"/>")]
        // With a row and a column of a size of their own, and one hidden of each, under the picture.
        [InlineData("<sheetFormatPr defaultRowHeight=\"20\"/><cols><col min=\"2\" max=\"2\" width=\"30\" customWidth=\"1\"/>" +
                    "<col min=\"3\" max=\"3\" width=\"9\" hidden=\"1\"/></cols>")]
        public void ATwoCellPictureShowsAtItsSourceSizeOverTheKeptLayout(string layout)
        {
            string anchor = $"<xdr:wsDr xmlns:xdr=\"{Drawn.Xdr}\" xmlns:a=\"{Drawn.A}\" xmlns:r=\"{Drawn.Doc}\"><xdr:twoCellAnchor>" +
                            "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>9525</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>19050</xdr:rowOff></xdr:from>" +
                            "<xdr:to><xdr:col>4</xdr:col><xdr:colOff>28575</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>38100</xdr:rowOff></xdr:to>" +
                            Drawn.Pic("p") + "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
            byte[] source = CellFidelityTests.WithParts(
                Package.Xlsx("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\" ht=\"33\" customHeight=\"1\"/><row r=\"4\" hidden=\"1\"/>", layout: layout),
                ("xl/worksheets/_rels/sheet1.xml.rels", Drawn.Relationships(("d", "drawing", "../drawings/drawing1.xml"))),
                ("xl/drawings/drawing1.xml", anchor),
                ("xl/drawings/_rels/drawing1.xml.rels", Drawn.Relationships(("p", "image", "../media/image1.png"))));
            source = WithMedia(source, "xl/media/image1.png", PictureTests.Png(240, 240));
            VellumWorkbook wb = Package.Load(source);
            byte[] saved = wb.ToXlsx();
            Assert.Equal(Shown(source), Shown(saved));
            Assert.Equal(Shown(source), Shown(Package.RoundTrip(wb).ToXlsx()));
        }

        private static byte[] WithMedia(byte[] xlsx, string name, byte[] data)
        {
            var ms = new MemoryStream();
            ms.Write(xlsx);
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Update, leaveOpen: true))
            using (Stream s = zip.CreateEntry(name).Open())
                s.Write(data);
            return ms.ToArray();
        }
    }
}
