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
        /// <paramref name="at"/> of the package, the data's offset and its size), or, where that
        /// gives -1, its recorded checksum.</summary>
        private static byte[] Damaged(byte[] package, string part, Func<byte[], int, int, int> at)
        {
            byte[] bytes = (byte[])package.Clone();
            byte[] name = Encoding.ASCII.GetBytes(part);
            int header = 0;
            while (!(bytes[header] == 'P' && bytes[header + 1] == 'K' && bytes[header + 2] == 3 && bytes[header + 3] == 4 &&
                     bytes.AsSpan(header + 30, name.Length).SequenceEqual(name)))
                header++;
            int data = header + 30 + BitConverter.ToUInt16(bytes, header + 26) + BitConverter.ToUInt16(bytes, header + 28);
            int size = BitConverter.ToInt32(bytes, header + 18);
            if (at(bytes, data, size) is int changed and >= 0)
            {
                bytes[data + changed] ^= 0x55;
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
            // The same package with its parts stored: a changed byte of data is then XML broken
            // before the part's end, where its checksum is compared.
            var ms = new MemoryStream();
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Create, leaveOpen: true))
                foreach (ZipArchiveEntry e in new ZipArchive(new MemoryStream(good)).Entries)
                {
                    using Stream to = zip.CreateEntry(e.FullName, CompressionLevel.NoCompression).Open(), from = e.Open();
                    from.CopyTo(to);
                }
            byte[] stored = ms.ToArray();
            foreach (string part in new[] { "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml" })
                foreach ((byte[] package, Func<byte[], int, int, int> at) in new (byte[], Func<byte[], int, int, int>)[]
                         {
                             (good, (b, data, size) => size / 2), (good, (b, data, size) => -1),
                             // A tag's '<' made an 'i', past the middle of the part.
                             (stored, (b, data, size) => Array.IndexOf(b, (byte)'<', data + size / 2) - data),
                         })
                {
                    var e = Assert.ThrowsAny<Exception>(() => Package.Load(Damaged(package, part, at)));
                    Assert.True(e is InvalidDataException, e.ToString());
                    Assert.Contains($"The part '{part}' is damaged: ", e.Message);
                }
        }

        /// <summary>Workbooks whose texts compress hundreds of times, as a zip bomb does; past
        /// the reader's allowance (6,000 texts: 197 MB of shared strings deflating to 0.5 MB),
        /// the shared strings are stored.</summary>
        public static readonly TheoryData<string, int, int, bool> Compressible = new TheoryData<string, int, int, bool>
        {
            { "200 texts of 32,767 characters, all but their number '-'", 200, 32767, false },
            { "one text of 10 MB", 1, 10 << 20, false },
            { "6,000 texts of 32,767 characters, all but their number '-'", 6000, 32767, true },
        };

        [Theory]
        [MemberData(nameof(Compressible))]
        public void WhatTheLibrarySavesReadsBack(string what, int cells, int length, bool stored)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"S\",\"rows\":[[\"x\"]]}]}");
            string dashes = new string('-', length - 4);
            for (int c = 0; c < cells; c++) wb.Sheets[0].SetCell(c / 20, c % 20, dashes + c.ToString("D4"));
            byte[] xlsx = wb.ToXlsx();
            using (var zip = new ZipArchive(new MemoryStream(xlsx)))
            {
                ZipArchiveEntry texts = zip.GetEntry("xl/sharedStrings.xml")!;
                Assert.True(stored ? texts.CompressedLength == texts.Length : texts.Length / texts.CompressedLength > 100, what);
                Assert.All(zip.Entries.Where(e => e.FullName != texts.FullName), e => Assert.True(e.CompressedLength < e.Length, e.FullName));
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
                    using Stream s = zip.CreateEntry(name, CompressionLevel.Optimal).Open();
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

        /// <summary>A part of <paramref name="mib"/> MiB of one byte (or of <paramref name="unit"/>
        /// repeated), inside the element <paramref name="root"/> of the workbook namespace when
        /// one is given.</summary>
        private static Action<Stream> Filled(int mib, string? root = null, byte fill = (byte)' ', string? unit = null) => s =>
        {
            if (root != null) s.Write(Encoding.ASCII.GetBytes($"<{root} xmlns=\"{Package.Main}\">" + (root == "worksheet" ? "<sheetData>" : "")));
            var chunk = new byte[1 << 20];
            Array.Fill(chunk, fill);
            if (unit != null)
                for (int i = 0; i < chunk.Length; i++) chunk[i] = (byte)unit[i % unit.Length];
            for (int i = 0; i < mib; i++) s.Write(chunk);
            if (root != null) s.Write(Encoding.ASCII.GetBytes((root == "worksheet" ? "</sheetData>" : "") + $"</{root}>"));
        };

        [Fact]
        public void ZipBombsAreRefusedInBoundedMemory()
        {
            const string sheet = "xl/worksheets/sheet1.xml";
            // MiB of one byte, which deflate about 1,000 times: past the reader's allowance of
            // 128 MiB and 100 times the package (the 0.16 MB the bomb deflates to).
            const int bomb = 160;
            byte[] blanks = With((sheet, Filled(64, "worksheet")));
            // Parts recording 3 GiB each, 9 GiB in all: refused before anything is inflated.
            string[] recorded = { "xl/a.bin", "xl/b.bin", "xl/c.bin" };
            byte[] huge = With(recorded.Select(p => (p, (Action<Stream>)(s => s.WriteByte(0)))).ToArray());
            foreach (string part in recorded) huge = Recorded(huge, part, 3u << 30);
            // A package of 90 MiB (random bytes, which do not deflate) whose parts record 8.3 GiB
            // in all: within 100 times its size, but past the 8 GiB no package may expand to.
            var random = new Random(1);
            byte[] large = With(recorded.Select(p => (p, (Action<Stream>)(s => s.WriteByte(0))))
                                .Append(("xl/filler.bin", s =>
                                {
                                    var chunk = new byte[1 << 20];
                                    for (int i = 0; i < 90; i++)
                                    {
                                        random.NextBytes(chunk);
                                        s.Write(chunk);
                                    }
                                })).ToArray());
            foreach (string part in recorded) large = Recorded(large, part, 11u << 28);
            const string picture = "xl/media/image1.png";
            byte[] pastJson = Recorded(With((picture, s => s.WriteByte(0))), picture, (uint)Json.MaxBinaryBytes + 1);
            // 24 sheets sharing one worksheet part of 8 MiB, which the package records truly.
            string workbook = $"<workbook xmlns=\"{Package.Main}\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
                              string.Concat(Enumerable.Range(1, 24).Select(i => $"<sheet name=\"S{i}\" sheetId=\"{i}\" r:id=\"rA\"/>")) + "</sheets></workbook>";
            byte[] shared = With(("xl/workbook.xml", s => s.Write(Encoding.UTF8.GetBytes(workbook))), (sheet, Filled(8, "worksheet")));
            // Parts read whole as XML, each 120 MiB of empty elements (deflating to 0.12 MB):
            // within the package's allowance, but a tree of them would take about 2 GB.
            const int elements = 120;
            Action<Stream> Empty(string root) => Filled(elements, root, unit: "<x/>");
            string drawingRels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                 "<Relationship Id=\"rD\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" " +
                                 "Target=\"../drawings/drawing1.xml\"/></Relationships>";
            string tree = $" takes the XML nodes (elements, attributes and texts) of the package's parts read whole past {Xlsx.MaxTreeNodes}, the most they may hold together.";
            var cases = new (string What, byte[] Package, string Error)[]
            {
                ("a styles part of empty elements", With(("xl/styles.xml", Empty("styleSheet"))), "The part 'xl/styles.xml'" + tree),
                ("a drawing of empty elements", With(("xl/worksheets/_rels/sheet1.xml.rels", s => s.Write(Encoding.UTF8.GetBytes(drawingRels))),
                                                     ("xl/drawings/drawing1.xml", Empty("wsDr"))), "The part 'xl/drawings/drawing1.xml'" + tree),
                ("a workbook part of empty elements", With(("xl/workbook.xml", Empty("workbook"))), "The part 'xl/workbook.xml'" + tree),
                ("relationships of empty elements", With(("xl/_rels/workbook.xml.rels", Empty("Relationships"))), "The part 'xl/_rels/workbook.xml.rels'" + tree),
                ("a styles part", With(("xl/styles.xml", Filled(bomb, "styleSheet"))), "The part 'xl/styles.xml' would expand to 1677"),
                ("sheet XML", With((sheet, Filled(bomb, "worksheet"))), $"The part '{sheet}' would expand to 1677"),
                ("shared strings", With(("xl/sharedStrings.xml", Filled(bomb, "sst"))), "The part 'xl/sharedStrings.xml' would expand to 1677"),
                ("a picture", With((picture, Filled(bomb, fill: 0))), $"The part '{picture}' would expand to {bomb << 20} bytes"),
                ("several embeddings", With(Enumerable.Range(1, 4).Select(i => ($"xl/embeddings/oleObject{i}.bin", Filled(bomb / 4, fill: 0))).ToArray()),
                 $"The part 'xl/embeddings/oleObject1.bin' would expand to {bomb / 4 << 20} bytes, and the package's parts to 1677"),
                ("many small parts", With(Enumerable.Range(1, bomb).Select(i => ($"xl/embeddings/object{i}.bin", Filled(1, fill: 0))).ToArray()),
                 "The part 'xl/embeddings/object1.bin' would expand to 1048576 bytes, and the package's parts to 1677"),
                ("recorded sizes", huge, $"The part 'xl/a.bin' would expand to {3L << 30} bytes, and the package's parts to 9663"),
                ("a large package", large, $"in all, more than the {8L << 30} bytes a package of {large.Length} bytes may expand to."),
                ("a picture past what the JSON carries", pastJson,
                 $"The part '{picture}' would expand to {Json.MaxBinaryBytes + 1L} bytes, more than the {Json.MaxBinaryBytes} bytes of a picture or embedded object the workbook's JSON can carry."),
                // 64 MiB of blanks recorded as 4 KiB: refused once inflating passes the 4 KiB.
                ("a part expanding past its recorded size", Recorded(blanks, sheet, 4096), $"The part '{sheet}' is damaged"),
                // Each sheet inflates the part again, until the package's limit.
                ("sheets sharing one part", shared, $"The part '{sheet}' expands the package's parts past the "),
            };
            foreach ((string what, byte[] package, string error) in cases)
            {
                long before = GC.GetAllocatedBytesForCurrentThread();
                var e = Assert.ThrowsAny<Exception>(() =>
                {
                    VellumWorkbook wb = Package.Load(package);
                    try
                    {
                        foreach (Sheet s in wb.Sheets) Assert.Empty(s.Cells);
                    }
                    finally
                    {
                        VellumWorkbook.CloseWorkbook(wb.Uid!);
                    }
                });
                long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
                Assert.True(e is InvalidDataException, what + ": " + e);
                Assert.True(e.Message.Contains(error), what + ": " + e.Message);
                // The import's copy of the package, and 8 MiB.
                Assert.True(allocated < package.Length + (8 << 20), $"{what}: {allocated} bytes allocated");
            }
            // The same 64 MiB of blanks, recorded truly, are a sheet like any other.
            Assert.Empty(Package.Load(blanks).Sheets[0].Cells);
        }

        [Fact]
        public void ThePartsReadWholeAsTreesShareOneBudgetOfNodes()
        {
            // Three parts of 30 MiB of empty elements (7.9 million nodes) each, within the
            // budget one by one: together in a package of about 100 KB they would be trees of
            // 1.4 GB. The second read (the styles before the document properties) passes it.
            Action<Stream> Empty(string root) => Filled(30, root, unit: "<x/>");
            byte[] package = With(("xl/styles.xml", Empty("styleSheet")), ("docProps/core.xml", Empty("coreProperties")),
                                  ("[Content_Types].xml", Empty("Types")));
            long before = GC.GetAllocatedBytesForCurrentThread();
            var e = Assert.Throws<InvalidDataException>(() => Package.Load(package));
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
            Assert.Equal("The part 'docProps/core.xml' takes the XML nodes (elements, attributes and texts) of the package's parts " +
                         $"read whole past {Xlsx.MaxTreeNodes}, the most they may hold together.", e.Message);
            // One tree of the budget's size, about 60 bytes a node.
            Assert.True(allocated < Xlsx.MaxTreeNodes * 80L, $"{allocated} bytes allocated");
        }

        [Fact]
        public void AStylesPartAsLargeAsRealOnesReads()
        {
            // A bloated but real styles part: 60,000 cell formats, as many cell styles and their
            // formats, 2,000 fonts and 300 own number formats (24 MB, 1.7 million nodes).
            const int xfs = 60_000;
            var styles = new StringBuilder();
            styles.Append("<numFmts count=\"300\">");
            for (int i = 0; i < 300; i++) styles.Append($"<numFmt numFmtId=\"{164 + i}\" formatCode=\"0.{new string('0', i % 9 + 1)}&quot;u{i}&quot;\"/>");
            styles.Append("</numFmts><fonts count=\"2000\">");
            for (int i = 0; i < 2000; i++)
                styles.Append($"<font><b/><sz val=\"{8 + i % 20}\"/><color rgb=\"FF{i:X6}\"/><name val=\"Font {i}\"/><family val=\"2\"/><scheme val=\"minor\"/></font>");
            styles.Append("</fonts><cellStyleXfs count=\"60000\">");
            for (int i = 0; i < xfs; i++) styles.Append($"<xf numFmtId=\"0\" fontId=\"{i % 2000}\" fillId=\"0\" borderId=\"0\" applyFont=\"1\"><alignment vertical=\"top\"/></xf>");
            styles.Append("</cellStyleXfs><cellXfs count=\"60000\">");
            for (int i = 0; i < xfs; i++)
                styles.Append($"<xf numFmtId=\"{164 + i % 300}\" fontId=\"{i % 2000}\" fillId=\"0\" borderId=\"0\" xfId=\"{i}\" applyNumberFormat=\"1\" " +
                              "applyFont=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\" wrapText=\"1\"/><protection locked=\"0\"/></xf>");
            styles.Append("</cellXfs><cellStyles count=\"60000\">");
            for (int i = 0; i < xfs; i++) styles.Append($"<cellStyle name=\"Style {i}\" xfId=\"{i}\" builtinId=\"0\" customBuiltin=\"1\"/>");
            styles.Append("</cellStyles>");
            string cells = $"<row r=\"1\"><c r=\"A1\" s=\"{xfs - 1}\"><v>1.5</v></c><c r=\"B1\" s=\"300\"><v>2</v></c></row>";
            Sheet sheet = Package.Load(Package.Xlsx(cells, styles: styles.ToString())).Sheets[0];
            Assert.Equal("0.000\"u299\"", sheet.Formats[(0, 0)]);
            Assert.Equal("0.0\"u0\"", sheet.Formats[(0, 1)]);
        }

        /// <summary>A sheet of <paramref name="rows"/> rows of <paramref name="cols"/> columns,
        /// each column one shared formula: its text in row 1, the rows below following it.</summary>
        private static Action<Stream> SharedFormulas(int rows, int cols, string formula) => s =>
        {
            using var w = new StreamWriter(s, leaveOpen: true);
            string text = formula.Replace("&", "&amp;");
            w.Write($"<worksheet xmlns=\"{Package.Main}\"><sheetData>");
            for (int r = 1; r <= rows; r++)
            {
                w.Write($"<row r=\"{r}\">");
                for (int c = 0; c < cols; c++)
                {
                    string at = CellRef.ToA1(r - 1, c);
                    if (r == 1) w.Write($"<c r=\"{at}\"><f t=\"shared\" ref=\"{at}:{CellRef.ToA1(rows - 1, c)}\" si=\"{c}\">{text}</f></c>");
                    else w.Write($"<c r=\"{at}\"><f t=\"shared\" si=\"{c}\"/></c>");
                }
                w.Write("</row>");
            }
            w.Write("</sheetData></worksheet>");
        };

        [Fact]
        public void ASharedFormulaCopiedPastThePackagesLimitIsRefusedInBoundedMemory()
        {
            // 8,000 characters copied to 100,000 cells (800 million characters) from a package
            // of a few hundred KB, on the second sheet: refused once the copies pass 128 MiB and
            // 100 times the package, however often the sheet is tried.
            const string sheet = "xl/worksheets/sheet2.xml";
            const string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
            string workbook = $"<workbook xmlns=\"{Package.Main}\" xmlns:r=\"{rels}\"><sheets>" +
                              "<sheet name=\"S1\" sheetId=\"1\" r:id=\"rA\"/><sheet name=\"S2\" sheetId=\"2\" r:id=\"rB\"/></sheets></workbook>";
            string links = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                           $"<Relationship Id=\"rA\" Type=\"{rels}/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                           $"<Relationship Id=\"rB\" Type=\"{rels}/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>";
            string formula = "A1&\"" + new string('x', 8000) + "\"";
            byte[] package = With(("xl/workbook.xml", s => s.Write(Encoding.UTF8.GetBytes(workbook))),
                                  ("xl/_rels/workbook.xml.rels", s => s.Write(Encoding.UTF8.GetBytes(links))),
                                  (sheet, SharedFormulas(100_000, 1, formula)));
            long limit = Xlsx.ExpansionLimit(package.Length);
            VellumWorkbook wb = Package.Load(package);
            try
            {
                var errors = new List<string>();
                for (int i = 0; i < 2; i++)
                {
                    long before = GC.GetAllocatedBytesForCurrentThread();
                    var e = Assert.Throws<InvalidDataException>(() => wb.Sheets[1].Cells);
                    long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
                    // The copies held when refused, two bytes a character, a transient one of each
                    // and the sheet's cells: a few times the limit, not the 800 million characters.
                    Assert.True(allocated < 5 * limit, $"{allocated} bytes allocated");
                    Assert.Contains($"The part '{sheet}' expands its shared formulas to ", e.Message);
                    Assert.EndsWith($"(the formula of A1 shifted to it), past the {limit} bytes a package of {package.Length} bytes may expand to.", e.Message);
                    errors.Add(e.Message);
                }
                Assert.Equal(errors[0], errors[1]);
            }
            finally
            {
                VellumWorkbook.CloseWorkbook(wb.Uid!);
            }
        }

        [Fact]
        public void SharedFormulasOfRealSizeRead()
        {
            const string sheet = "xl/worksheets/sheet1.xml";
            // 100,000 rows of 10 columns of a formula of 61 characters, 61 million in all.
            const string formula = "SUM(A1:A10)+VLOOKUP(A1,$Z$1:$Z$100,2,FALSE)*B1-ROUND(C1/D1,2)";
            VellumWorkbook wb = Package.Load(With((sheet, SharedFormulas(100_000, 10, formula))));
            Sheet s = wb.Sheets[0];
            Assert.Equal(1_000_000, s.Formulas.Count);
            Assert.Equal("=SUM(A100000:A100009)+VLOOKUP(A100000,$Z$1:$Z$100,2,FALSE)*B100000-ROUND(C100000/D100000,2)", s.Formulas[(99_999, 9)]);
            VellumWorkbook.CloseWorkbook(wb.Uid!);
            // A long formula without relative references is one text, which every cell following it shares.
            string fixedFormula = "$A$1&\"" + new string('x', 8000) + "\"";
            long before = GC.GetAllocatedBytesForCurrentThread();
            wb = Package.Load(With((sheet, SharedFormulas(100_000, 1, fixedFormula))));
            s = wb.Sheets[0];
            Assert.Equal(100_000, s.Formulas.Count);
            Assert.True(GC.GetAllocatedBytesForCurrentThread() - before < 128 << 20);
            Assert.Equal("=" + fixedFormula, s.Formulas[(0, 0)]);
            Assert.Same(s.Formulas[(0, 0)], s.Formulas[(99_999, 0)]);
            VellumWorkbook.CloseWorkbook(wb.Uid!);
        }

        [Fact]
        public void APictureTheJsonCannotCarryIsRefusedBeforeItIsRead()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"S\",\"rows\":[[\"x\"]]}]}");
            long before = GC.GetAllocatedBytesForCurrentThread();
            var e = Assert.Throws<ArgumentException>(() => wb.InsertImage(null, null, new Endless(Json.MaxBinaryBytes + 1L), null));
            Assert.True(GC.GetAllocatedBytesForCurrentThread() - before < 1 << 20);
            Assert.Contains($"is {Json.MaxBinaryBytes + 1L} bytes, more than the {Json.MaxBinaryBytes} bytes", e.Message);
            Assert.Empty(wb.Images);
        }

        /// <summary>A seekable stream of zeros of the given length that holds none of them.</summary>
        private sealed class Endless : Stream
        {
            private readonly long _length;
            public Endless(long length) => _length = length;
            public override int Read(byte[] buffer, int offset, int count)
            {
                int n = (int)Math.Min(count, _length - Position);
                Array.Clear(buffer, offset, n);
                Position += n;
                return n;
            }
            public override bool CanRead => true;
            public override bool CanSeek => true;
            public override bool CanWrite => false;
            public override long Length => _length;
            public override long Position { get; set; }
            public override void Flush() { }
            public override long Seek(long offset, SeekOrigin origin) => Position = origin == SeekOrigin.Begin ? offset : origin == SeekOrigin.End ? _length + offset : Position + offset;
            public override void SetLength(long value) => throw new NotSupportedException();
            public override void Write(byte[] buffer, int offset, int count) => throw new NotSupportedException();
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

    /// <summary>A workbook's defined names and tables, through saving as xlsx.</summary>
    public class DefinedNameTests
    {
        /// <summary>Sheets S1..S3 (A1 holding 1, 2, 3; the third named <paramref name="third"/>)
        /// with the given defined names, and the given parts beside them.</summary>
        private static byte[] NamedBook(string names, string third = "S3", params (string Name, string Xml)[] parts) =>
            CellFidelityTests.WithParts(Drawn.Book(3), parts.Prepend(("xl/workbook.xml",
                $"<workbook xmlns=\"{Package.Main}\" xmlns:r=\"{Drawn.Doc}\"><sheets>" +
                string.Concat(Enumerable.Range(1, 3).Select(i => $"<sheet name=\"{(i == 3 ? third : "S" + i)}\" sheetId=\"{i}\" r:id=\"s{i}\"/>")) +
                $"</sheets><definedNames>{names}</definedNames><calcPr calcId=\"191029\"/></workbook>")).ToArray());

        /// <summary>The defined names of a saved package as "name [localSheetId] [hidden]: text".</summary>
        private static List<string> SavedNames(byte[] xlsx)
        {
            using ZipArchive zip = Drawn.Open(xlsx);
            XNamespace m = Package.Main;
            return XDocument.Parse(Drawn.Text(zip, "xl/workbook.xml")).Descendants(m + "definedName")
                            .Select(n => $"{(string?)n.Attribute("name")} {(string?)n.Attribute("localSheetId")} {(string?)n.Attribute("hidden")}: {n.Value}")
                            .ToList();
        }

        // A print area of S2, a name of the workbook and one of the same name scoped to S3, a
        // hidden constant, a name naming a sheet whose name is quoted, and a name naming itself;
        // one scoped to a sheet the workbook lacks and one without a name are left out.
        private const string Names =
            "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">S2!$A$1:$C$4</definedName>" +
            "<definedName name=\"Local\">S1!$A$1</definedName><definedName name=\"Local\" localSheetId=\"2\">S3!$A$1</definedName>" +
            "<definedName name=\"Rate\" hidden=\"1\">0.25</definedName><definedName name=\"Both\">'S2'!$A$1:$B$2</definedName>" +
            "<definedName name=\"Loop\">Loop</definedName>" +
            "<definedName name=\"Lost\" localSheetId=\"7\">S1!$A$1</definedName><definedName name=\"\">1</definedName>";

        [Fact]
        public void DefinedNamesKeepTheirScopeTextAndHiddenStateAndFormulasNamingThemCompute()
        {
            WeftAbstractCalculationEngine? engine = VellumWorkbook.CalculateEngine;
            try
            {
                VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
                VellumWorkbook wb = Package.Load(NamedBook(Names));
                byte[] saved = wb.ToXlsx();
                var expected = new List<string>
                {
                    "_xlnm.Print_Area 1 : S2!$A$1:$C$4", "Local  : S1!$A$1", "Local 2 : S3!$A$1", "Rate  1: 0.25", "Both  : 'S2'!$A$1:$B$2", "Loop  : Loop",
                };
                Assert.Equal(expected, SavedNames(saved));
                // Read back, the same names; saved again, the same package.
                Assert.Equal(saved, Package.RoundTrip(wb).ToXlsx());

                // A name stands for its range or constant: on S3 its own Local, elsewhere the
                // workbook's; "S3!Local" names S3's from any sheet.
                foreach (var (sheet, cell, formula, value) in new[]
                {
                    ("S1", "B1", "=SUM(Local,Rate)", 1.25), ("S3", "B1", "=SUM(Local)", 3.0), ("S1", "C1", "=MAX(S3!Local)", 3.0),
                    ("S2", "E1", "=COUNT(_xlnm.Print_Area)", 1.0),
                })
                {
                    JsonElement answer = JsonDocument.Parse(wb.UpdateCell(JsonSerializer.Serialize(new { sheet, cell, value = formula }), null)).RootElement;
                    Assert.Equal(value, answer.GetProperty("value").GetDouble());
                }
                JsonElement sheets = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets");
                Assert.Equal("[[1,1.25,3]]", sheets[0].GetProperty("rows").GetRawText());
                Assert.Equal("[[3,3]]", sheets[2].GetProperty("rows").GetRawText());
                // A name naming itself is refused, not followed without end; nothing changes.
                string before = wb.ExportToJson();
                var e = Assert.Throws<ArgumentException>(() => wb.UpdateCell("{\"cell\":\"D1\",\"value\":\"=SUM(Loop)\"}", null));
                Assert.Contains("'Loop' names other names", e.Message);
                Assert.Equal(before, wb.ExportToJson());

                // Saved, the formulas keep their names and values, and the names their scope.
                VellumWorkbook back = Package.Load(wb.ToXlsx());
                Assert.Equal(expected, SavedNames(back.ToXlsx()));
                Assert.Equal("=SUM(Local,Rate)", back.Sheets[0].Formulas[(0, 1)]);
                Assert.Equal(1.25, back.Sheets[0][0, 1]);
            }
            finally
            {
                VellumWorkbook.CalculateEngine = engine;
            }
        }

        [Fact]
        public void ASheetScopeFollowsItsSheetWhereverItIsSaved()
        {
            // A sheet whose name a workbook cannot hold is saved under another, and the names'
            // texts name it so; a scope is the sheet's position among those saved.
            VellumWorkbook wb = Package.Load(NamedBook("<definedName name=\"There\" localSheetId=\"2\">'Q3: costs'!$A$1</definedName>" +
                                                       "<definedName name=\"Sum\">SUM('Q3: costs'!A1,S1!A1)</definedName>", third: "Q3: costs"));
            wb.MergeExcelFileFromJson(null, "{\"sheets\":[{\"name\":\"Q4\",\"rows\":[[5]]}]}");
            byte[] saved = wb.ToXlsx();
            Assert.Equal(new[] { "There 2 : 'Q3_ costs'!$A$1", "Sum  : SUM('Q3_ costs'!A1,S1!A1)" }, SavedNames(saved));
            VellumWorkbook back = Package.Load(saved);
            Assert.Equal(new[] { "S1", "S2", "Q3_ costs", "Q4" }, back.Sheets.Select(s => s.Name));
            Assert.Equal(new[] { "There 2 : 'Q3_ costs'!$A$1", "Sum  : SUM('Q3_ costs'!A1,S1!A1)" }, SavedNames(back.ToXlsx()));
        }

        [Fact]
        public void TablesTheLibraryDoesNotKeepAreNamedInOneWarningLine()
        {
            string Table(string name) => $"<table xmlns=\"{Package.Main}\" id=\"1\" name=\"{name}\" displayName=\"{name}\" ref=\"A1:A2\"/>";
            VellumWorkbook wb = Package.Load(NamedBook("", "S3",
                ("xl/worksheets/_rels/sheet1.xml.rels", Drawn.Relationships(("t1", "table", "../tables/table1.xml"))),
                ("xl/worksheets/_rels/sheet3.xml.rels", Drawn.Relationships(("t1", "table", "../tables/table2.xml"), ("t2", "table", "../tables/table3.xml"))),
                ("xl/tables/table1.xml", Table("Sales")), ("xl/tables/table2.xml", Table("Costs")), ("xl/tables/table3.xml", "<table")));
            byte[]? saved = null;
            // A table part that cannot be read is named by its part, the workbook read all the same.
            Assert.Equal(new[] { "warning: the xlsx package leaves out the tables 'Sales', 'Costs', 'xl/tables/table3.xml' (the library keeps their cells, not the tables)." },
                         Warnings.Of(() => saved = wb.ToXlsx()));
            Assert.Equal(new object[] { 1.0, 2.0, 3.0 }, Package.Load(saved!).Sheets.Select(s => s[0, 0]));
            Assert.Empty(Warnings.Of(() => Package.Load(saved!).ToXlsx()));
        }
    }
}
