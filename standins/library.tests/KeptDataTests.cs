using System;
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
    public class NumberFormatTests
    {
        // Styles: 1 = built-in 14 (short date), 2 = own date-time code, 3 = built-in 2 (0.00).
        private const string Styles =
            "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/></numFmts>" +
            "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"2\"/></cellXfs>";

        private const string Cells =
            "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>44197</v></c><c r=\"B1\" s=\"2\"><v>44197.75</v></c><c r=\"C1\" s=\"3\"><v>1.5</v></c>" +
            "<c r=\"D1\"><v>44197</v></c><c r=\"E1\" t=\"d\"><v>2021-01-01T06:00:00</v></c><c r=\"F1\" s=\"1\"/></row>";

        private static VellumWorkbook Book(string workbookPr = "") => Package.Load(Package.Xlsx(Cells, workbookPr, styles: Styles));

        [Fact]
        public void DateCellsStayDatesThroughJsonXlsxHtmlAndPdf()
        {
            VellumWorkbook wb = Book();
            string json = wb.ExportToJson();
            JsonElement sheet = JsonDocument.Parse(json).RootElement.GetProperty("sheets")[0];
            // The values are what they were; the formats travel beside them.
            Assert.Equal("[[44197,44197.75,1.5,44197,44197.25]]", sheet.GetProperty("rows").GetRawText());
            Assert.Equal("{\"A1\":\"yyyy-mm-dd\",\"B1\":\"dd/mm/yyyy\\\\ hh:mm\",\"C1\":\"0.00\",\"E1\":\"yyyy-mm-dd hh:mm:ss\"}",
                         sheet.GetProperty("formats").GetRawText());
            Assert.False(JsonDocument.Parse(json).RootElement.TryGetProperty("date1904", out _));

            string html = wb.ToHtml();
            Assert.Contains("<tr><td class=\"n\">2021-01-01</td><td class=\"n\">01/01/2021 18:00</td><td class=\"n\">1.5</td>" +
                            "<td class=\"n\">44197</td><td class=\"n\">2021-01-01 06:00:00</td></tr>", html);
            string pdf = string.Join("\n", Package.PdfLines(wb.ToPdf()));
            Assert.Contains("2021-01-01  01/01/2021 18:00  1.5  44197  2021-01-01 06:00:00", pdf);

            // Saved: the date styles are in the package, built-in ids kept, and read back alike.
            byte[] xlsx = wb.ToXlsx();
            Assert.Equal(new Dictionary<string, string>
            {
                ["A1"] = "built-in 14", ["B1"] = "own dd/mm/yyyy\\ hh:mm", ["C1"] = "built-in 2", ["D1"] = "built-in 0",
                ["E1"] = "own yyyy-mm-dd hh:mm:ss",
            }, Package.SavedFormats(xlsx));
            VellumWorkbook back = Package.Load(xlsx);
            Assert.Equal(wb.Sheets[0].Formats.ToList(), back.Sheets[0].Formats.ToList());
            Assert.Equal(sheet.GetRawText(), JsonDocument.Parse(back.ExportToJson()).RootElement.GetProperty("sheets")[0].GetRawText());

            // The JSON reads back to the same workbook.
            var again = new VellumWorkbook();
            again.ImportExcelFileFromJson(json);
            Assert.Equal(json, again.ExportToJson());
            Assert.Equal(html, again.ToHtml());
        }

        [Fact]
        public void The1904DateSystemIsRespected()
        {
            VellumWorkbook wb = Book("<workbookPr date1904=\"1\"/>");
            string json = wb.ExportToJson();
            Assert.True(JsonDocument.Parse(json).RootElement.GetProperty("date1904").GetBoolean());
            Assert.Contains("<td class=\"n\">2025-01-02</td>", wb.ToHtml());
            Assert.Contains("2025-01-02", string.Join("\n", Package.PdfLines(wb.ToPdf())));
            var again = new VellumWorkbook();
            again.ImportExcelFileFromJson(json);
            Assert.Contains("<td class=\"n\">2025-01-02</td>", again.ToHtml());
            Assert.Contains("<td class=\"n\">2025-01-02</td>", Package.RoundTrip(wb).ToHtml());
        }

        [Theory]
        [InlineData("yyyy-mm-dd", 44197.0, "2021-01-01")]
        [InlineData("d-mmm-yy", 44197.0, "1-Jan-21")]
        [InlineData("dddd, mmmm d", 44197.0, "Friday, January 1")]
        [InlineData("[$-409]mmmmm yyyy", 44197.0, "J 2021")]
        [InlineData("h:mm AM/PM", 0.75, "6:00 PM")]
        [InlineData("hh:mm a/p", 0.25, "06:00 a")]
        [InlineData("[h]:mm:ss", 1.5, "36:00:00")]
        [InlineData("mm:ss.00", 0.5 / 86400, "00:00.50")]
        [InlineData("h:mm:ss", 0.99999999, "0:00:00")]                 // rounds up to the next day
        [InlineData("yyyy-mm-dd", 60.0, "1900-02-29")]                 // the 1900 system's phantom day
        [InlineData("m/d/yyyy", 61.0, "3/1/1900")]
        [InlineData("\"on\" d mmm", 44197.0, "on 1 Jan")]
        [InlineData("0.00", 1.5, "1.5")]                                // other formats: the number
        [InlineData("0.00E+00", 44197.0, "44197")]
        [InlineData("[Red]#,##0 \"days\"", 3.0, "3")]
        [InlineData("yyyy-mm-dd", -1.0, "-1")]
        [InlineData("yyyy-mm-dd", 3e6, "3000000")]
        public void DateFormatsRenderSerials(string code, double serial, string expected)
        {
            Assert.Equal(expected, NumberFormats.Text(serial, code, date1904: false));
        }
    }

    public class PictureTests
    {
        internal static byte[] Png(int w, int h)
        {
            var b = new byte[33];
            new byte[] { 0x89, (byte)'P', (byte)'N', (byte)'G', 13, 10, 26, 10, 0, 0, 0, 13, (byte)'I', (byte)'H', (byte)'D', (byte)'R' }.CopyTo(b, 0);
            b[19] = (byte)w;
            b[23] = (byte)h;
            return b;
        }

        private static readonly byte[] Gif = Encoding.ASCII.GetBytes("GIF89a\x05\0\x07\0rest");

        private static VellumWorkbook TwoSheets()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"A\",\"rows\":[[1]]},{\"name\":\"B\",\"rows\":[[2]]}]," +
                                       "\"oles\":[{\"sheet\":\"A\",\"id\":1,\"label\":\"budget.bin\",\"data\":\"AQID\"},{\"sheet\":\"B\",\"id\":2,\"label\":null,\"data\":\"BA==\"}]}");
            wb.InsertImage(null, "{\"sheet\":\"B\",\"row\":4,\"col\":2}", new MemoryStream(Png(2, 3)), null);
            wb.InsertImage(null, null, new MemoryStream(Gif), null);
            return wb;
        }

        private static List<(string, string?, int, int, string, string)> Pictures(VellumWorkbook wb) =>
            wb.Images.Select(i => (i.PicId, i.Sheet, i.Row, i.Col, i.ContentType, Convert.ToBase64String(i.Data))).ToList();

        [Fact]
        public void PicturesAndEmbeddedObjectsSurviveAnXlsxRoundTrip()
        {
            VellumWorkbook wb = TwoSheets();
            byte[] xlsx = wb.ToXlsx();
            VellumWorkbook back = Package.Load(xlsx);
            Assert.Equal(Pictures(wb), Pictures(back));
            Assert.Equal(Pictures(wb), Pictures(Package.RoundTrip(back)));
            Assert.Equal(new[] { ("budget.bin", "AQID"), ("oleObject2.bin", "BA==") },
                         back.Oles.Select(o => (o.Label!, Convert.ToBase64String(o.Data))));

            using var zip = new ZipArchive(new MemoryStream(xlsx));
            XNamespace xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
            XElement anchor = XDocument.Load(zip.GetEntry("xl/drawings/drawing2.xml")!.Open()).Root!.Elements().Single();
            Assert.Equal(("4", "2"), ((string)anchor.Element(xdr + "from")!.Element(xdr + "row")!, (string)anchor.Element(xdr + "from")!.Element(xdr + "col")!));
            Assert.Equal(("19050", "28575"), ((string)anchor.Element(xdr + "ext")!.Attribute("cx")!, (string)anchor.Element(xdr + "ext")!.Attribute("cy")!));
            string types = new StreamReader(zip.GetEntry("[Content_Types].xml")!.Open()).ReadToEnd();
            Assert.Contains("Extension=\"png\" ContentType=\"image/png\"", types);
            Assert.Contains("Extension=\"gif\" ContentType=\"image/gif\"", types);
            Assert.Contains("PartName=\"/xl/drawings/drawing1.xml\"", types);
            Assert.Contains("PartName=\"/xl/embeddings/budget.bin\"", types);
        }

        [Fact]
        public void APictureThePackageCannotHoldIsLeftOutWithAWarningNamingIt()
        {
            VellumWorkbook wb = TwoSheets();
            wb.InsertImage(null, null, new MemoryStream(Encoding.ASCII.GetBytes("not a picture")), null);
            wb.ImportExcelFileFromJson(wb.ExportToJson().Replace("\"sheet\":\"B\",\"row\":4", "\"sheet\":\"Gone\",\"row\":4"));
            var ms = new MemoryStream();
            string[] warnings = Warnings.Of(() => wb.SaveToXlsx(ms));
            Assert.Equal(new[]
            {
                "warning: the xlsx package leaves out pic1 (on sheet 'Gone', which the workbook does not have); it stays in the workbook.",
                "warning: the xlsx package leaves out pic3 (application/octet-stream is not a picture format an xlsx drawing shows); it stays in the workbook.",
            }, warnings);
            Assert.Equal(new[] { "image/gif" }, Package.Load(ms.ToArray()).Images.Select(i => i.ContentType));
            Assert.Equal(3, wb.Images.Count);
        }

        [Fact]
        public void ForeignDrawingsGiveAnchorsAndDeclaredTypes()
        {
            string rels = "http://schemas.openxmlformats.org/package/2006/relationships";
            string doc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
            byte[] bytes = Package.Xlsx("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
            var ms = new MemoryStream();
            ms.Write(bytes);
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Update, leaveOpen: true))
            {
                void Put(string name, string text)
                {
                    using var w = new StreamWriter(zip.CreateEntry(name).Open());
                    w.Write(text);
                }
                Put("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" +
                    "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/></Types>");
                Put("xl/worksheets/_rels/sheet1.xml.rels", $"<Relationships xmlns=\"{rels}\"><Relationship Id=\"d\" Type=\"{doc}/drawing\" Target=\"/xl/drawings/d.xml\"/></Relationships>");
                Put("xl/drawings/_rels/d.xml.rels", $"<Relationships xmlns=\"{rels}\"><Relationship Id=\"i\" Type=\"{doc}/image\" Target=\"../media/logo.emf\"/></Relationships>");
                Put("xl/drawings/d.xml", "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" " +
                    $"xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"{doc}\"><xdr:twoCellAnchor>" +
                    "<xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>7</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>" +
                    "<xdr:pic><xdr:blipFill><a:blip r:embed=\"i\"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor></xdr:wsDr>");
                Put("xl/media/logo.emf", "EMF bytes");
            }
            VellumWorkbook wb = Package.Load(ms.ToArray());
            WorkbookImage img = wb.Images.Single();
            Assert.Equal(("S", 7, 3, "image/x-emf"), (img.Sheet!, img.Row, img.Col, img.ContentType));
            Assert.Equal(Pictures(wb), Pictures(Package.RoundTrip(wb)));
        }
    }

    public class LenientReadingTests
    {
        [Fact]
        public void EmptyValuesAreEmptyCells()
        {
            byte[] bytes = Package.Xlsx(
                "<row r=\"1\"><c r=\"A1\" t=\"s\"><v/></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"b\"><v></v></c>" +
                "<c r=\"D1\" t=\"d\"><v/></c><c r=\"E1\"><v> </v></c><c r=\"F1\" t=\"str\"><v/></c></row>",
                sharedStrings: "<si><t>kept</t></si>");
            Sheet s = Package.Load(bytes).Sheets[0];
            Assert.Equal(new[] { ((0, 1), (object)"kept"), ((0, 5), "") }, s.Cells.Select(kv => (kv.Key, kv.Value)));
        }

        [Fact]
        public void BackslashesInPartNamesAreSlashes()
        {
            byte[] bytes = Package.Xlsx("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", sharedStrings: "<si><t>found</t></si>",
                                        names: n => n.Replace('/', '\\'));
            using (var zip = new ZipArchive(new MemoryStream(bytes)))
                Assert.Contains(zip.Entries, e => e.FullName == "xl\\workbook.xml");
            Assert.Equal("found", Package.Load(bytes).Sheets[0][0, 0]);
        }

        /// <summary>The package with one byte of the named part's stored data changed (at
        /// <paramref name="at"/> of its size), or, where that gives -1, its recorded checksum.</summary>
        private static byte[] Damaged(byte[] package, string part, Func<int, int> at)
        {
            byte[] bytes = (byte[])package.Clone();
            byte[] name = Encoding.ASCII.GetBytes(part);
            int header = 0;
            while (!(bytes[header] == 'P' && bytes[header + 1] == 'K' && bytes[header + 2] == 3 && bytes[header + 3] == 4 &&
                     bytes.AsSpan(header + 30, name.Length).SequenceEqual(name)))
                header++;
            int data = header + 30 + BitConverter.ToUInt16(bytes, header + 26) + BitConverter.ToUInt16(bytes, header + 28);
            int size = BitConverter.ToInt32(bytes, header + 18);
            if (at(100) >= 0)
            {
                bytes[data + at(size)] ^= 0x55;
                return bytes;
            }
            // The checksum recorded for the part, in its local header and in the central directory.
            bytes[header + 14] ^= 0x55;
            int central = header;
            while (!(bytes[central] == 'P' && bytes[central + 1] == 'K' && bytes[central + 2] == 1 && bytes[central + 3] == 2 &&
                     bytes.AsSpan(central + 46, name.Length).SequenceEqual(name)))
                central++;
            bytes[central + 16] ^= 0x55;
            return bytes;
        }

        [Fact]
        public void DamagedPartsAreNamed()
        {
            string rows = string.Concat(Enumerable.Range(1, 200).Select(r => $"<row r=\"{r}\"><c r=\"A{r}\"><v>{r * 7919 % 1000}</v></c></row>"));
            byte[] good = Package.Xlsx(rows, sharedStrings: "<si><t>x</t></si>");
            foreach (string part in new[] { "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml" })
                foreach (Func<int, int> at in new Func<int, int>[] { size => size / 2, size => -1 })
                {
                    var e = Assert.ThrowsAny<Exception>(() => Package.Load(Damaged(good, part, at)));
                    Assert.True(e is InvalidDataException, e.ToString());
                    Assert.Contains($"'{part}'", e.Message);
                }
        }

        /// <summary>Workbooks whose cells compress hundreds of times, as a zip bomb does.</summary>
        public static readonly TheoryData<string, int, int> Compressible = new TheoryData<string, int, int>
        {
            { "200 cells of 32,767 '-'", 200, 32767 },
            { "one cell of 10 MB", 1, 10 << 20 },
        };

        [Theory]
        [MemberData(nameof(Compressible))]
        public void WhatTheLibrarySavesReadsBack(string what, int cells, int length)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"S\",\"rows\":[[\"x\"]]}]}");
            for (int c = 0; c < cells; c++) wb.Sheets[0].SetCell(c / 20, c % 20, new string('-', length));
            byte[] xlsx = wb.ToXlsx();
            using (var zip = new ZipArchive(new MemoryStream(xlsx)))
            {
                ZipArchiveEntry sheet = zip.GetEntry("xl/worksheets/sheet1.xml")!;
                Assert.True(sheet.Length / sheet.CompressedLength > 100, what);
            }
            VellumWorkbook back = Package.Load(xlsx);
            Assert.Equal(wb.Sheets[0].Cells.ToList(), back.Sheets[0].Cells.ToList());
            VellumWorkbook.CloseWorkbook(back.Uid!);
        }

        /// <summary>A package holding <paramref name="parts"/> beside a workbook of one empty sheet.</summary>
        private static byte[] With(params (string Name, Action<Stream> Write)[] parts)
        {
            var ms = new MemoryStream();
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Create, leaveOpen: true))
            {
                foreach (ZipArchiveEntry e in new ZipArchive(new MemoryStream(Package.Xlsx(""))).Entries)
                {
                    if (parts.Any(p => p.Name == e.FullName)) continue;
                    using Stream to = zip.CreateEntry(e.FullName).Open(), from = e.Open();
                    from.CopyTo(to);
                }
                foreach ((string name, Action<Stream> write) in parts)
                {
                    using Stream s = zip.CreateEntry(name, CompressionLevel.SmallestSize).Open();
                    write(s);
                }
            }
            return ms.ToArray();
        }

        /// <summary>The package with the size recorded for the part (in its local header and in
        /// the central directory) set to <paramref name="size"/>.</summary>
        private static byte[] Recorded(byte[] package, string part, uint size)
        {
            byte[] bytes = (byte[])package.Clone();
            byte[] name = Encoding.ASCII.GetBytes(part);
            for (int i = 0; i + 46 + name.Length <= bytes.Length; i++)
            {
                if (bytes[i] != 'P' || bytes[i + 1] != 'K') continue;
                if (bytes[i + 2] == 3 && bytes[i + 3] == 4 && bytes.AsSpan(i + 30, name.Length).SequenceEqual(name))
                    BitConverter.TryWriteBytes(bytes.AsSpan(i + 22, 4), size);
                if (bytes[i + 2] == 1 && bytes[i + 3] == 2 && bytes.AsSpan(i + 46, name.Length).SequenceEqual(name))
                    BitConverter.TryWriteBytes(bytes.AsSpan(i + 24, 4), size);
            }
            return bytes;
        }

        private static void Blanks(Stream s)
        {
            s.Write(Encoding.ASCII.GetBytes($"<worksheet xmlns=\"{Package.Main}\"><sheetData>"));
            var blank = new byte[1 << 20];
            Array.Fill(blank, (byte)' ');
            for (int i = 0; i < 64; i++) s.Write(blank);
            s.Write(Encoding.ASCII.GetBytes("</sheetData></worksheet>"));
        }

        [Fact]
        public void ZipBombsAreRefusedInBoundedMemory()
        {
            const string sheet = "xl/worksheets/sheet1.xml";
            byte[] blanks = With((sheet, Blanks));
            // Parts recording 3 GiB each, 9 GiB in all: refused before anything is inflated.
            byte[] huge = With(("xl/media/a.bin", s => s.WriteByte(0)), ("xl/media/b.bin", s => s.WriteByte(0)),
                               ("xl/media/c.bin", s => s.WriteByte(0)));
            foreach (string part in new[] { "xl/media/a.bin", "xl/media/b.bin", "xl/media/c.bin" })
                huge = Recorded(huge, part, 3u << 30);
            var cases = new (string What, byte[] Package, string Error)[]
            {
                ("recorded sizes beyond what a workbook may take", huge, $"bytes, more than the {8L << 30} bytes a workbook may take."),
                // 64 MiB of blanks recorded as 4 KiB: refused once inflating passes the 4 KiB.
                ("a part expanding past its recorded size", Recorded(blanks, sheet, 4096), $"The part '{sheet}' is damaged"),
            };
            foreach ((string what, byte[] package, string error) in cases)
            {
                long before = GC.GetAllocatedBytesForCurrentThread();
                var e = Assert.ThrowsAny<Exception>(() => Package.Load(package));
                long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
                Assert.True(e is InvalidDataException, what + ": " + e);
                Assert.True(e.Message.Contains(error), e.Message);
                Assert.True(allocated < 8 << 20, $"{what}: {allocated} bytes allocated");
            }
            // The same 64 MiB of blanks, recorded truly, are a sheet like any other.
            Assert.Empty(Package.Load(blanks).Sheets[0].Cells);
        }
    }

    public class HtmlTests
    {
        [Fact]
        public void LineBreaksShowAndFarColumnsKeepTheirPlace()
        {
            var wb = new VellumWorkbook();
            var row = new object?[1501];
            row[0] = "two\nlines <b>&\r\nthree";
            row[1500] = 42;
            wb.ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = "S", rows = new[] { row } } } }));
            string html = wb.ToHtml();
            // Column 1501 follows 1499 empty columns: spans of at most 1000.
            Assert.Contains("<tr><td>two<br>lines &lt;b&gt;&amp;<br>three</td><td colspan=\"1000\"></td><td colspan=\"499\"></td><td class=\"n\">42</td></tr>", html);
        }
    }
}
