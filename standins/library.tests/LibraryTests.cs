using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Security.Cryptography;
using System.Text;
using System.Text.Json;
using Orlask.SheetVellum;
using Xunit;

// The library keeps process-wide hooks and a store of open workbooks.
[assembly: CollectionBehavior(DisableTestParallelization = true)]

namespace Orlask.SheetVellum.Tests
{
    public class ImportTests
    {
        private static VellumWorkbook FromBytes(byte[] bytes, WeftLoadFormat format)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(new MemoryStream(bytes), format);
            return wb;
        }

        [Theory]
        [InlineData("name,amount\nrent,1200\n", WeftLoadFormat.Auto, "CSV")]
        [InlineData("name\tamount\nrent\t1200\n", WeftLoadFormat.Auto, "TSV")]
        [InlineData("name\tamount\r\nrent\t1200", WeftLoadFormat.Tsv, "TSV")]
        [InlineData("\uFEFFname,amount\r\nrent,1200\r\n", WeftLoadFormat.Csv, "CSV")]
        public void TextIsReadByFormatOrContent(string text, WeftLoadFormat format, string expected)
        {
            VellumWorkbook wb = FromBytes(Encoding.UTF8.GetBytes(text), format);
            Assert.Equal(expected, wb.Source.Format);
            Sheet s = wb.Sheets.Single();
            Assert.Equal("name", s[0, 0]);
            Assert.Equal("rent", s[1, 0]);
            Assert.Equal(1200.0, s[1, 1]);
        }

        [Fact]
        public void CsvQuotingAndTypes()
        {
            string text = "\"x,y\",\"\",,007,\"12\",true,\"a \"\"q\"\"\nb\",1e3\r\nlast";
            Sheet s = FromBytes(Encoding.UTF8.GetBytes(text), WeftLoadFormat.Csv).Sheets[0];
            Assert.Equal("x,y", s[0, 0]);
            Assert.Equal("", s[0, 1]);          // quoted empty: an empty text
            Assert.Null(s[0, 2]);                // unquoted empty: no cell
            Assert.Equal("007", s[0, 3]);       // leading zeros: kept as text
            Assert.Equal("12", s[0, 4]);         // quoted numbers stay text
            Assert.Equal(true, s[0, 5]);
            Assert.Equal("a \"q\"\nb", s[0, 6]);
            Assert.Equal(1000.0, s[0, 7]);
            Assert.Equal("last", s[1, 0]);
        }

        [Fact]
        public void LatinOneTextWithoutBomIsDecoded()
        {
            byte[] bytes = Encoding.Latin1.GetBytes("caf\u00e9,1\n");
            Assert.Equal("caf\u00e9", FromBytes(bytes, WeftLoadFormat.Auto).Sheets[0][0, 0]);
        }

        [Fact]
        public void PathImportEchoesUidFileNameAndPassword()
        {
            using var dir = new TempFolder();
            string path = dir.PathOf("budget.csv");
            File.WriteAllText(path, "a,b\n1,2\n");
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(path);
            Assert.StartsWith(VellumWorkbook.GetUidForFile(path) + "-", wb.Uid);
            Assert.Equal("budget", wb.Sheets[0].Name);
            wb.ImportExcelFile("u-1", path, "secret");
            JsonElement src = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("source");
            Assert.Equal("u-1", src.GetProperty("uid").GetString());
            Assert.Equal(path, src.GetProperty("fileName").GetString());
            Assert.True(src.GetProperty("passwordSupplied").GetBoolean());
            Assert.Same(wb, VellumWorkbook.FindOpen("u-1"));
            Assert.Throws<FileNotFoundException>(() => wb.ImportExcelFile(dir.PathOf("missing.csv")));
            Assert.Throws<ArgumentNullException>(() => wb.ImportExcelFile(null!));
        }

        [Theory]
        [InlineData(5)]
        [InlineData(12)]
        [InlineData(13)]
        [InlineData(14)]
        [InlineData(15)]
        [InlineData(16)]
        [InlineData(56)]
        [InlineData(59)]
        [InlineData(60)]
        [InlineData(255)]
        [InlineData(7)]
        public void UnsupportedFormatsAreRefused(int format)
        {
            var e = Assert.Throws<NotSupportedException>(() => FromBytes(Encoding.UTF8.GetBytes("a,b\n"), (WeftLoadFormat)format));
            Assert.Contains("not supported", e.Message);
        }

