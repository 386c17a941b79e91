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
    /// <summary>The lines a save says about what it left out, caught on this thread.</summary>
    internal static class Warnings
    {
        public static string[] Of(Action save)
        {
            var to = new StringWriter();
            Xlsx.WarningsTo = to;
            try
            {
                save();
            }
            finally
            {
                Xlsx.WarningsTo = null;
            }
            return to.ToString().Split(Environment.NewLine, StringSplitOptions.RemoveEmptyEntries);
        }
    }

    /// <summary>Workbooks of several sheets with drawings, backgrounds, header pictures and
    /// pictures in cells, written here as spreadsheet applications write them.</summary>
    internal static class Drawn
    {
        private const string Rels = "http://schemas.openxmlformats.org/package/2006/relationships";
        public const string Doc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        public const string Xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
        public const string A = "http://schemas.openxmlformats.org/drawingml/2006/main";

        /// <summary>A workbook of sheets S1..Sn with one number each, and the given parts
        /// (text or bytes) beside them.</summary>
        public static byte[] Book(int sheets, params (string Name, object Content)[] parts)
        {
            var ms = new MemoryStream();
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Create, leaveOpen: true))
            {
                void Put(string name, object content)
                {
                    using Stream s = zip.CreateEntry(name).Open();
                    s.Write(content as byte[] ?? Encoding.UTF8.GetBytes((string)content));
                }
                var range = Enumerable.Range(1, sheets);
                Put("_rels/.rels", Relationships(("r1", "officeDocument", "xl/workbook.xml")));
                Put("xl/workbook.xml", $"<workbook xmlns=\"{Package.Main}\" xmlns:r=\"{Doc}\"><sheets>" +
                    string.Concat(range.Select(i => $"<sheet name=\"S{i}\" sheetId=\"{i}\" r:id=\"s{i}\"/>")) + "</sheets></workbook>");
                Put("xl/_rels/workbook.xml.rels", Relationships(range.Select(i => ($"s{i}", "worksheet", $"worksheets/sheet{i}.xml")).ToArray()));
                foreach (int i in range)
                    Put($"xl/worksheets/sheet{i}.xml", $"<worksheet xmlns=\"{Package.Main}\"><sheetData><row r=\"1\"><c r=\"A1\"><v>{i}</v></c></row></sheetData></worksheet>");
                foreach (var (name, content) in parts) Put(name, content);
            }
            return ms.ToArray();
        }

        public static string Relationships(params (string Id, string Type, string Target)[] rels) =>
            $"<Relationships xmlns=\"{Rels}\">" +
            string.Concat(rels.Select(r => $"<Relationship Id=\"{r.Id}\" Type=\"{Doc}/{r.Type}\" Target=\"{r.Target}\"/>")) + "</Relationships>";

        /// <summary>A drawing of two-cell anchors, each at (row, col) holding the given picture markup.</summary>
        public static string Drawing(params (int Row, int Col, string Picture)[] anchors) =>
            $"<xdr:wsDr xmlns:xdr=\"{Xdr}\" xmlns:a=\"{A}\" xmlns:r=\"{Doc}\">" +
            string.Concat(anchors.Select(a =>
                $"<xdr:twoCellAnchor><xdr:from><xdr:col>{a.Col}</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>{a.Row}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>" +
                $"{a.Picture}<xdr:clientData/></xdr:twoCellAnchor>")) + "</xdr:wsDr>";

        public static string Pic(string rid, string? svgRid = null) =>
            $"<xdr:pic><xdr:blipFill><a:blip r:embed=\"{rid}\">" +
            (svgRid is null ? "" : "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">" +
                                   $"<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"{svgRid}\"/></a:ext></a:extLst>") +
            "</a:blip></xdr:blipFill></xdr:pic>";

        public static readonly byte[] Svg = Encoding.UTF8.GetBytes("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");

        /// <summary>A WebP (extended format) header of the given size.</summary>
        public static byte[] Webp(int w, int h)
        {
            var b = new byte[30];
            Encoding.ASCII.GetBytes("RIFF").CopyTo(b, 0);
            Encoding.ASCII.GetBytes("WEBPVP8X").CopyTo(b, 8);
            b[16] = 10;
            (b[24], b[27]) = ((byte)(w - 1), (byte)(h - 1));
            return b;
        }

        public static ZipArchive Open(byte[] xlsx) => new ZipArchive(new MemoryStream(xlsx));

        public static string Text(ZipArchive zip, string part) => new StreamReader(zip.GetEntry(part)!.Open()).ReadToEnd();
    }

    public class PictureFidelityTests
    {
        private static List<(string, string?, int, int, string, string, string)> Pictures(VellumWorkbook wb) =>
            wb.Images.Select(i => (i.PicId, i.Sheet, i.Row, i.Col, i.ContentType, i.Role, Convert.ToBase64String(i.Data))).ToList();

        [Fact]
        public void AnSvgKeepsItsPngAndAnchorWebpIsWrittenALoneSvgIsLeftOutWithAWarning()
        {
            byte[] png = PictureTests.Png(4, 4), webp = Drawn.Webp(20, 10);
            VellumWorkbook wb = Package.Load(Drawn.Book(1,
                ("xl/worksheets/_rels/sheet1.xml.rels", Drawn.Relationships(("d", "drawing", "../drawings/drawing1.xml"))),
                ("xl/drawings/drawing1.xml", Drawn.Drawing((7, 3, Drawn.Pic("p", "s")), (1, 1, Drawn.Pic("w")), (2, 2, Drawn.Pic("v")))),
                ("xl/drawings/_rels/drawing1.xml.rels", Drawn.Relationships(("p", "image", "../media/image1.png"), ("s", "image", "../media/image1.svg"),
                                                                            ("w", "image", "../media/image2.webp"), ("v", "image", "../media/image3.svg"))),
                ("xl/media/image1.png", png), ("xl/media/image1.svg", Drawn.Svg), ("xl/media/image2.webp", webp), ("xl/media/image3.svg", Drawn.Svg)));

            // The SVG stands beside its PNG, at the anchor; the lone SVG is a picture of its own.
            Assert.Equal(new[] { ("pic1", "S1", 7, 3, "image/png"), ("pic2", "S1", 1, 1, "image/webp"), ("pic3", "S1", 2, 2, "image/svg+xml") },
                         wb.Images.Select(i => (i.PicId, i.Sheet!, i.Row, i.Col, i.ContentType)));
            Assert.Equal(Drawn.Svg, wb.Images[0].Svg);
            Assert.Null(wb.Images[1].Svg);

            string dir = Directory.CreateTempSubdirectory("sv-pics-").FullName;
            try
            {
                string path = Path.Combine(dir, "out.xlsx");
                Assert.Equal(new[] { $"warning: the xlsx '{path}' leaves out pic3 (an SVG picture without the PNG that an xlsx drawing shows in its place); it stays in the workbook." },
                             Warnings.Of(() => wb.SaveToXlsx(path)));
                byte[] xlsx = File.ReadAllBytes(path);
                VellumWorkbook back = Package.Load(xlsx);
                Assert.Equal(Pictures(wb).Take(2), Pictures(back));
                Assert.Equal(Drawn.Svg, back.Images[0].Svg);

                using ZipArchive zip = Drawn.Open(xlsx);
                XDocument drawing = XDocument.Parse(Drawn.Text(zip, "xl/drawings/drawing1.xml"));
                XNamespace a = Drawn.A, xdr = Drawn.Xdr, r = Drawn.Doc;
                XElement blip = drawing.Descendants(a + "blip").First();
                XElement ext = blip.Element(a + "extLst")!.Element(a + "ext")!;
                Assert.Equal("{96DAC541-7B7A-43D3-8B79-37D633B846F1}", (string?)ext.Attribute("uri"));
                XElement svgBlip = ext.Elements().Single();
                Assert.Equal(("svgBlip", "http://schemas.microsoft.com/office/drawing/2016/SVG/main"), (svgBlip.Name.LocalName, svgBlip.Name.NamespaceName));
                string rels = Drawn.Text(zip, "xl/drawings/_rels/drawing1.xml.rels");
                Assert.Contains($"Id=\"{(string?)blip.Attribute(r + "embed")}\" Type=\"{Drawn.Doc}/image\" Target=\"../media/image1.png\"", rels);
                Assert.Contains($"Id=\"{(string?)svgBlip.Attribute(r + "embed")}\" Type=\"{Drawn.Doc}/image\" Target=\"../media/image1.svg\"", rels);
                string types = Drawn.Text(zip, "[Content_Types].xml");
                Assert.Contains("Extension=\"svg\" ContentType=\"image/svg+xml\"", types);
                Assert.Contains("Extension=\"webp\" ContentType=\"image/webp\"", types);
                // The WebP at its own size.
                XElement webpExt = drawing.Descendants(xdr + "oneCellAnchor").ElementAt(1).Element(xdr + "ext")!;
                Assert.Equal(("190500", "95250"), ((string)webpExt.Attribute("cx")!, (string)webpExt.Attribute("cy")!));
            }
            finally
            {
                Directory.Delete(dir, true);
            }

            // The JSON keeps all three, the SVG of the first beside its PNG.
            JsonElement images = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("images");
            Assert.Equal(3, images.GetArrayLength());
            Assert.Equal(Drawn.Svg, images[0].GetProperty("svg").GetBytesFromBase64());
            Assert.Equal("image/svg+xml", images[2].GetProperty("contentType").GetString());
            var again = new VellumWorkbook();
            again.ImportExcelFileFromJson(wb.ExportToJson());
            Assert.Equal(wb.ExportToJson(), again.ExportToJson());
        }

        [Fact]
        public void EveryPlacementOfAPictureIsKeptWithItsSheetAndCell()
        {
            byte[] png = PictureTests.Png(2, 2), gif = Encoding.ASCII.GetBytes("GIF89a\x05\0\x07\0rest");
            string drawingRels = Drawn.Relationships(("p", "image", "../media/image1.png"), ("g", "image", "../media/image2.gif"));
            VellumWorkbook wb = Package.Load(Drawn.Book(2,
                ("xl/worksheets/_rels/sheet1.xml.rels", Drawn.Relationships(("d", "drawing", "../drawings/drawing1.xml"))),
                ("xl/worksheets/_rels/sheet2.xml.rels", Drawn.Relationships(("d", "drawing", "../drawings/drawing2.xml"))),
                ("xl/drawings/drawing1.xml", Drawn.Drawing((0, 0, Drawn.Pic("p")), (5, 0, Drawn.Pic("p")))),
                ("xl/drawings/drawing2.xml", Drawn.Drawing((3, 1, Drawn.Pic("p")), (9, 4, Drawn.Pic("g")))),
                ("xl/drawings/_rels/drawing1.xml.rels", drawingRels), ("xl/drawings/_rels/drawing2.xml.rels", drawingRels),
                ("xl/media/image1.png", png), ("xl/media/image2.gif", gif)));
            Assert.Equal(new[] { ("pic1", "S1", 0, 0), ("pic2", "S1", 5, 0), ("pic3", "S2", 3, 1), ("pic4", "S2", 9, 4) },
                         wb.Images.Select(i => (i.PicId, i.Sheet!, i.Row, i.Col)));

            // Saved and read back alike, one media part per picture however often it is shown.
            byte[] xlsx = wb.ToXlsx();
            Assert.Equal(Pictures(wb), Pictures(Package.Load(xlsx)));
            using (ZipArchive zip = Drawn.Open(xlsx))
                Assert.Equal(2, zip.Entries.Count(e => e.FullName.StartsWith("xl/media/", StringComparison.Ordinal)));
            var fromJson = new VellumWorkbook();
            fromJson.ImportExcelFileFromJson(wb.ExportToJson());
            Assert.Equal(Pictures(wb), Pictures(fromJson));
            Assert.Equal(Pictures(wb), Pictures(Package.RoundTrip(fromJson)));
        }

        /// <summary>An anchor as the file places it: its kind and editAs, its corners, position
        /// and size, and the frames of the groups and the picture inside it.</summary>
        private static string Place(XElement anchor) => string.Join(" ",
            anchor.DescendantsAndSelf()
                  .Where(e => e.Name.LocalName is "twoCellAnchor" or "oneCellAnchor" or "absoluteAnchor" or "from" or "to" or "pos" or "ext" or
                                                  "grpSp" or "off" or "chOff" or "chExt" or "col" or "colOff" or "row" or "rowOff")
                  .Select(e => e.Name.LocalName + (e.HasElements ? "" : "=" + e.Value) +
                               string.Concat(e.Attributes().Where(a => !a.IsNamespaceDeclaration).Select(a => $",{a.Name.LocalName}={a.Value}"))));

        private static string[] Places(params string[] anchors) =>
            XDocument.Parse($"<x xmlns:xdr=\"{Drawn.Xdr}\" xmlns:a=\"{Drawn.A}\" xmlns:r=\"{Drawn.Doc}\">{string.Concat(anchors)}</x>")
                     .Root!.Elements().Select(Place).ToArray();

        private static string Anchor(string kind, string inner, string editAs = "") =>
            $"<xdr:{kind}{editAs}>{inner}<xdr:clientData/></xdr:{kind}>";

        private static string Cell(string name, int col, long colOff, int row, long rowOff) =>
            $"<xdr:{name}><xdr:col>{col}</xdr:col><xdr:colOff>{colOff}</xdr:colOff><xdr:row>{row}</xdr:row><xdr:rowOff>{rowOff}</xdr:rowOff></xdr:{name}>";

        /// <summary>A picture showing relationship rid in the frame given.</summary>
        private static string Framed(string rid, long x, long y, long cx, long cy) =>
            $"<xdr:pic><xdr:blipFill><a:blip r:embed=\"{rid}\"/></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"{x}\" y=\"{y}\"/>" +
            $"<a:ext cx=\"{cx}\" cy=\"{cy}\"/></a:xfrm></xdr:spPr></xdr:pic>";

        // 173 x 55 px shown of a 240 x 240 px picture.
        private const long Cx = 173 * 9525, Cy = 55 * 9525;

        /// <summary>Each kind of anchor, offsets into cells, a group's frames and the size shown.</summary>
        private static readonly string[] Anchors =
        {
            Anchor("absoluteAnchor", $"<xdr:pos x=\"3200400\" y=\"1905000\"/><xdr:ext cx=\"{Cx}\" cy=\"{Cy}\"/>" + Framed("p", 3200400, 1905000, Cx, Cy)),
            Anchor("oneCellAnchor", Cell("from", 2, 95250, 3, 47625) + $"<xdr:ext cx=\"{Cx}\" cy=\"{Cy}\"/>" + Framed("p", 0, 0, Cx, Cy)),
            Anchor("twoCellAnchor", Cell("from", 1, 19050, 5, 28575) + Cell("to", 4, 0, 8, 9525) + Framed("p", 628650, 981075, Cx, Cy), " editAs=\"oneCell\""),
            Anchor("twoCellAnchor", Cell("from", 6, 0, 1, 0) + Cell("to", 9, 0, 4, 0) +
                   "<xdr:grpSp><xdr:grpSpPr><a:xfrm><a:off x=\"4000000\" y=\"200000\"/><a:ext cx=\"2000000\" cy=\"600000\"/>" +
                   "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"4000000\" cy=\"1200000\"/></a:xfrm></xdr:grpSpPr>" +
                   Framed("p", 2000000, 600000, Cx, Cy) + "</xdr:grpSp>"),
        };

        private static byte[] Anchored(params string[] anchors) => Drawn.Book(1,
            ("xl/worksheets/_rels/sheet1.xml.rels", Drawn.Relationships(("d", "drawing", "../drawings/drawing1.xml"))),
            ("xl/drawings/drawing1.xml", $"<xdr:wsDr xmlns:xdr=\"{Drawn.Xdr}\" xmlns:a=\"{Drawn.A}\" xmlns:r=\"{Drawn.Doc}\">{string.Concat(anchors)}</xdr:wsDr>"),
            ("xl/drawings/_rels/drawing1.xml.rels", Drawn.Relationships(("p", "image", "../media/image1.png"))),
            ("xl/media/image1.png", PictureTests.Png(240, 240)));

        private static XElement[] SavedAnchors(byte[] xlsx)
        {
            using ZipArchive zip = Drawn.Open(xlsx);
            return XDocument.Parse(Drawn.Text(zip, "xl/drawings/drawing1.xml")).Root!.Elements().ToArray();
        }

        [Fact]
        public void EveryPictureKeepsItsAnchorOffsetsAndShownSize()
        {
            byte[] source = Anchored(Anchors);
            VellumWorkbook wb = Package.Load(source);
            Assert.Equal(4, wb.Images.Count);
            string[] expected = Places(Anchors);

            // Saved as the source placed them, and again after reading the save back.
            byte[] saved = wb.ToXlsx();
            Assert.Equal(expected, SavedAnchors(saved).Select(Place));
            VellumWorkbook back = Package.Load(saved);
            Assert.Equal(expected, SavedAnchors(back.ToXlsx()).Select(Place));

            // What the model reads: the 173 x 55 px size, not the picture's own 240 x 240.
            Assert.Equal(new (string, int, int, (long, long)?)[]
            {
                ("absoluteAnchor", 0, 0, (Cx, Cy)), ("oneCellAnchor", 3, 2, (Cx, Cy)), ("twoCellAnchor", 5, 1, null), ("twoCellAnchor", 1, 6, null),
            }, back.Images.Select(i => (i.Anchor!.Kind, i.Row, i.Col, i.Anchor.Extent)));
            Assert.Equal((3200400L, 1905000L), back.Images[0].Anchor!.Position);
            Assert.Equal(new AnchorCell(2, 95250, 3, 47625), back.Images[1].Anchor!.From);
            Assert.Equal(("oneCell", new AnchorCell(4, 0, 8, 9525)), (back.Images[2].Anchor!.EditAs, back.Images[2].Anchor!.To!.Value));
            Assert.Equal(new ShapeFrame(628650, 981075, Cx, Cy), back.Images[2].Anchor!.Picture);
            Assert.Equal(new GroupFrame(new ShapeFrame(4000000, 200000, 2000000, 600000), new ShapeFrame(0, 0, 4000000, 1200000)),
                         back.Images[3].Anchor!.Groups.Single());
        }

        [Fact]
        public void APictureWhosePlaceCannotBeReadIsLeftOutWithAWarningNeverMoved()
        {
            // No position; a column that is no cell; then one that can be placed.
            byte[] source = Anchored(
                Anchor("absoluteAnchor", $"<xdr:ext cx=\"{Cx}\" cy=\"{Cy}\"/>" + Framed("p", 0, 0, Cx, Cy)),
                Anchor("oneCellAnchor", Cell("from", 2, 0, 3, 0).Replace("<xdr:col>2<", "<xdr:col>-2<") + $"<xdr:ext cx=\"{Cx}\" cy=\"{Cy}\"/>" + Framed("p", 0, 0, Cx, Cy)),
                Anchors[1]);
            VellumWorkbook wb = Package.Load(source);
            var ms = new MemoryStream();
            Assert.Equal(new[] { "pic1", "pic2" }.Select(p =>
                             $"warning: the xlsx package leaves out {p} (a picture whose place in its drawing could not be read, which the library does not move); it stays in the workbook."),
                         Warnings.Of(() => wb.SaveToXlsx(ms)));
            Assert.Equal(Places(Anchors[1]), SavedAnchors(ms.ToArray()).Select(Place));
            Assert.Equal(3, wb.Images.Count);
        }

        /// <summary>A picture inserted or copied outside the sheet, which no file can show, is
        /// refused at once and the workbook left as it was.</summary>
        [Theory]
        [InlineData("\"row\":-1,\"col\":0")]
        [InlineData("\"row\":0,\"col\":-3")]
        [InlineData("\"row\":1048576")]
        [InlineData("\"col\":16384")]
        public void APictureOutsideTheSheetIsRefusedWhenInsertedOrCopied(string place)
        {
            VellumWorkbook wb = Package.Load(Drawn.Book(1));
            byte[] png = PictureTests.Png(2, 2);
            Assert.Throws<ArgumentOutOfRangeException>(() => wb.InsertImage(null, "{" + place + "}", new MemoryStream(png), null));
            Assert.Empty(wb.Images);
            wb.InsertImage(null, "{\"row\":1,\"col\":1}", new MemoryStream(png), null);
            Assert.Throws<ArgumentOutOfRangeException>(() => wb.CopyImageOrShape(null, "{\"picId\":\"pic1\"," + place + "}"));
            Assert.Equal(new[] { "pic1" }, wb.Images.Select(i => i.PicId));
            Assert.Empty(Warnings.Of(() => wb.ToXlsx()));
        }

        [Fact]
        public void BackgroundsHeadersAndCellPicturesKeepTheirRoleOrAreLeftOutNeverMovedOntoASheet()
        {
            byte[] Png(int n) => PictureTests.Png(n, n);
            VellumWorkbook wb = Package.Load(Drawn.Book(2,
                ("xl/worksheets/_rels/sheet2.xml.rels", Drawn.Relationships(("b", "image", "../media/bg.png"), ("v", "vmlDrawing", "../drawings/vmlDrawing1.vml"),
                                                                            ("d", "drawing", "../drawings/drawing1.xml"))),
                ("xl/drawings/vmlDrawing1.vml", "<xml/>"),
                ("xl/drawings/_rels/vmlDrawing1.vml.rels", Drawn.Relationships(("h", "image", "../media/hf.png"))),
                ("xl/drawings/drawing1.xml", Drawn.Drawing((4, 4, Drawn.Pic("p")))),
                ("xl/drawings/_rels/drawing1.xml.rels", Drawn.Relationships(("p", "image", "../media/pic.png"))),
                ("xl/richData/richValueRel.xml", "<richValueRels/>"),
                ("xl/richData/_rels/richValueRel.xml.rels", Drawn.Relationships(("c", "image", "../media/cell.png"))),
                ("xl/media/bg.png", Png(1)), ("xl/media/cell.png", Png(2)), ("xl/media/hf.png", Png(3)), ("xl/media/other.png", Png(5)), ("xl/media/pic.png", Png(4))));
            Assert.Equal(new[]
            {
                ("pic1", "S2", "background"), ("pic2", null, "cell"), ("pic3", "S2", "headerFooter"), ("pic4", null, "other"), ("pic5", "S2", "drawing"),
            }, wb.Images.Select(i => (i.PicId, i.Sheet, i.Role)));
            JsonElement images = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("images");
            Assert.Equal(new[] { "background", "cell", "headerFooter", "other", null },
                         images.EnumerateArray().Select(i => i.TryGetProperty("role", out JsonElement r) ? r.GetString() : null));

            var ms = new MemoryStream();
            string[] warnings = Warnings.Of(() => wb.SaveToXlsx(ms));
            Assert.Equal(3, warnings.Length);
            Assert.Contains("leaves out pic2 (a picture in a cell, which the library does not write)", warnings[0]);
            Assert.Contains("leaves out pic3 (a header or footer picture, which the library does not write)", warnings[1]);
            Assert.Contains("leaves out pic4 (a picture the file showed on no sheet", warnings[2]);
            VellumWorkbook back = Package.Load(ms.ToArray());
            // The background stays the second sheet's background, the drawing picture at its cell.
            Assert.Equal(new[] { ("S2", 0, 0, "background", Convert.ToBase64String(Png(1))), ("S2", 4, 4, "drawing", Convert.ToBase64String(Png(4))) },
                         back.Images.Select(i => (i.Sheet!, i.Row, i.Col, i.Role, Convert.ToBase64String(i.Data))));
            using ZipArchive zip = Drawn.Open(ms.ToArray());
            // The second sheet's picture element names, through the sheet's relationships, the background's bytes.
            XElement picture = XDocument.Parse(Drawn.Text(zip, "xl/worksheets/sheet2.xml")).Descendants(XName.Get("picture", Package.Main)).Single();
            string rid = (string)picture.Attribute(XName.Get("id", Drawn.Doc))!;
            XElement rel = XDocument.Parse(Drawn.Text(zip, "xl/worksheets/_rels/sheet2.xml.rels")).Root!.Elements()
                                    .Single(e => (string?)e.Attribute("Id") == rid);
            Assert.Equal(Drawn.Doc + "/image", (string?)rel.Attribute("Type"));
            using (var bytes = new MemoryStream())
            {
                zip.GetEntry("xl/" + ((string)rel.Attribute("Target")!).Replace("../", ""))!.Open().CopyTo(bytes);
                Assert.Equal(Png(1), bytes.ToArray());
            }
            Assert.Null(zip.GetEntry("xl/drawings/drawing1.xml"));
        }
    }

    public class OwnNumberFormatTests
    {
        [Fact]
        public void AFilesOwnCodeStaysItsOwnAndABuiltinIdStaysThatId()
        {
            // Styles: 1 = own yyyy-mm-dd, 2 = own 0.00 (built-in codes too), 3 = built-in 22, 4 = built-in 4.
            const string styles =
                "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/><numFmt numFmtId=\"170\" formatCode=\"0.00\"/></numFmts>" +
                "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"170\"/><xf numFmtId=\"22\"/><xf numFmtId=\"4\"/></cellXfs>";
            const string cells = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45292</v></c><c r=\"B1\" s=\"3\"><v>45292.5</v></c></row>" +
                                 "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>1.5</v></c><c r=\"B2\" s=\"4\"><v>2.5</v></c></row>";
            // What each cell's xf takes in the saved styles: an own numFmt (id 164 and up) with its code, or a built-in id.
            static string[] Codes(byte[] xlsx)
            {
                Dictionary<string, string> saved = Package.SavedFormats(xlsx);
                return new[] { "A1", "B1", "A2", "B2" }.Select(cell => saved[cell]).ToArray();
            }
            VellumWorkbook wb = Package.Load(Package.Xlsx(cells, styles: styles));
            foreach (byte[] xlsx in new[] { wb.ToXlsx(), Package.RoundTrip(wb).ToXlsx() })
                Assert.Equal(new[] { "own yyyy-mm-dd", "built-in 22", "own 0.00", "built-in 4" }, Codes(xlsx));

            // A code the file takes by its built-in id as well as from its numFmts: each cell keeps the one it had.
            string both = styles.Replace("<xf numFmtId=\"4\"/>", "<xf numFmtId=\"14\"/>");
            Assert.Equal(new[] { "own yyyy-mm-dd", "built-in 22", "own 0.00", "built-in 14" }, Codes(Package.Load(Package.Xlsx(cells, styles: both)).ToXlsx()));
        }
    }
}
