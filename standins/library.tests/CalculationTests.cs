using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Text.Json;
using Orlask.SheetVellum;
using Orlask.SheetVellum.Formats;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    public class CalculationTests : IDisposable
    {
        private readonly WeftAbstractCalculationEngine? _engine = VellumWorkbook.CalculateEngine;

        public void Dispose() => VellumWorkbook.CalculateEngine = _engine;

        /// <summary>Sheets: Data (a few scattered cells, the far corner among them), Empty,
        /// Full (A1:C3 = 1..9) and Order (sums whose result tells row-major from column-major).</summary>
        private static WorkbookData Book()
        {
            var book = new WorkbookData();
            var data = new Sheet("Data");
            data.SetCell(0, 0, 1.5);
            data.SetCell(0, 2, 2.0);
            data.SetCell(1, 1, true);
            data.SetCell(2, 0, "x");
            data.SetCell(3, 2, -3.0);
            data.SetCell(0, 3, "");
            data.SetCell(CellRef.MaxRows - 1, 0, 4.0);
            data.SetCell(CellRef.MaxRows - 1, CellRef.MaxColumns - 1, 10.0);
            var full = new Sheet("Full");
            for (int i = 0; i < 9; i++) full.SetCell(i / 3, i % 3, i + 1.0);
            var order = new Sheet("Order");
            order.SetCell(0, 0, 1e16);
            order.SetCell(0, 1, 1.0);
            order.SetCell(1, 0, -1e16);
            // A1:A3 = 1..3, B1 #REF!, B3 a text, C1:C3 #N/A, #REF!, #NAME?.
            var errors = new Sheet("Errors");
            for (int r = 0; r < 3; r++) errors.SetCell(r, 0, r + 1.0);
            errors.SetCell(0, 1, new CellError("#REF!"));
            errors.SetCell(2, 1, "x");
            errors.SetCell(0, 2, new CellError("#N/A"));
            errors.SetCell(1, 2, new CellError("#REF!"));
            errors.SetCell(2, 2, new CellError("#NAME?"));
            book.Sheets.AddRange(new[] { data, new Sheet("Empty"), full, order, errors });
            return book;
        }

        private static WeftCalculationData Data(WorkbookData book, string formula) =>
            WeftCalculationData.ForFormula(book, book.Sheets[0], 5, 5, formula);

        private static object? Calc(WorkbookData book, string formula)
        {
            WeftCalculationData data = Data(book, formula);
            new BasicCalculationEngine().Calculate(data);
            return data.CalculatedValue;
        }

        public static IEnumerable<object[]> Results => new[]
        {
            new object[] { "=SUM(A1:XFD1048576)", 14.5 },
            new object[] { "=SUM(A1:XFD1048576, A1:XFD1048576, XFD1048576:A1)", 43.5 },
            new object[] { "=SUM(B1:XFC1048575)", -1.0 },                 // leaves out column A, XFD and the last row
            new object[] { "=COUNT(A1:XFD1048576)", 5.0 },                // text, empty text and a boolean do not count
            new object[] { "=MAX(B1:B1048576, C1:C4)", 2.0 },
            new object[] { "=MIN(Data!A1:XFD1048576, Full!A2:C3)", -3.0 },
            new object[] { "=AVERAGE(A1048576:XFD1048576)", 7.0 },
            new object[] { "=MIN(Empty!A1:XFD1048576)", 0.0 },
            new object[] { "=MAX(Empty!A1:XFD1048576)", 0.0 },
            new object[] { "=SUM(Empty!A1:XFD1048576)", 0.0 },
            new object[] { "=COUNT(Empty!A1:XFD1048576)", 0.0 },
            new object[] { "=AVERAGE(Empty!A1:XFD1048576)", new CellError("#DIV/0!") },
            new object[] { "=AVERAGE(Full!B2:C3)", 7.0 },
            new object[] { "=SUM(Full!C3:A1)", 45.0 },
            new object[] { "=COUNT(Full!A1:C3, Full!B2:XFD1048576, 7, A1, B2, A3)", 15.0 },
            new object[] { "=SUM(Full!A1:B1, Data!C1:C4, Full!B3:C3, Full!C2)", 25.0 },
            new object[] { "=SUM(Order!A1:B2)", 0.0 },                     // 1e16 + 1 - 1e16, row by row
            new object[] { "=SUM(Order!A1:A2, Order!B1)", 1.0 },
            // The first error value met, arguments in order and a range row by row; COUNT skips them.
            new object[] { "=SUM(Errors!C1:C3)", new CellError("#N/A") },
            new object[] { "=MAX(Errors!A1:C3)", new CellError("#REF!") },
            new object[] { "=AVERAGE(Errors!C1, Errors!A1)", new CellError("#N/A") },
            new object[] { "=MIN(Errors!A1:A3, Errors!C3, Errors!B1:C1)", new CellError("#NAME?") },
            new object[] { "=SUM(Errors!A1:A3, Errors!C2:C3, Errors!C1)", new CellError("#REF!") },
            new object[] { "=MAX(Errors!A2:A3, Errors!A1:C1, Errors!A2:A3)", new CellError("#REF!") },
            new object[] { "=AVERAGE(Errors!A1:A3, Errors!B3)", 2.0 },
            new object[] { "=COUNT(Errors!A1:C3)", 3.0 },
            new object[] { "=COUNT(Errors!C1:C3, Errors!A1, Errors!B1, Errors!A1:C3)", 4.0 },
            // A range named again counts again, read once.
            new object[] { "=AVERAGE(Errors!A1:A3, Errors!A2, Errors!A1:A3)", 2.0 },
            new object[] { "=MIN(Errors!A2:A3, Errors!A1:A3, Errors!A2:A3)", 1.0 },
            new object[] { "=SUM(Errors!A1:A3, Full!A1:C3, Errors!A1:A3, Full!C3:A1)", 102.0 },
            // The longest formula and the most arguments spreadsheets take.
            new object[] { "=SUM(" + new string(' ', Formulas.MaxLength - 6) + "1)", 1.0 },
            new object[] { "=SUM(" + string.Join(",", Enumerable.Repeat("1", 255)) + ")", 255.0 },
        };

        [Theory]
        [MemberData(nameof(Results))]
        public void RangesOverSparseEmptyAndFullAreas(string formula, object expected)
        {
            Assert.Equal(expected, Calc(Book(), formula));
        }

        [Fact]
        public void AreasAnswerForEveryCellAndKeepTheirSnapshot()
        {
            WorkbookData book = Book();
            WeftCalculationData data = Data(book, "=SUM(A1:XFD1048576, Full!B2:C3, A1:C4)");
            var whole = (WeftReferredArea)data.GetParamValue(0)!;
            Assert.Equal((0, 0, CellRef.MaxRows - 1, CellRef.MaxColumns - 1, true),
                         (whole.StartRow, whole.StartColumn, whole.EndRow, whole.EndColumn, whole.IsArea));
            Assert.Equal(2.0, whole.GetValue(0, 2));
            Assert.Null(whole.GetValue(1, 0));
            Assert.Equal(10.0, whole.GetValue(CellRef.MaxRows - 1, CellRef.MaxColumns - 1));
            Assert.Throws<ArgumentOutOfRangeException>(() => whole.GetValue(CellRef.MaxRows, 0));
            Assert.Throws<NotSupportedException>(() => whole.GetValues());

            var full = (WeftReferredArea)data.GetParamValue(1)!;
            Assert.Equal(new[] { new object?[] { 5.0, 6.0 }, new object?[] { 8.0, 9.0 } }, (object?[][])full.GetValues()!);
            Assert.Throws<ArgumentOutOfRangeException>(() => full.GetValue(0, 2));

            // The areas of one sheet share a copy of its block, and still give only their own cells.
            var corner = (WeftReferredArea)data.GetParamValue(2)!;
            Assert.Equal(new[]
            {
                new object?[] { 1.5, null, 2.0 },
                new object?[] { null, true, null },
                new object?[] { "x", null, null },
                new object?[] { null, null, -3.0 },
            }, (object?[][])corner.GetValues()!);

            // Later edits do not reach an area read before them.
            book.Sheets[0].SetCell(0, 0, 100.0);
            book.Sheets[0].SetCell(1, 0, 7.0);
            Assert.Equal(1.5, whole.GetValue(0, 0));
            Assert.Null(corner.GetValue(1, 0));
        }

        /// <summary>Ranges on either side of a full column copy none of its cells: a copy of
        /// the block around them would take at least 1.6 MB.</summary>
        [Fact]
        public void CellsBetweenRangesAreNotCopied()
        {
            var book = new WorkbookData();
            var sheet = new Sheet("Column");
            for (int r = 0; r < 100_000; r++) sheet.SetCell(r, 2, 1.0);
            sheet.SetCell(0, 0, 2.0);
            sheet.SetCell(99_999, 3, 3.0);
            book.Sheets.Add(sheet);
            const string formula = "=SUM(A1:B100000, D1:D100000)";
            WeftCalculationData.ForFormula(book, sheet, 0, 5, formula);   // warms up the parser

            long before = GC.GetAllocatedBytesForCurrentThread();
            WeftCalculationData data = WeftCalculationData.ForFormula(book, sheet, 0, 5, formula);
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;

            new BasicCalculationEngine().Calculate(data);
            Assert.Equal(5.0, data.CalculatedValue);
            Assert.True(allocated < 64 << 10, $"the ranges allocated {allocated} bytes");
        }

        /// <summary>A short formula of whole-sheet ranges over a sheet of a few cells costs
        /// what those cells hold: a copy of every address of one 16-column range alone is
        /// 128 MiB, so the bound is far below what spelling ranges out would take.</summary>
        [Theory]
        [InlineData(2, "A1:P1048576")]
        [InlineData(150, "A1:XFD1048576")]
        public void WholeSheetRangesCostTheirCellsNotTheirSize(int ranges, string range)
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            var wb = new VellumWorkbook();
            wb.ImportExcelFile("calc-cost", new MemoryStream(Encoding.UTF8.GetBytes("item,cost\nrent,1200\nfood,300\n")), WeftLoadFormat.Csv);
            wb.UpdateCell("{\"cell\":\"D1\",\"value\":\"=SUM(B2:B3)\"}", null);   // warms up the parser and the engine
            string formula = "=SUM(" + string.Join(",", Enumerable.Repeat(range, ranges)) + ")";
            string p = JsonSerializer.Serialize(new { cell = "E1", value = formula });

            long before = GC.GetAllocatedBytesForCurrentThread();
            string ack = wb.UpdateCell(p, null);
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;

            Assert.Equal(ranges * 3000.0, JsonDocument.Parse(ack).RootElement.GetProperty("value").GetDouble());
            Assert.True(allocated < 1 << 20, $"{ranges} ranges allocated {allocated} bytes");
        }

        /// <summary>A range named 250 times is read once: each reading of a range allocates
        /// its enumerators, so reading it every time would take about 50 KB.</summary>
        [Fact]
        public void ARangeNamedAgainIsReadOnce()
        {
            WorkbookData book = Book();
            string formula = "=SUM(" + string.Join(",", Enumerable.Repeat("Full!A1:C3", 250)) + ")";
            var engine = new BasicCalculationEngine();
            engine.Calculate(Data(book, formula));   // warms up the engine
            WeftCalculationData data = Data(book, formula);

            long before = GC.GetAllocatedBytesForCurrentThread();
            engine.Calculate(data);
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;

            Assert.Equal(250 * 45.0, data.CalculatedValue);
            Assert.True(allocated < 8 << 10, $"250 ranges allocated {allocated} bytes");
        }

        private static string Nested(int levels) =>
            string.Concat(Enumerable.Repeat("SUM(", levels)) + "1" + new string(')', levels);

        private static string Args(int n) => string.Join(",", Enumerable.Repeat("1", n));

        /// <summary>Formulas at and past the limits spreadsheets document (8,192 characters
        /// after the "=", 255 arguments, 64 nested functions), with the part of the refusal
        /// that names the limit (null: accepted).</summary>
        public static IEnumerable<object?[]> Limits => new[]
        {
            new object?[] { "=" + new string('1', 8192), null },
            new object?[] { "=" + new string('1', 8193), "has 8193 characters; a formula has at most 8192" },
            new object?[] { "=SUM(" + Args(255) + ")", null },
            new object?[] { "=SUM(" + Args(256) + ")", "more than 255 arguments" },
            new object?[] { "=SUM(1,MAX (" + Args(256) + "),2)", "more than 255 arguments" },
            new object?[] { "=SUM(MAX(" + Args(255) + ")," + Args(254) + ")", null },
            new object?[] { "=" + Nested(64), null },
            new object?[] { "=" + Nested(65), "more than 64 levels" },
            new object?[] { "=SUM(" + Nested(63) + "," + Nested(63) + ")", null },
            // Parentheses that only group, and commas in texts, sheet names and array constants.
            new object?[] { "=SUM(" + new string('(', 100) + "1" + new string(')', 100) + ")", null },
            new object?[] { "=COUNT(\"" + new string(',', 300) + "(\")", null },
            new object?[] { "=SUM('a," + new string(',', 300) + "'!A1)", null },
            new object?[] { "=SUM({" + Args(300) + "})", null },
        };

        /// <summary>A formula past a limit is refused before the workbook changes, and the
        /// refusal quotes only the formula's start.</summary>
        [Theory]
        [MemberData(nameof(Limits))]
        public void FormulasPastTheLimitsAreRefusedAndChangeNothing(string formula, string? refusal)
        {
            VellumWorkbook.CalculateEngine = null;   // the limits hold whether an engine calculates or not
            var wb = new VellumWorkbook();
            wb.ImportExcelFile("limits", new MemoryStream(Encoding.UTF8.GetBytes("item,cost\nrent,1200\nfood,300\n")), WeftLoadFormat.Csv);
            wb.UpdateCell("{\"cell\":\"E1\",\"value\":\"=SUM(B2:B3)\"}", null);
            string before = wb.ExportToJson();
            string p = JsonSerializer.Serialize(new { cell = "E1", value = formula });
            if (refusal is null)
            {
                Assert.Equal(formula, JsonDocument.Parse(wb.UpdateCell(p, null)).RootElement.GetProperty("formula").GetString());
                return;
            }
            var e = Assert.Throws<NotSupportedException>(() => wb.UpdateCell(p, null));
            Assert.Contains(refusal, e.Message);
            Assert.Contains("'" + formula.Substring(0, 48) + "…'", e.Message);
            Assert.True(e.Message.Length < 160, e.Message);
            Assert.Equal(before, wb.ExportToJson());
        }

        private static readonly string Long = string.Concat(Enumerable.Repeat("Quarterly ", 800));
        private static readonly string Grouped = "=SUM(" + new string('(', 4000) + "1" + new string(')', 4000) + ")";

        /// <summary>Every refusal quotes a formula or a name a caller gave by its start alone,
        /// whatever its length: (what is refused, the text it quotes).</summary>
        public static readonly TheoryData<Action<VellumWorkbook>, string> Quoting = new TheoryData<Action<VellumWorkbook>, string>
        {
            // 4,000 parentheses that only group, within the limits, that are no reference.
            { wb => Edit(wb, new { cell = "E1", value = Grouped }), Grouped.Substring(5) },
            { wb => Edit(wb, new { cell = "E1", value = "=SUM('" + Long + "'!A1)" }), Long },
            { wb => Edit(wb, new { cell = Long, value = 1 }), Long },
            { wb => Edit(wb, new { sheet = Long, cell = "A1", value = 1 }), Long },
            { wb => wb.UpdateCell("{\"sheet\":" + new string('9', 8000) + ",\"cell\":\"A1\",\"value\":1}", null), new string('9', 8000) },
            { wb => wb.UpdateCell("{\"cell\":\"A1\",\"value\":1}", Long), Long },
            { wb => wb.LazyLoadingJsonStr(null, Long), Long },
            { wb => wb.InsertImage(null, JsonSerializer.Serialize(new { sheet = Long }), new MemoryStream(new byte[] { 1 }), null), Long },
            { wb => wb.InsertImage(null, null, null, "file:" + Long), "file:" + Long },
            { wb => wb.CopyImageOrShape(null, Long), Long },
            { wb => wb.SaveToExcelFile("book." + Long), "." + Long.ToLowerInvariant() },
            { wb => new VellumWorkbook().ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = "S", cells = new Dictionary<string, int> { [Long] = 1 } } } })), Long },
            { wb => new VellumWorkbook().ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = Long, rows = 1 } } })), Long },
        };

        private static void Edit(VellumWorkbook wb, object edit) => wb.UpdateCell(JsonSerializer.Serialize(edit), null);

        [Theory]
        [MemberData(nameof(Quoting))]
        public void RefusalsQuoteTheStartOfWhatTheyRefuse(Action<VellumWorkbook> refused, string quoted)
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            var wb = new VellumWorkbook();
            wb.ImportExcelFile("quoting", new MemoryStream(Encoding.UTF8.GetBytes("item,cost\nrent,1200\n")), WeftLoadFormat.Csv);
            string before = wb.ExportToJson();
            Exception e = Assert.ThrowsAny<Exception>(() => refused(wb));
            Assert.Contains(quoted.Substring(0, 48) + "…", e.Message);
            Assert.True(e.Message.Length < 200, e.Message);
            Assert.Equal(before, wb.ExportToJson());
        }

        /// <summary>Formulas read from files are kept as they are, past the limits too: their
        /// text and their cached value, never calculated.</summary>
        [Fact]
        public void FormulasPastTheLimitsReadFromFilesAreKept()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            var formulas = new Dictionary<string, string> { ["A1"] = "=SUM(" + Args(1000) + ")", ["B1"] = "=" + Nested(100), ["C1"] = "=" + new string('1', 20000) };
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = "S", rows = new[] { new object[] { 7, 8, 9 } }, formulas } } }));
            var saved = new MemoryStream();
            wb.SaveToXlsx(saved);
            var back = new VellumWorkbook();
            back.ImportExcelFile("kept", new MemoryStream(saved.ToArray()), WeftLoadFormat.Xlsx);
            JsonElement sheet = JsonDocument.Parse(back.ExportToJson()).RootElement.GetProperty("sheets")[0];
            Assert.Equal("[[7,8,9]]", sheet.GetProperty("rows").GetRawText());
            Assert.Equal(formulas, sheet.GetProperty("formulas").Deserialize<Dictionary<string, string>>());
        }

        /// <summary>A refusal costs what the request holds: a formula of 10 MB costs about what
        /// its JSON and its text take, far below reading it (about 0.8 GB).</summary>
        [Fact]
        public void RefusingALongFormulaCostsItsTextOnly()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            var wb = new VellumWorkbook();
            wb.ImportExcelFile("long", new MemoryStream(Encoding.UTF8.GetBytes("item,cost\nrent,1200\n")), WeftLoadFormat.Csv);
            string formula = "=SUM(" + string.Join(",", Enumerable.Repeat("1", 5 << 20)) + ")";
            string p = JsonSerializer.Serialize(new { cell = "E1", value = formula });
            Assert.Throws<NotSupportedException>(() => wb.UpdateCell(p, null));   // warms up

            long before = GC.GetAllocatedBytesForCurrentThread();
            var e = Assert.Throws<NotSupportedException>(() => wb.UpdateCell(p, null));
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
            Assert.True(allocated < 6L * formula.Length, $"refusing {formula.Length} characters allocated {allocated} bytes");
            Assert.True(e.Message.Length < 160, e.Message);

            WorkbookData book = Book();
            before = GC.GetAllocatedBytesForCurrentThread();
            Assert.Throws<NotSupportedException>(() => Data(book, formula));
            allocated = GC.GetAllocatedBytesForCurrentThread() - before;
            Assert.True(allocated < 64 << 10, $"refusing {formula.Length} characters allocated {allocated} bytes");

            // A formula the engine does not know is quoted by its start too.
            string unknown = "=NOPE(" + new string('1', 8000) + ")";
            e = Assert.Throws<NotSupportedException>(() => Calc(book, unknown));
            Assert.StartsWith("The formula '" + unknown.Substring(0, 48) + "…' is not supported", e.Message);
        }
    }
}