        [Fact]
        public void UnsupportedContentIsRefused()
        {
            byte[] cfb = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0 };
            Assert.Contains("encrypted", Assert.Throws<NotSupportedException>(() => FromBytes(cfb, WeftLoadFormat.Auto)).Message);
            Assert.Contains("encrypted", Assert.Throws<NotSupportedException>(() => FromBytes(cfb, WeftLoadFormat.Xlsx)).Message);
            Assert.Throws<NotSupportedException>(() => FromBytes(Encoding.UTF8.GetBytes("<html><table></table></html>"), WeftLoadFormat.Auto));
            Assert.Throws<NotSupportedException>(() => new VellumWorkbook().ImportExcelFile("book.ods"));
            Assert.Throws<InvalidDataException>(() => FromBytes(Encoding.UTF8.GetBytes("PK\x03\x04 not a zip"), WeftLoadFormat.Auto));
        }

        [Theory]
        [InlineData(".csv", WeftLoadFormat.Csv)]
        [InlineData("XLSX", WeftLoadFormat.Xlsx)]
        [InlineData(".tsv", WeftLoadFormat.Tsv)]
        [InlineData(".xls", WeftLoadFormat.Excel97To2003)]
        [InlineData("report.numbers", WeftLoadFormat.Numbers)]
        [InlineData("", WeftLoadFormat.Auto)]
        [InlineData(".bogus", WeftLoadFormat.Unknown)]
        public void LoadFormatByExtension(string ext, WeftLoadFormat expected)
        {
            Assert.Equal(expected, VellumWorkbook.GetWeftLoadFormat(ext));
        }

        [Theory]
        [InlineData("a.csv")]
        [InlineData("caf\u00e9.xlsx")]
        [InlineData("\u03a9\u4e2d.csv")]
        [InlineData("\U0001F600.csv")]
        public void UidIsTheHashOfTheUtf8Name(string name)
        {
            string expected = Convert.ToHexStringLower(SHA256.HashData(Encoding.UTF8.GetBytes(name))).Substring(0, 32);
            Assert.Equal(expected, VellumWorkbook.GetUidForFile(name));
        }
    }

    public class XlsxTests
    {
        private static VellumWorkbook Sample()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(
                "{\"source\":{\"uid\":\"x1\",\"fileName\":\"x.xlsx\",\"format\":\"XLSX\",\"passwordSupplied\":false}," +
                "\"sheets\":[{\"name\":\"Budget\",\"rows\":[[\"item\",\"cost\",\"paid\"],[\"rent\",1200,true],[\"caf\u00e9 \u2603 \\u0001 _x0041_\",2.5,false],[null,\"\",null]]," +
                "\"formulas\":{\"B5\":\"=SUM(B2:B3)\"}},{\"name\":\"Notes\",\"rows\":[[\"\U0001F600\"]]}]}");
            wb.Sheets[0].SetCell(4, 1, 1202.5);
            wb.Settings!.Author = "Ada";
            wb.Settings.Date1904 = true;
            return wb;
        }

        private static string Cells(VellumWorkbook wb)
        {
            JsonElement root = JsonDocument.Parse(wb.ExportToJson()).RootElement;
            return root.GetProperty("sheets").GetRawText();
        }

        [Fact]
        public void OwnXlsxRoundTrips()
        {
            VellumWorkbook wb = Sample();
            var ms = new MemoryStream();
            wb.SaveToXlsx(ms);
            byte[] bytes = ms.ToArray();
            Assert.Equal((byte)'P', bytes[0]);
            Assert.Equal((byte)'K', bytes[1]);

            var back = new VellumWorkbook();
            back.ImportExcelFile("x2", new MemoryStream(bytes), WeftLoadFormat.Auto);
            Assert.Equal("XLSX", back.Source.Format);
            Assert.False(back.Sheets[1].IsLoaded);       // sheets are parsed when first used
            Assert.Equal(Cells(wb), Cells(back));
            Assert.True(back.Sheets[1].IsLoaded);
            Assert.Equal("Ada", back.Settings!.Author);
            Assert.True(back.Settings.Date1904);
            Assert.Equal("=SUM(B2:B3)", back.Sheets[0].Formulas[(4, 1)]);
        }

        [Fact]
        public void PackageIsWellFormed()
        {
            var ms = new MemoryStream(Sample().ToXlsx());
            using var zip = new ZipArchive(ms, ZipArchiveMode.Read);
            string[] expected =
            {
                "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "xl/_rels/workbook.xml.rels",
                "xl/workbook.xml", "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
            };
            Assert.Equal(expected.OrderBy(x => x, StringComparer.Ordinal), zip.Entries.Select(e => e.FullName).OrderBy(x => x, StringComparer.Ordinal));
            foreach (ZipArchiveEntry e in zip.Entries)
            {
                using Stream s = e.Open();
                System.Xml.Linq.XDocument.Load(s);   // every part parses as XML
            }
        }

        [Fact]
        public void ForeignPackageWithSharedStringsIsRead()
        {
            const string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
            var ms = new MemoryStream();
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Create, leaveOpen: true))
            {
                void Put(string name, string xml)
                {
                    using var w = new StreamWriter(zip.CreateEntry(name).Open());
                    w.Write(xml);
                }
                Put("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                    "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"/xl/book.xml\"/></Relationships>");
                Put("xl/book.xml", $"<workbook xmlns=\"{main}\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                    "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rA\"/></sheets></workbook>");
                Put("xl/_rels/book.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                    "<Relationship Id=\"rA\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"sheets/../worksheets/data.xml\"/>" +
                    "<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"strings.xml\"/></Relationships>");
                Put("xl/strings.xml", $"<sst xmlns=\"{main}\"><si><t>plain</t></si><si><r><t>ri</t></r><r><t>ch</t></r><rPh><t>x</t></rPh></si></sst>");
                Put("xl/worksheets/data.xml", $"<worksheet xmlns=\"{main}\"><sheetData>" +
                    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c></row>" +
                    "<row><c r=\"A2\"><v>3.25</v></c><c r=\"B2\" t=\"b\"><v>1</v></c><c r=\"C2\" t=\"str\"><f>A1&amp;\"!\"</f><v>plain!</v></c>" +
                    "<c r=\"D2\" t=\"inlineStr\"><is><t>in</t></is></c></row></sheetData></worksheet>");
                Put("xl/media/image1.png", "not really a png");
            }
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(new MemoryStream(ms.ToArray()), WeftLoadFormat.Xlsx);
            Sheet s = wb.Sheets.Single();
            Assert.Equal("Data", s.Name);
            Assert.Equal("plain", s[0, 0]);
            Assert.Equal("rich", s[0, 1]);
            Assert.Equal(new CellError("#DIV/0!"), s[0, 3]);
            Assert.Equal(3.25, s[1, 0]);
            Assert.Equal(true, s[1, 1]);
            Assert.Equal("plain!", s[1, 2]);
            Assert.Equal("=A1&\"!\"", s.Formulas[(1, 2)]);
            Assert.Equal("in", s[1, 3]);
            Assert.Equal("not really a png", Encoding.UTF8.GetString(wb.Images.Single().Data));
        }
    }

    public class JsonAndUpdateTests : IDisposable
    {
        private readonly WeftAbstractCalculationEngine? _engine = VellumWorkbook.CalculateEngine;
        private readonly WeftUpdateMonitor? _monitor = VellumWorkbook.UpdateMonitor;

        public void Dispose()
        {
            VellumWorkbook.CalculateEngine = _engine;
            VellumWorkbook.UpdateMonitor = _monitor;
            VellumWorkbook.LazyLoading = false;
        }

        private static VellumWorkbook Csv(string uid, string text)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(uid, new MemoryStream(Encoding.UTF8.GetBytes(text)), WeftLoadFormat.Csv);
            return wb;
        }

        [Fact]
        public void JsonRoundTripKeepsNullEmptyImagesAndOles()
        {
            const string json =
                "{\"source\":{\"uid\":\"j1\",\"fileName\":null,\"format\":\"CSV\",\"passwordSupplied\":false}," +
                "\"sheets\":[{\"name\":\"S\",\"lazy\":false,\"rows\":[[\"a\",null,\"\"],[],[1.5,true]],\"formulas\":{}}]," +
                "\"images\":[{\"picId\":\"pic1\",\"sheet\":\"S\",\"row\":1,\"col\":2,\"contentType\":\"image/png\",\"data\":\"iVBORw==\"}]," +
                "\"oles\":[{\"sheet\":\"S\",\"id\":3,\"label\":\"doc\",\"data\":\"AAEC\"}]}";
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(json);
            Assert.Equal(json, wb.ExportToJson(null));
            Assert.Contains("\"fileName\":\"other.xlsx\"", wb.ExportToJson("other.xlsx"));
            Assert.Throws<JsonException>(() => wb.ImportExcelFileFromJson("{\"sheets\":[{\"rows\":[]}]}"));
            Assert.ThrowsAny<JsonException>(() => wb.ImportExcelFileFromJson("{not json"));
        }

        [Fact]
        public void LazySheetsAndSheetJson()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"source\":{\"uid\":\"lz\"},\"sheets\":[{\"name\":\"A\",\"rows\":[[1]]},{\"name\":\"B\",\"rows\":[[2]]}]}");
            VellumWorkbook.LazyLoading = true;
            JsonElement sheets = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets");
            Assert.False(sheets[1].TryGetProperty("rows", out _));
            Assert.True(sheets[1].GetProperty("lazy").GetBoolean());
            JsonElement one = JsonDocument.Parse(new VellumWorkbook().LazyLoadingJsonStr("lz", "B")).RootElement;
            Assert.Equal("lz", one.GetProperty("source").GetProperty("uid").GetString());
            Assert.Equal(2, one.GetProperty("sheet").GetProperty("rows")[0][0].GetDouble());
            Assert.Throws<KeyNotFoundException>(() => wb.LazyLoadingJsonStr("no-such-uid", "B"));
            Assert.Throws<ArgumentException>(() => wb.LazyLoadingJsonStr(null, "C"));
        }

        [Fact]
        public void UpdateCellAppliesValuesAndFormulas()
        {
            var monitor = new JournalUpdateMonitor();
            VellumWorkbook.UpdateMonitor = monitor;
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Csv("up1", "item,cost\nrent,1200\nfood,300\n");
            var other = new VellumWorkbook();

            JsonElement ack = JsonDocument.Parse(other.UpdateCell("{\"sheet\":0,\"row\":3,\"col\":1,\"value\":50}", "up1")).RootElement;
            Assert.True(ack.GetProperty("ok").GetBoolean());
            Assert.Equal("up1", ack.GetProperty("uid").GetString());
            Assert.Equal("B4", ack.GetProperty("cell").GetString());
            Assert.True(ack.GetProperty("monitored").GetBoolean());
            Assert.Equal(50.0, wb.Sheets[0][3, 1]);

            ack = JsonDocument.Parse(wb.UpdateCell("{\"cell\":\"B5\",\"value\":\"=SUM(B2:B4)\"}", null)).RootElement;
            Assert.Equal(1550.0, ack.GetProperty("value").GetDouble());
            Assert.Equal("=SUM(B2:B4)", ack.GetProperty("formula").GetString());
            Assert.Contains("\"B5\":\"=SUM(B2:B4)\"", wb.ExportToJson());
            Assert.Equal(new[] { "update_cell up1 [Sheet1!B4]", "update_cell up1 [Sheet1!B5]" }, monitor.Entries);

            // A whole column of the largest sheet is summed, and so is the whole sheet but the
            // column of the formulas; the whole sheet holds the formula itself: a circular
            // reference, which ends at 0.
            ack = JsonDocument.Parse(wb.UpdateCell("{\"cell\":\"D1\",\"value\":\"=SUM(B2:B1048576)\"}", null)).RootElement;
            Assert.Equal(3100.0, ack.GetProperty("value").GetDouble());
            ack = JsonDocument.Parse(wb.UpdateCell("{\"cell\":\"E2\",\"value\":\"=SUM(A1:C1048576, F1:XFD1048576)\"}", null)).RootElement;
            Assert.Equal(3100.0, ack.GetProperty("value").GetDouble());
            ack = JsonDocument.Parse(wb.UpdateCell("{\"cell\":\"D2\",\"value\":\"=SUM(A1:XFD1048576)\"}", null)).RootElement;
            Assert.Equal((0.0, "[{\"sheet\":\"Sheet1\",\"cell\":\"D2\"}]"), (ack.GetProperty("value").GetDouble(), ack.GetProperty("circular").GetRawText()));

            wb.UpdateCell("{\"row\":0,\"col\":0,\"value\":null}", null);
            Assert.Null(wb.Sheets[0][0, 0]);

            VellumWorkbook.CalculateEngine = null;
            VellumWorkbook.UpdateMonitor = null;
            ack = JsonDocument.Parse(wb.UpdateCell("{\"cell\":\"C1\",\"value\":\"=MAX(B2:B3)\"}", null)).RootElement;
            Assert.Equal(JsonValueKind.Null, ack.GetProperty("value").ValueKind);
            Assert.False(ack.GetProperty("monitored").GetBoolean());

            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            Assert.Throws<NotSupportedException>(() => wb.UpdateCell("{\"cell\":\"C2\",\"value\":\"=A1+B1\"}", null));
            Assert.Throws<ArgumentException>(() => wb.UpdateCell("{\"sheet\":\"nope\",\"cell\":\"A1\",\"value\":1}", null));
            Assert.Throws<KeyNotFoundException>(() => wb.UpdateCell("{\"cell\":\"A1\",\"value\":1}", "no-such-uid"));
            Assert.ThrowsAny<JsonException>(() => wb.UpdateCell("{\"value\":1}", null));
        }

        [Fact]
        public void WorkbooksFromOneFileOrTheSameBytesKeepTheirOwnEdits()
        {
            using var dir = new TempFolder();
            string path = dir.PathOf("same.csv");
            byte[] bytes = Encoding.UTF8.GetBytes("a,b\n1,2\n");
            File.WriteAllBytes(path, bytes);
            var loads = new (string Basis, Action<VellumWorkbook> Load)[]
            {
                (VellumWorkbook.GetUidForFile(path) + "-", wb => wb.ImportExcelFile(path)),
                ("stream-", wb => wb.ImportExcelFile(new MemoryStream(bytes), WeftLoadFormat.Csv)),
                // Given the same uid, each workbook's own uid still names itself; others find the last.
                ("dup", wb => wb.ImportExcelFile("dup", new MemoryStream(bytes), WeftLoadFormat.Csv)),
            };
            foreach ((string basis, Action<VellumWorkbook> load) in loads)
            {
                VellumWorkbook a = new VellumWorkbook(), b = new VellumWorkbook();
                load(a);
                load(b);
                Assert.StartsWith(basis, a.Uid);
                Assert.Equal(basis == "dup", a.Uid == b.Uid);
                a.UpdateCell("{\"cell\":\"A2\",\"value\":999}", a.Uid);
                Assert.Equal(999.0, a.Sheets[0][1, 0]);
                Assert.Equal(1.0, b.Sheets[0][1, 0]);
                Assert.Same(b, VellumWorkbook.FindOpen(b.Uid!));
                Assert.Contains("999", a.GetJsonStrByUid(a.Uid!, null));
            }
        }

        /// <summary>Imports of one file's bytes into workbooks nobody keeps; their uids.</summary>
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        private static List<string> ImportAndDrop(byte[] bytes, int times)
        {
            var uids = new List<string>();
            for (int i = 0; i < times; i++)
            {
                var wb = new VellumWorkbook();
                wb.ImportExcelFile(new MemoryStream(bytes), WeftLoadFormat.Csv);
                uids.Add(wb.Uid!);
            }
            return uids;
        }

        [Fact]
        public void AUidAnImportMadeNamesItsWorkbookAfterItsOwnerDropsIt()
        {
            byte[] bytes = Encoding.UTF8.GetBytes("dropped,edited\n1,2\n");
            List<string> uids = ImportAndDrop(bytes, 300);
            new VellumWorkbook().UpdateCell("{\"cell\":\"A2\",\"value\":99}", uids[0]);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            // Every uid still names its workbook, and the acknowledged edit is kept; only closing
            // a workbook takes it out of the store.
            Assert.All(uids, u => Assert.NotNull(VellumWorkbook.FindOpen(u)));
            Assert.Equal(99.0, VellumWorkbook.FindOpen(uids[0])!.Sheets[0][1, 0]);
            Assert.Contains("[99,2]", new VellumWorkbook().GetJsonStrByUid(uids[0], null));
            Assert.All(uids, u => Assert.True(VellumWorkbook.CloseWorkbook(u)));
            Assert.Empty(VellumWorkbook.OpenUids.Intersect(uids));
        }

        /// <summary>Collects the workbook objects nobody holds and packs their contents.</summary>
        private static void CollectAndPack()
        {
            StoreScope.ReachAnother();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            VellumWorkbook.PackDropped();
            GC.Collect();
        }

        /// <summary>Imports into a workbook nobody keeps and edits it by its uid; the uid, and
        /// the first sheet's cells, held weakly.</summary>
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        private static (string Uid, WeakReference Cells) ImportEditAndDrop(byte[] bytes)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(new MemoryStream(bytes), WeftLoadFormat.Csv);
            wb.UpdateCell("{\"cell\":\"A2\",\"value\":99}", wb.Uid);
            return (wb.Uid!, new WeakReference(wb.Sheets[0].Cells));
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        private static WeakReference EditByUidAndDrop(string uid, string cell, int value)
        {
            VellumWorkbook reopened = VellumWorkbook.FindOpen(uid)!;
            new VellumWorkbook().UpdateCell($"{{\"cell\":\"{cell}\",\"value\":{value}}}", uid);
            return new WeakReference(reopened.Sheets[0].Cells);
        }

        [Fact]
        public void ADroppedWorkbookLetsGoOfItsCellsAndItsUidAnswersWithEveryEdit()
        {
            var csv = new StringBuilder("dropped,edited\n");
            for (int i = 0; i < 200; i++) csv.Append(i).Append(",row ").Append(i).Append('\n');
            using var budget = new StoreScope(0);
            (string uid, WeakReference cells) = ImportEditAndDrop(Encoding.UTF8.GetBytes(csv.ToString()));
            CollectAndPack();
            Assert.False(cells.IsAlive, "the cells of a workbook nobody holds stay in memory");
            // Reopened on demand, edited again by its uid and dropped again: both edits stay.
            cells = EditByUidAndDrop(uid, "B2", 7);
            CollectAndPack();
            Assert.False(cells.IsAlive, "the cells of a reopened workbook stay in memory once it is dropped");
            VellumWorkbook wb = VellumWorkbook.FindOpen(uid)!;
            Assert.False(wb.Sheets[0].IsLoaded);
            Assert.Equal(new object[] { 99.0, 7.0 }, new[] { wb.Sheets[0][1, 0], wb.Sheets[0][1, 1] });
            Assert.Equal("row 199", wb.Sheets[0][200, 1]);
            Assert.Contains("[99,7]", new VellumWorkbook().GetJsonStrByUid(uid, null));
            Assert.True(VellumWorkbook.CloseWorkbook(uid));
        }

        /// <summary>Everything a sheet holds, each value as exactly as it is held.</summary>
        private static List<string> Contents(Sheet s) =>
            s.Cells.Select(kv => $"cell {kv.Key} {kv.Value.GetType().Name} " + kv.Value switch
            {
                double d => BitConverter.DoubleToInt64Bits(d).ToString(),
                string t => string.Join(",", t.Select(c => (int)c)),
                var v => v.ToString(),
            })
            .Concat(s.Formulas.Select(kv => $"formula {kv.Key} {kv.Value}"))
            .Concat(s.Arrays.Select(kv => $"array {kv.Key} {kv.Value}"))
            .Concat(s.Formats.Select(kv => $"format {kv.Key} {kv.Value}"))
            .Concat(s.FormatIds.Select(kv => $"format id {kv.Key} {kv.Value}"))
            .Concat(s.Columns.Select(c => $"columns {c}"))
            .Concat(s.RowLayouts.Select(kv => $"row {kv.Key.Row} {kv.Value}"))
            .Prepend($"sheet {s.Name} {s.Layout}")
            .ToList();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        private static List<List<string>> FillAndDrop(string uid)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"source\":{\"uid\":\"" + uid + "\",\"fileName\":\"kept.json\"}," +
                                       "\"sheets\":[{\"name\":\"a/b:[c] a name longer than a file's sheet names\",\"rows\":[[1]]},{\"name\":\"Two\",\"rows\":[]}]}");
            wb.Settings = new WeftWorkbookSettings { Author = "kept author" };
            Sheet s = wb.Sheets[0];
            object[] values =
            {
                "lone \ud800 surrogate", "cr\r\nlf", "", "  spaces  ", "_x000D_ literal", double.NaN, -0.0,
                double.PositiveInfinity, 4.9e-324, double.MaxValue, 0.1 + 0.2, true, false, new CellError("#N/A"),
            };
            for (int i = 0; i < values.Length; i++) s.SetCell(i, i % 3, values[i]);
            s.SetCell(1048575, 16383, "last cell");
            s.SetFormula(20, 0, "=SUM(A1:A3)");
            s.SetArrayFormula(21, 0, "=A1:B2", 22, 1, dynamic: false);
            s.SetArrayFormula(23, 2, "=SEQUENCE(3)", 25, 2, dynamic: true);
            s.SetFormat(0, 1, "yyyy-mm-dd");
            s.SetFormat(1, 1, "0.00", 2);
            s.SetFormat(2, 1, null, 60);
            s.SetFormat(3, 1, "#,##0", Sheet.OwnFormat);
            s.Layout = new SheetLayout { DefaultRowHeight = 20.25, DefaultColumnWidth = 11.5, ZeroHeight = true };
            s.AddColumns(new ColumnLayout(2, 4) { Width = 12.5, Hidden = true });
            s.SetRowLayout(5, new RowLayout { Height = 30, CustomHeight = true, OutlineLevel = 2 });
            for (int r = 6; r < 9; r++) s.SetRowLayout(r, new RowLayout { Hidden = true, ThickBottom = true });
            s.SetRowLayout(9, new RowLayout { Height = 0, Collapsed = true, ThickTop = true });
            s.AddColumns(new ColumnLayout(5, 5) { BestFit = true, Collapsed = true, OutlineLevel = 7 });
            wb.Sheets[1].SetCell(0, 0, "second");
            return wb.Sheets.Select(Contents).ToList();
        }

        [Fact]
        public void APackedSheetComesBackAsItWasHeld()
        {
            using var budget = new StoreScope(0);
            List<List<string>> before = FillAndDrop("packed");
            CollectAndPack();
            VellumWorkbook wb = VellumWorkbook.FindOpen("packed")!;
            Assert.All(wb.Sheets, s => Assert.False(s.IsLoaded));
            Assert.Equal(before, wb.Sheets.Select(Contents).ToList());
            Assert.Equal(("kept.json", "kept author"), (wb.FileName, wb.Settings?.Author));
            Assert.True(VellumWorkbook.CloseWorkbook("packed"));
        }

        [Fact]
        public void TheJournalKeepsTheLatestUpdatesOnly()
        {
            var monitor = new JournalUpdateMonitor();
            for (int i = 0; i < JournalUpdateMonitor.Capacity + 5; i++)
                monitor.AfterUpdate("update_cell", "u", new ArrayList { "S!A" + i });
            Assert.Equal(JournalUpdateMonitor.Capacity, monitor.Count);
            Assert.Equal("update_cell u [S!A5]", monitor.Entries[0]);
            Assert.Equal($"update_cell u [S!A{JournalUpdateMonitor.Capacity + 4}]", monitor.Entries[^1]);
        }

        [Fact]
        public void MergeOverwritesNonNullCells()
        {
            VellumWorkbook wb = Csv("mg1", "a,b\n1,2\n");
            new VellumWorkbook().MergeExcelFileFromJson("mg1", "{\"sheets\":[{\"name\":\"Sheet1\",\"rows\":[[null,\"B\"]]},{\"name\":\"New\",\"rows\":[[9]]}]}");
            Assert.Equal("a", wb.Sheets[0][0, 0]);
            Assert.Equal("B", wb.Sheets[0][0, 1]);
            Assert.Equal(9.0, wb.Sheets[1][0, 0]);
        }
    }

    public class StoreImageAndExportTests
    {
        [Fact]
        public void CacheAndStoreByUid()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile("st1", new MemoryStream(Encoding.UTF8.GetBytes("k,v\nx,1\n")), WeftLoadFormat.Csv);
            Assert.Null(wb.GetJsonStrByUid("st-unknown", "f.xlsx"));
            var sink = new MemoryStream();
            Assert.False(wb.JsonToStreamByUid(sink, "st-unknown", null));
            Assert.True(wb.JsonToStreamByUid(sink, "st1", "named.csv"));
            Assert.Contains("\"fileName\":\"named.csv\"", Encoding.UTF8.GetString(sink.ToArray()));

            wb.SaveToCacheWithFileName("st2", "kept.xlsx", null);
            Assert.True(VellumWorkbook.CacheImp!.IsExisted("st2"));
            Assert.True(VellumWorkbook.CloseWorkbook("st2"));
            Assert.True(wb.CheckInCacheForCollaborative("st2"));       // still in the cache
            string json = new VellumWorkbook().GetJsonStrByUid("st2", null)!;   // reopened from the cache
            Assert.Contains("\"uid\":\"st2\"", json);
            Assert.Contains("\"x\",1", json);

            WeftCacheForStream? saved = VellumWorkbook.CacheImp;
            VellumWorkbook.CacheImp = null;
            try
            {
                Assert.Throws<InvalidOperationException>(() => wb.SaveToCacheWithFileName("st3", null, null));
            }
            finally
            {
                VellumWorkbook.CacheImp = saved;
            }
        }

        [Fact]
        public void ImagesAndOles()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"source\":{\"uid\":\"im1\"},\"sheets\":[{\"name\":\"S\",\"rows\":[]}]," +
                                       "\"oles\":[{\"sheet\":\"S\",\"id\":1,\"label\":null,\"data\":\"AQID\"},{\"sheet\":\"S\",\"id\":2,\"label\":\"L\",\"data\":\"AA==\"}]}");
            byte[] png = { 0x89, (byte)'P', (byte)'N', (byte)'G', 1, 2, 3 };
            JsonElement ins = JsonDocument.Parse(wb.InsertImage(null, "{\"row\":2,\"col\":1}", new MemoryStream(png), null)).RootElement;
            string picId = ins.GetProperty("picId").GetString()!;
            Assert.Equal(VellumWorkbook.ImageUrlBase + "im1/" + picId, ins.GetProperty("url").GetString());
            using (Stream s = VellumWorkbook.GetImageStream("im1", picId)!)
                Assert.Equal(png, ((MemoryStream)s).ToArray());
            Assert.Null(VellumWorkbook.GetImageStream("im1", "nope"));

            string fromUrl = wb.InsertImage("im1", null, null, "data:image/png;base64," + Convert.ToBase64String(png));
            JsonElement copy = JsonDocument.Parse(wb.CopyImageOrShape("im1", picId)).RootElement;
            Assert.NotEqual(picId, copy.GetProperty("picId").GetString());
            Assert.Equal(3, wb.Images.Count);
            Assert.Contains("\"size\":7", fromUrl);
            Assert.Throws<NotSupportedException>(() => wb.InsertImage(null, null, null, "https://example.invalid/a.png"));

            string? label = "given";
            Assert.Equal(new byte[] { 1, 2, 3 }, wb.GetOle(null, "S", 1, ref label));
            Assert.Equal("given", label);                    // the object has no label of its own
            Assert.Equal(new byte[] { 0 }, wb.GetOle("im1", "S", 2, ref label));
            Assert.Equal("L", label);
            label = null;
            Assert.Null(wb.GetOle(null, "S", 9, ref label));
            Assert.Null(label);
        }

        private static VellumWorkbook Budget()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"source\":{\"uid\":\"ex1\",\"fileName\":\"budget.csv\"},\"sheets\":[{\"name\":\"Budget\"," +
                                       "\"rows\":[[\"Item\",\"Cost\"],[\"Rent (flat)\",1200],[\"Caf\u00e9 <b>\",3.5],[\"\u4e2d\",null]]}]}");
            return wb;
        }

        [Fact]
        public void PdfIsATextPdfWithAValidXref()
        {
            byte[] pdf = Budget().ToPdf();
            string text = Encoding.Latin1.GetString(pdf);
            Assert.StartsWith("%PDF-1.4", text);
            Assert.EndsWith("%%EOF\n", text);
            Assert.Contains("(  2  Rent \\(flat\\)  1200)", text);   // row number, columns A and B
            Assert.Contains("  Caf\\351 <b>", text);     // é in WinAnsi
            Assert.Contains("  ?)", text);                 // outside Latin-1
            int startxref = text.LastIndexOf("startxref\n", StringComparison.Ordinal);
            int xref = int.Parse(text.Substring(startxref + 10).Split('\n')[0]);
            Assert.Equal("xref", text.Substring(xref, 4));
            // Each xref entry points at its object.
            string[] entries = text.Substring(xref).Split('\n');
            for (int i = 1; i < int.Parse(entries[1].Split(' ')[1]); i++)
            {
                int off = int.Parse(entries[2 + i].Substring(0, 10));
                Assert.StartsWith($"{i} 0 obj", text.Substring(off));
            }
        }

        [Fact]
        public void HtmlAndDelimitedExports()
        {
            VellumWorkbook wb = Budget();
            string html = wb.ToHtml();
            Assert.Contains("<table class=\"sheet\" data-sheet=\"Budget\">", html);
            Assert.Contains("<td>Caf&#233; &lt;b&gt;</td>", html);
            Assert.Contains("<meta name=\"vellum-uid\" content=\"ex1\">", html);

            using var dir = new TempFolder();
            string csv = dir.PathOf("out.csv");
            wb.SaveToExcelFile(csv);
            var back = new VellumWorkbook();
            back.ImportExcelFile(csv);
            Assert.Equal(wb.Sheets[0].ToRows(), back.Sheets[0].ToRows());
            Assert.Throws<NotSupportedException>(() => wb.SaveToExcelFile(dir.PathOf("out.ods")));
            Assert.Throws<ArgumentNullException>(() => wb.SaveToExcelFile((Stream)null!));
            Assert.Equal("path", Assert.Throws<ArgumentNullException>(() => wb.SaveToPdf((string)null!)).ParamName);
        }
    }
}
