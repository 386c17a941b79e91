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
            // Names and texts holding the separator: 'a,b'!A1 = 5, 'it''s'!A1 = 6.
            var comma = new Sheet("a,b");
            comma.SetCell(0, 0, 5.0);
            var quote = new Sheet("it's");
            quote.SetCell(0, 0, 6.0);
            book.Sheets.AddRange(new[] { data, new Sheet("Empty"), full, order, errors, comma, quote });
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
            // Separators inside texts and quoted sheet names split no argument.
            new object[] { "=COUNT(\"a,b\")", 0.0 },
            new object[] { "=COUNT(\"a,b\", 1, \"x,,\"\"y\")", 1.0 },
            new object[] { "=SUM('a,b'!A1)", 5.0 },
            new object[] { "=SUM('a,b'!A1:B2, 'it''s'!A1, 1)", 12.0 },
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
        /// 128 MiB, so the bound is far below what spelling ranges out would take. The ranges
        /// leave out row 1, which holds the formulas: a formula reading itself is circular.</summary>
        [Theory]
        [InlineData(2, "A2:P1048576")]
        [InlineData(150, "A2:XFD1048576")]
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

            Assert.Equal(ranges * 1500.0, JsonDocument.Parse(ack).RootElement.GetProperty("value").GetDouble());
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
    
        // ---- formulas reading an edit -------------------------------------------------------

        /// <summary>Sheet S: A1 1, A2 2, A3 =SUM(A1:A2), A4 =SUM(A3, A1) (a chain), C1 =SUM(A1),
        /// C2 =SUM(A1, 1), C3 =SUM(C1, C2) (a diamond); sheet T reads S by cell, column, row and
        /// quoted name. Cached values as calculated, plus <paramref name="more"/> formulas (or,
        /// formula null, values) on S, or on T for a cell "T!…", with their cached values.</summary>
        private static VellumWorkbook Chains(params (string Cell, string? Formula, object Value)[] more)
        {
            var s = new Dictionary<string, object> { ["A1"] = 1, ["A2"] = 2, ["A3"] = 3, ["A4"] = 4, ["C1"] = 1, ["C2"] = 2, ["C3"] = 3 };
            var f = new Dictionary<string, string> { ["A3"] = "=SUM(A1:A2)", ["A4"] = "=SUM(A3, A1)", ["C1"] = "=SUM(A1)", ["C2"] = "=SUM(A1, 1)", ["C3"] = "=SUM(C1, C2)" };
            var t = new Dictionary<string, object> { ["A1"] = 4, ["B1"] = 10, ["B2"] = 2 };
            var g = new Dictionary<string, string> { ["A1"] = "=SUM(S!A3, 'S'!A1)", ["B1"] = "=SUM(S!A:A)", ["B2"] = "=SUM(S!1:1)" };
            foreach (var (cell, formula, value) in more)
            {
                bool onT = cell.StartsWith("T!");
                (onT ? t : s)[cell.Substring(onT ? 2 : 0)] = value;
                if (formula != null) (onT ? g : f)[cell.Substring(onT ? 2 : 0)] = formula;
            }
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = "S", cells = s, formulas = f }, new { name = "T", cells = t, formulas = g } } }));
            return wb;
        }

        /// <summary><see cref="Chains"/> with formulas reading S!B5 (2), S!B6 (3) and T!B5 (7)
        /// through defined names, read from an xlsx as names come: the workbook's Sales
        /// (S!B5:B6) and Rate (S!B6), T's own Rate (S!B5), Alias naming Sales, There (T!B5),
        /// Totals (S!E5, a formula) and Loop naming itself; plus <paramref name="more"/>.</summary>
        private static VellumWorkbook NamedChains(params (string Cell, string? Formula, object Value)[] more)
        {
            var named = new (string, string?, object)[]
            {
                ("B5", null, 2), ("B6", null, 3), ("T!B5", null, 7),
                ("E5", "=SUM(Sales)", 5), ("E6", "=SUM(Rate)", 3), ("E7", "=SUM(Alias, 1)", 6), ("E8", "=SUM(There)", 7),
                ("E9", "=MAX(T!Rate)", 2), ("T!D5", "=SUM(Rate, 1)", 3), ("T!D6", "=SUM(Totals, S!E7)", 11),
            };
            string names = "<definedName name=\"Sales\">S!$B$5:$B$6</definedName><definedName name=\"Rate\">S!$B$6</definedName>" +
                           "<definedName name=\"Rate\" localSheetId=\"1\">S!$B$5</definedName><definedName name=\"Alias\">Sales</definedName>" +
                           "<definedName name=\"There\">T!$B$5</definedName><definedName name=\"Totals\">S!$E$5</definedName>" +
                           "<definedName name=\"Loop\">Loop</definedName>";
            return WithNames(Chains(named.Concat(more).ToArray()), names);
        }

        /// <summary>The workbook saved and read back from its xlsx with the definedName
        /// elements <paramref name="names"/>, as names come; its sheets after the first not yet read.</summary>
        private static VellumWorkbook WithNames(VellumWorkbook wb, string names)
        {
            byte[] xlsx = Xlsx(wb);
            if (names.Length > 0) names = "<definedNames>" + names + "</definedNames>";
            return Package.Load(CellFidelityTests.WithParts(xlsx, ("xl/workbook.xml", WorkbookXml(xlsx).Replace("</sheets>", "</sheets>" + names))));
        }

        /// <summary>A workbook of sheets given as (name, cells, formulas), each cell's value as given.</summary>
        private static VellumWorkbook Sheets(params (string Name, Dictionary<string, object> Cells, Dictionary<string, string> Formulas)[] sheets)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = sheets.Select(s => new { name = s.Name, cells = s.Cells, formulas = s.Formulas }) }));
            return wb;
        }

        /// <summary>What formulas read, as the index of readers files it: cells, ranges,
        /// columns, rows, on the formula's sheet (no name) or a named one.</summary>
        [Theory]
        [InlineData("=SUM(A1:B2, 'it''s'!C3, S!A:A, 2:3, $D$4:C5)", "A1:B2 it's!C3 S!A1:A1048576 A2:XFD3 C4:D5")]
        [InlineData("=A1+$B$2*Sheet2!C3-'a,b'!XFD1048576", "A1 B2 Sheet2!C3 a,b!XFD1048576")]
        [InlineData("=COUNT(\"A1\", [1]Ext!B2, '[2]Ext 2'!B3, Table1[Col], LOG10(4), XFE1, A0, 1.5E3)", "")]
        [InlineData("=SUM([1]Ext!B2, B3)", "B3")]
        public void WhatAFormulaReads(string formula, string expected)
        {
            Assert.Equal(expected, string.Join(" ", Formulas.References(formula).Select(r =>
                (r.Sheet is null ? "" : r.Sheet + "!") + CellRef.ToA1(r.Row1, r.Col1) +
                (r.Row1 == r.Row2 && r.Col1 == r.Col2 ? "" : ":" + CellRef.ToA1(r.Row2, r.Col2)))));
        }

        /// <summary>What a formula names that may be a defined name: bare names and names a
        /// sheet qualifies; not functions called, references, TRUE/FALSE, numbers, texts,
        /// quoted sheet names or another workbook's names.</summary>
        [Theory]
        [InlineData("=SUM(Sales, 'it''s'!Rate, T!_x.y, \\Back) + LOG10 (A1) * XFE1", "Sales it's!Rate T!_x.y \\Back XFE1")]
        [InlineData("=IF(TRUE, \"Name\", 'Name 2'!A1) + 1.5E3 + false + [1]Book!Far + 'x'", "")]
        public void WhatAFormulaNames(string formula, string expected)
        {
            var names = new List<(string? Sheet, string Name)>();
            Formulas.References(formula, names);
            Assert.Equal(expected, string.Join(" ", names.Select(n => (n.Sheet is null ? "" : n.Sheet + "!") + n.Name)));
        }

        private static JsonElement Edit(VellumWorkbook wb, string sheet, string cell, object value) =>
            JsonDocument.Parse(wb.UpdateCell(JsonSerializer.Serialize(new { sheet, cell, value }), null)).RootElement;

        private static string Listed(JsonElement ack, string key) =>
            string.Join(" ", ack.GetProperty(key).EnumerateArray().Select(c =>
                c.GetProperty("sheet").GetString() + "!" + c.GetProperty("cell").GetString() +
                (c.TryGetProperty("value", out JsonElement v) ? "=" + v.GetRawText() : "")));

        private static string Sorted(string listed) => string.Join(" ", listed.Split(' ').OrderBy(c => c, StringComparer.Ordinal));

        /// <summary>Checks that each cell listed comes after the listed cells its formula reads.</summary>
        private static void InOrder(VellumWorkbook wb, string listed)
        {
            var cells = listed.Split(' ', StringSplitOptions.RemoveEmptyEntries).Select(c => c.Split('=')[0].Split('!')).ToList();
            for (int i = 0; i < cells.Count; i++)
            {
                Sheet sheet = wb.Sheets.First(s => s.Name == cells[i][0]);
                foreach (var r in Formulas.References(sheet.Formulas[CellRef.Parse(cells[i][1])]))
                    for (int j = i + 1; j < cells.Count; j++)
                    {
                        var (row, col) = CellRef.Parse(cells[j][1]);
                        bool reads = (r.Sheet ?? sheet.Name) == cells[j][0] && row >= r.Row1 && row <= r.Row2 && col >= r.Col1 && col <= r.Col2;
                        Assert.False(reads, $"{cells[i][0]}!{cells[i][1]} is calculated before {cells[j][0]}!{cells[j][1]}, which it reads");
                    }
            }
        }

        private static byte[] Xlsx(VellumWorkbook wb)
        {
            var saved = new MemoryStream();
            wb.SaveToXlsx(saved);
            return saved.ToArray();
        }

        private static string WorkbookXml(byte[] xlsx)
        {
            using var zip = new System.IO.Compression.ZipArchive(new MemoryStream(xlsx));
            using var r = new StreamReader(zip.GetEntry("xl/workbook.xml")!.Open());
            return r.ReadToEnd();
        }

        /// <summary>An edit, the cells whose value it changes (formulas on its sheet and the
        /// other, through chains, a diamond, whole columns and rows), and how many formulas the
        /// engine calculates: each formula reached once, the others not at all.</summary>
        public static IEnumerable<object[]> Edits => new[]
        {
            new object[] { "S", "A1", 10, "S!A3=12 S!A4=22 S!C1=10 S!C2=11 S!C3=21 T!A1=22 T!B1=46 T!B2=20", 8 },
            new object[] { "S", "A2", 5, "S!A3=6 S!A4=7 T!A1=7 T!B1=19", 4 },
            new object[] { "S", "A2", "=SUM(A1, 4)", "S!A3=6 S!A4=7 T!A1=7 T!B1=19", 5 },
            new object[] { "S", "C2", 7, "S!C3=8", 1 },
            new object[] { "S", "B1", 3, "T!B2=5", 1 },
            new object[] { "S", "A4", "=SUM(A1)", "T!B1=7", 2 },
            new object[] { "T", "A2", 1, "", 0 },
            new object[] { "T", "A1", "x", "", 0 },
            // Through names: the workbook's, T's own (by T's formulas and as T!Rate), one naming
            // a name, one over another sheet, one over a formula that changes.
            new object[] { "S", "B5", 10, "S!E5=13 S!E7=14 S!E9=10 T!D5=11 T!D6=27", 5 },
            new object[] { "S", "B6", 1, "S!E5=3 S!E6=1 S!E7=4 T!D6=7", 4 },
            new object[] { "T", "B5", 1, "S!E8=1", 1 },
        };

        [Theory]
        [MemberData(nameof(Edits))]
        public void FormulasReadingAnEditAreCalculatedAgainInOrder(string sheet, string cell, object value, string changed, int calculations)
        {
            VellumWorkbook wb = NamedChains();
            var engine = new BasicCalculationEngine();
            VellumWorkbook.CalculateEngine = engine;
            JsonElement ack = Edit(wb, sheet, cell, value);

            Assert.Equal(Sorted(changed), Sorted(Listed(ack, "changed")));
            InOrder(wb, Listed(ack, "changed"));
            Assert.Equal(calculations, engine.Calculations);
            Assert.Equal("", Listed(ack, "notCalculated") + Listed(ack, "circular"));
            Assert.Equal((true, cell), (ack.GetProperty("ok").GetBoolean(), ack.GetProperty("cell").GetString()));

            // The JSON, the html and a saved file read back show the new values.
            JsonElement sheets = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets");
            foreach (string item in changed.Split(' ', StringSplitOptions.RemoveEmptyEntries))
            {
                string[] parts = item.Split('!', '=');
                var (row, col) = CellRef.Parse(parts[1]);
                JsonElement s = sheets[parts[0] == "S" ? 0 : 1];
                Assert.Equal(double.Parse(parts[2]), s.GetProperty("rows")[row][col].GetDouble());
            }
            var back = new VellumWorkbook();
            byte[] xlsx = Xlsx(wb);
            back.ImportExcelFile("back", new MemoryStream(xlsx), WeftLoadFormat.Xlsx);
            Assert.Equal(sheets.GetRawText(), JsonDocument.Parse(back.ExportToJson()).RootElement.GetProperty("sheets").GetRawText());
            Assert.DoesNotContain("calcPr", WorkbookXml(xlsx));
            if (changed.Length > 0)
            {
                var html = new MemoryStream();
                wb.SaveToHtml(html);
                Assert.Contains(">" + changed.Split(' ')[0].Split('=')[1] + "</td>", Encoding.UTF8.GetString(html.ToArray()));
            }
        }


        /// <summary>Sheets S (values), Values (values), Local (formulas reading their own sheet,
        /// one naming S inside a text), Other (reading Values), Reader (reading S) and Named
        /// (reading S through a name), read back from an xlsx (each sheet but the first waits
        /// for its first use) or, <paramref name="packed"/>, all loaded and then packed as the
        /// store packs a dropped workbook.</summary>
        private static VellumWorkbook Reaching(bool packed)
        {
            VellumWorkbook wb = WithNames(Sheets(
                ("S", new Dictionary<string, object> { ["A1"] = 1, ["A2"] = 2 }, new Dictionary<string, string>()),
                ("Values", new Dictionary<string, object> { ["A1"] = 3, ["A2"] = 4 }, new Dictionary<string, string>()),
                ("Local", new Dictionary<string, object> { ["A1"] = 5, ["B1"] = 1 }, new Dictionary<string, string> { ["B1"] = "=COUNT(\"S!A1\", A1)" }),
                ("Other", new Dictionary<string, object> { ["B1"] = 3 }, new Dictionary<string, string> { ["B1"] = "=SUM(Values!A1)" }),
                ("Reader", new Dictionary<string, object> { ["B1"] = 3 }, new Dictionary<string, string> { ["B1"] = "=SUM(S!A1:A2)" }),
                ("Named", new Dictionary<string, object> { ["B1"] = 2 }, new Dictionary<string, string> { ["B1"] = "=SUM(Second)" })),
                "<definedName name=\"Second\">S!$A$2</definedName>");
            if (packed)
                foreach (Sheet sheet in wb.Sheets)
                {
                    _ = sheet.Cells;
                    Assert.NotNull(PackedSheet.Pack(sheet));
                }
            return wb;
        }

        /// <summary>An edit, the sheets it loads (or unpacks) besides its own, and what it changes.</summary>
        public static IEnumerable<object[]> Reaches => new[]
        {
            new object[] { false, "S", "A1", "Named Reader", "Reader!B1=12" },
            new object[] { false, "S", "A2", "Named Reader", "Named!B1=10 Reader!B1=11" },
            new object[] { false, "Values", "A1", "Other", "Other!B1=10" },
            new object[] { false, "Local", "A1", "", "" },
            new object[] { false, "Reader", "A1", "", "" },
            new object[] { true, "S", "A2", "Named Reader", "Named!B1=10 Reader!B1=11" },
            new object[] { true, "Values", "A2", "Other", "" },
            new object[] { true, "Other", "B2", "", "" },
        };

        /// <summary>An edit loads or unpacks only the sheets whose formulas can read it: a
        /// sheet holding none, or none naming the edited sheet (by reference or through a
        /// name), is left as it is; what it changes is what it changed when every sheet was read.</summary>
        [Theory]
        [MemberData(nameof(Reaches))]
        public void AnEditReadsOnlyTheSheetsThatCanReadIt(bool packed, string sheet, string cell, string loaded, string changed)
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Reaching(packed);
            Assert.Equal(packed ? "" : "S", string.Join(" ", wb.Sheets.Where(s => s.IsLoaded).Select(s => s.Name)));
            JsonElement ack = Edit(wb, sheet, cell, 10);
            Assert.Equal(Sorted(changed), Sorted(Listed(ack, "changed")));
            Assert.Equal(Sorted(string.Join(" ", loaded.Split(' ', StringSplitOptions.RemoveEmptyEntries).Append(sheet).Append(packed ? sheet : "S").Distinct())),
                         Sorted(string.Join(" ", wb.Sheets.Where(s => s.IsLoaded).Select(s => s.Name))));
            // The workbook is what the same edit makes of it with every sheet read first.
            VellumWorkbook all = Reaching(packed);
            foreach (Sheet s in all.Sheets) _ = s.Cells;
            Assert.Equal(Listed(ack, "changed"), Listed(Edit(all, sheet, cell, 10), "changed"));
            Assert.Equal(JsonDocument.Parse(all.ExportToJson()).RootElement.GetProperty("sheets").GetRawText(),
                         JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets").GetRawText());
        }

        /// <summary>The search of a worksheet part not yet read for formulas finds an f element,
        /// prefixed or not, with a text or none, wherever the reads split the part, and finds
        /// nothing in a part of values (other elements starting with f included).</summary>
        [Theory]
        [InlineData("<c r=\"A1\"><f>SUM(B1)</f><v>1</v></c>", true)]
        [InlineData("<x:c r=\"A1\"><x:f>SUM(B1)</x:f></x:c>", true)]
        [InlineData("<c r=\"A2\"><f t=\"shared\" si=\"0\"/></c>", true)]
        [InlineData("<c r=\"A3\"><f\r\n>1</f></c>", true)]
        [InlineData("<c r=\"A1\" t=\"s\"><v>1</v></c><font/><fx/><x:fill/>", false)]
        public void APartIsSearchedForFormulasWhereverItsReadsEnd(string cells, bool found)
        {
            byte[] part = Encoding.UTF8.GetBytes("<worksheet><sheetFormatPr defaultRowHeight=\"15\"/><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>");
            foreach (int chunk in new[] { 1, 2, 3, 7, 1 << 20 })
                Assert.True(found == Formats.Xlsx.HasFormulaElement(new Trickle(part, chunk)), $"reads of {chunk} bytes");
            // In UTF-16 the part is read as XML.
            Assert.True(Formats.Xlsx.HasFormulaElement(new MemoryStream(Encoding.Unicode.GetPreamble().Concat(Encoding.Unicode.GetBytes(Encoding.UTF8.GetString(part))).ToArray())));
        }

        /// <summary>A stream answering at most <c>chunk</c> bytes a read.</summary>
        private sealed class Trickle : MemoryStream
        {
            private readonly int _chunk;

            public Trickle(byte[] data, int chunk) : base(data) => _chunk = chunk;

            public override int Read(byte[] buffer, int offset, int count) => base.Read(buffer, offset, Math.Min(count, _chunk));
        }

        /// <summary>A formula the engine cannot calculate keeps its value and is named; so are
        /// the formulas reading it, whose values would come from it; a saved file asks applications
        /// to calculate on opening, as soon as it holds such a value and not before.</summary>
        [Fact]
        public void FormulasTheEngineCannotCalculateKeepTheirValueAndAreNamed()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Chains(("E1", "=NOPE(A1)", 7), ("E2", "=SUM(E1, A2)", 9), ("E3", "=A1+1", 2));
            Assert.DoesNotContain("calcPr", WorkbookXml(Xlsx(wb)));
            JsonElement ack = Edit(wb, "S", "A2", 5);
            Assert.Equal("S!A3=6 S!A4=7 S!E2=12 T!A1=7 T!B1=19", Sorted(Listed(ack, "changed")));
            Assert.Equal("", Listed(ack, "notCalculated"));
            Assert.DoesNotContain("calcPr", WorkbookXml(Xlsx(wb)));

            ack = Edit(wb, "S", "A1", 2);
            // E2 reads E1's kept 7 (and A2's 5), T!B2 row 1: both are named, keeping their values.
            Assert.Equal("S!E1 S!E2 S!E3 T!B2", Sorted(Listed(ack, "notCalculated")));
            Assert.DoesNotContain("S!E2", Listed(ack, "changed"));
            JsonElement rows = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets")[0].GetProperty("rows");
            Assert.Equal((7.0, 12.0, 2.0), (rows[0][4].GetDouble(), rows[1][4].GetDouble(), rows[2][4].GetDouble()));
            Assert.Contains("<calcPr fullCalcOnLoad=\"1\" />", WorkbookXml(Xlsx(wb)));

            // With no engine, no formula is calculated: each is named, and keeps its value.
            VellumWorkbook.CalculateEngine = null;
            wb = Chains();
            ack = Edit(wb, "S", "C2", 1);
            Assert.Equal(("", "S!C3"), (Listed(ack, "changed"), Listed(ack, "notCalculated")));
            Assert.Contains("fullCalcOnLoad", WorkbookXml(Xlsx(wb)));
        }

        /// <summary>Through names too: a formula the engine cannot calculate keeps its value, is
        /// named, and a saved file asks applications to calculate; a formula naming a name
        /// that names itself is named once the lookup ends; one naming no defined name reads
        /// nothing through it and keeps its value.</summary>
        [Fact]
        public void FormulasThroughNamesTheEngineCannotCalculateKeepTheirValue()
        {
            VellumWorkbook wb = NamedChains(("E10", "=Sales*2", 10), ("E11", "=SUM(Loop, Alias)", 5), ("E12", "=SUM(Nope)", 4));
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            JsonElement ack = Edit(wb, "S", "B6", 1);
            Assert.Equal("S!E10 S!E11", Sorted(Listed(ack, "notCalculated")));
            Assert.Equal("S!E5=3 S!E6=1 S!E7=4 T!D6=7", Sorted(Listed(ack, "changed")));
            JsonElement rows = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets")[0].GetProperty("rows");
            Assert.Equal((10.0, 5.0, 4.0), (rows[9][4].GetDouble(), rows[10][4].GetDouble(), rows[11][4].GetDouble()));
            Assert.Contains("<calcPr fullCalcOnLoad=\"1\" />", WorkbookXml(Xlsx(wb)));

            // What reads through a name follows the formulas as they change.
            Edit(wb, "S", "E5", "=SUM(B1)");
            Edit(wb, "S", "E10", 1);
            ack = Edit(wb, "S", "B6", 18);
            Assert.Equal(("S!E6=18 S!E7=21 T!D6=21", "S!E11"), (Sorted(Listed(ack, "changed")), Listed(ack, "notCalculated")));
        }

        private static string NameChain(int depth) =>
            "<definedName name=\"nm_0\">S!$A$1</definedName>" +
            string.Concat(Enumerable.Range(1, depth).Select(i => $"<definedName name=\"nm_{i}\">nm_{i - 1}</definedName>"));

        /// <summary>Formulas whose value an edit leaves old: one the engine cannot calculate and
        /// those reading it; a name deeper than the engine follows; references made as the
        /// formula runs (INDIRECT, OFFSET; in a name too), which may read any cell; and a name without "$",
        /// read relative to the formula's cell as applications read it. Each case: the cells of
        /// S (or "T!…") as (cell, formula or null, value), the names, the edit of S, what it
        /// changes and what it names as not calculated.</summary>
        public static IEnumerable<object[]> OldValues => new[]
        {
            new object[] { new[] { ("A1", null, 1), ("B1", "=A1*2", 2), ("C1", "=SUM(B1)", 2), ("D1", "=SUM(A1)", 1) }, "",
                           "A1", 10, "S!D1=10", "S!B1 S!C1" },
            new object[] { new[] { ("A1", null, 1), ("C1", "=SUM(nm_16)", 1), ("D1", "=SUM(nm_15)", 1) }, NameChain(16),
                           "A1", 5, "S!D1=5", "S!C1" },
            new object[] { new[] { ("A1", null, 1), ("C1", "=SUM(INDIRECT(\"A1\"))", 1), ("D1", "=SUM(C1, 1)", 2), ("T!A1", "=SUM(OFFSET(S!A1, 0, 0))", 1) }, "",
                           "A1", 5, "", "S!C1 S!D1 T!A1" },
            new object[] { new[] { ("A1", null, 1), ("C1", "=SUM(INDIRECT(\"A1\"))", 1), ("D1", "=SUM(A2)", 0) }, "",
                           "A2", 3, "S!D1=3", "S!C1" },
            new object[] { new[] { ("A1", null, 1), ("C1", "=SUM(Ind)", 1), ("D1", "=SUM(Ind, 1)", 2), ("E1", "=SUM(A1)", 1) },
                           "<definedName name=\"Ind\">INDIRECT(\"S!A1\")</definedName>", "A1", 5, "S!E1=5", "S!C1 S!D1" },
            new object[] { new[] { ("B1", null, 1), ("D1", null, 4), ("C1", "=SUM(Rel)", 4), ("C2", "=SUM(Fixed)", 1) },
                           "<definedName name=\"Rel\">S!B1</definedName><definedName name=\"Fixed\">S!$B$1</definedName>",
                           "D1", 5, "S!C1=5", "" },
            new object[] { new[] { ("B1", null, 1), ("D1", null, 4), ("C1", "=SUM(Rel)", 4), ("C2", "=SUM(Fixed)", 1) },
                           "<definedName name=\"Rel\">S!B1</definedName><definedName name=\"Fixed\">S!$B$1</definedName>",
                           "B1", 7, "S!C2=7", "" },
        };

        /// <summary>Every formula an edit may have left with an old value is named in
        /// notCalculated, keeps its value, and the saved file asks applications to calculate
        /// on opening; the others are calculated as applications calculate them.</summary>
        [Theory]
        [MemberData(nameof(OldValues))]
        public void FormulasLeftWithOldValuesAreNamed((string Cell, string? Formula, int Value)[] cells, string names, string cell, object value,
                                                     string changed, string notCalculated)
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            var s = new Dictionary<string, object>();
            var f = new Dictionary<string, string>();
            var t = new Dictionary<string, object>();
            var g = new Dictionary<string, string>();
            foreach (var (at, formula, held) in cells)
            {
                bool onT = at.StartsWith("T!");
                (onT ? t : s)[at.Substring(onT ? 2 : 0)] = held;
                if (formula != null) (onT ? g : f)[at.Substring(onT ? 2 : 0)] = formula;
            }
            VellumWorkbook wb = WithNames(Sheets(("S", s, f), ("T", t, g)), names);
            JsonElement before = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets");
            JsonElement ack = Edit(wb, "S", cell, value);
            Assert.Equal((Sorted(changed), Sorted(notCalculated)), (Sorted(Listed(ack, "changed")), Sorted(Listed(ack, "notCalculated"))));
            JsonElement after = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets");
            foreach (string kept in notCalculated.Split(' ', StringSplitOptions.RemoveEmptyEntries))
            {
                var (row, col) = CellRef.Parse(kept.Split('!')[1]);
                int i = kept.StartsWith("T!") ? 1 : 0;
                Assert.Equal(before[i].GetProperty("rows")[row][col].GetRawText(), after[i].GetProperty("rows")[row][col].GetRawText());
            }
            Assert.Equal(notCalculated.Length > 0, WorkbookXml(Xlsx(wb)).Contains("fullCalcOnLoad=\"1\""));
        }

        /// <summary>An edit or a merge whose calculation fails part-way (here, as if memory ran
        /// out after two formulas) raises and leaves the workbook as it was: values, formulas,
        /// sheets, and no request for calculation on opening.</summary>
        [Theory]
        [InlineData("update")]
        [InlineData("merge")]
        public void ACalculationFailingPartWayChangesNothing(string how)
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Chains(("E1", "=NOPE(A1)", 7), ("E2", "=SUM(E1)", 7));
            string before = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets").GetRawText();
            Recalculation.FailAfter = 2;
            try
            {
                if (how == "update") Assert.Throws<OutOfMemoryException>(() => Edit(wb, "S", "A1", 10));
                else
                    Assert.Throws<OutOfMemoryException>(() => wb.MergeExcelFileFromJson(null, JsonSerializer.Serialize(new
                    {
                        sheets = new object[]
                        {
                            new { name = "S", cells = new Dictionary<string, object> { ["A1"] = 10, ["A2"] = 5, ["B7"] = 1 },
                                  formulas = new Dictionary<string, string> { ["A4"] = "=SUM(A3)", ["B7"] = "=SUM(A2)" }, formats = new Dictionary<string, string> { ["A1"] = "0.00" } },
                            new { name = "New", cells = new Dictionary<string, object> { ["A1"] = 1 }, formulas = new Dictionary<string, string>() },
                        },
                    })));
            }
            finally
            {
                Recalculation.FailAfter = null;
            }
            Assert.Equal(before, JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets").GetRawText());
            Assert.DoesNotContain("calcPr", WorkbookXml(Xlsx(wb)));
            // And the next edit calculates as ever.
            Assert.Contains("S!A3=12", Listed(Edit(wb, "S", "A1", 10), "changed"));
        }

        /// <summary>Circular references end: their formulas get 0, as applications show them
        /// with iterative calculation off, and are named; formulas reading them are calculated.</summary>
        [Fact]
        public void CircularReferencesEndWithZeroAndAreNamed()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Chains(("F1", "=SUM(F2, A1)", 5), ("F2", "=SUM(F1)", 5), ("F3", "=SUM(F1, 1)", 6));
            JsonElement ack = Edit(wb, "S", "A1", 10);
            Assert.Equal("S!F1 S!F2", Sorted(Listed(ack, "circular")));
            Assert.Contains("S!F1=0", Listed(ack, "changed"));
            Assert.Contains("S!F3=1", Listed(ack, "changed"));
            Assert.Contains("S!A3=12", Listed(ack, "changed"));

            // A formula reading itself, through another sheet too.
            ack = Edit(wb, "S", "D1", "=SUM(A1:D1)");
            Assert.Equal((0.0, "S!D1", ""), (ack.GetProperty("value").GetDouble(), Listed(ack, "circular"), Listed(ack, "changed")));
            ack = Edit(wb, "S", "D2", "=SUM(T!C1)");
            Assert.Equal("", Listed(ack, "circular"));
            ack = Edit(wb, "T", "C1", "=SUM(S!D2, 1)");
            Assert.Equal("S!D2 T!C1", Sorted(Listed(ack, "circular")));
            Assert.Equal(0.0, ack.GetProperty("value").GetDouble());
        }

        /// <summary>A chain of 100,000 formulas, each reading the one before, is calculated in
        /// order without recursing along it.</summary>
        [Fact]
        public void LongChainsAreCalculatedInOrder()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            var sheet = new Dictionary<string, object> { ["A1"] = 1 };
            var formulas = new Dictionary<string, string>();
            for (int r = 2; r <= 100_000; r++)
            {
                sheet["A" + r] = r;
                formulas["A" + r] = $"=SUM(A{r - 1}, 1)";
            }
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = "S", cells = sheet, formulas } } }));
            JsonElement ack = Edit(wb, "S", "A1", 11);
            Assert.Equal(99_999, ack.GetProperty("changed").GetArrayLength());
            Assert.Equal("S!A100000=100010", Listed(ack, "changed").Split(' ')[^1]);
        }

        /// <summary>What reads a cell follows the formulas as they change: replaced, cleared,
        /// and back after a refused edit.</summary>
        [Fact]
        public void ReadersFollowFormulaChanges()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Chains();
            Assert.Contains("S!A3=12", Listed(Edit(wb, "S", "A1", 10), "changed"));
            Edit(wb, "S", "A3", "=SUM(B3)");
            Assert.DoesNotContain("S!A3", Listed(Edit(wb, "S", "A1", 20), "changed"));
            Assert.Contains("S!A3=4", Listed(Edit(wb, "S", "B3", 4), "changed"));
            Edit(wb, "S", "A3", 1);
            Assert.DoesNotContain("S!A3", Listed(Edit(wb, "S", "B3", 5), "changed"));
            Assert.Throws<NotSupportedException>(() => Edit(wb, "S", "C1", "=NOPE(B5)"));
            Assert.Equal("S!A4=22 S!C1=21 S!C2=22 S!C3=43 T!A1=22 T!B1=46 T!B2=42", Sorted(Listed(Edit(wb, "S", "A1", 21), "changed")));
            Assert.Equal("", Listed(Edit(wb, "S", "B5", 1), "changed"));

            // The same through a service.
            JsonElement ack = JsonDocument.Parse(((VellumService)wb).UpdateCell("{\"sheet\":\"S\",\"cell\":\"C2\",\"value\":1}", null!)).RootElement;
            Assert.Equal("S!C3=22", Listed(ack, "changed"));
        }

        /// <summary>Sheet S: A1:A3 = 1..3 and <paramref name="readers"/> formulas from E5 down
        /// (their values as calculated: <paramref name="value"/>); sheet T: the formulas
        /// <paramref name="onT"/> from A1 down, with value 0.</summary>
        private static VellumWorkbook Readers(int readers, Func<int, string> formula, double value, params string[] onT)
        {
            var s = new Dictionary<string, object> { ["A1"] = 1, ["A2"] = 2, ["A3"] = 3 };
            var f = new Dictionary<string, string>();
            for (int r = 5; r < 5 + readers; r++)
            {
                s["E" + r] = value;
                f["E" + r] = formula(r);
            }
            var t = onT.Select((_, i) => "A" + (i + 1)).ToDictionary(c => c, c => (object)0);
            var g = onT.Select((text, i) => ("A" + (i + 1), text)).ToDictionary(c => c.Item1, c => c.text);
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson(JsonSerializer.Serialize(new { sheets = new[] { new { name = "S", cells = s, formulas = f }, new { name = "T", cells = t, formulas = g } } }));
            return wb;
        }

        /// <summary>What an edit of A1 costs beside formulas reading it in ranges, as the work
        /// is counted: the stored cells the ranges visit and the ranges the lookups of readers
        /// look at. A range costs the cells it holds: readers of whole columns or rows cost
        /// about what readers of the same cells named exactly do, whatever else the sheet holds
        /// (here the readers themselves), and twice the readers twice as much. (Formulas
        /// separated by "|" alternate down the column.)</summary>
        [Theory]
        [InlineData("=SUM($A:$A)", 15.0)]
        [InlineData("=SUM($A:$A)|=SUM($A:$B)|=SUM($A:$C)", 15.0)]
        [InlineData("=SUM($A:$C, 1)", 16.0)]
        [InlineData("=SUM($1:$3)", 15.0)]
        [InlineData("=MAX($A$1:$A$3, $A:$A)", 10.0)]
        public void RangesCostTheCellsTheyHold(string formula, double after)
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            long Cost(int readers, string text, double value)
            {
                string[] texts = text.Split('|');
                VellumWorkbook wb = Readers(readers, r => texts[r % texts.Length], 6);
                Edit(wb, "S", "A1", 1);   // builds the index of readers
                long before = Costs.CellsVisited + Costs.RangesExamined;
                JsonElement ack = Edit(wb, "S", "A1", 10);
                long cost = Costs.CellsVisited + Costs.RangesExamined - before;
                Assert.Equal(readers, ack.GetProperty("changed").EnumerateArray().Count(c => c.GetProperty("value").GetDouble() == value));
                return cost;
            }
            long exact = Cost(2_000, "=SUM($A$1:$A$3)", 15.0);
            long whole = Cost(2_000, formula, after);
            long twice = Cost(4_000, formula, after);
            Assert.True(whole <= 3 * exact, $"{formula}: {whole} against {exact} for the cells named exactly");
            Assert.True(twice <= 2.5 * whole, $"{formula}: {twice} for 4,000 readers against {whole} for 2,000");
        }

        /// <summary>An area gives the cells it holds in row-major order, whether read row by row
        /// or (among many other cells) column by column, as cells are added in and out of
        /// order, replaced and removed one by one or by area.</summary>
        [Fact]
        public void AreasGiveTheirCellsInRowMajorOrder()
        {
            var random = new Random(44);
            var map = new CellMap<object>();
            var areas = new[] { (0, 0, CellRef.MaxRows - 1, 0), (0, 0, CellRef.MaxRows - 1, 2), (5, 1, 300, 3), (0, 0, 399, 99),
                                (10, 0, 10, CellRef.MaxColumns - 1), (0, 3, CellRef.MaxRows - 1, 70), (0, 0, 3, 3) };
            for (int round = 0; round < 40; round++)
            {
                for (int i = 0; i < 200; i++)
                {
                    (int, int) cell = (random.Next(400), random.Next(i % 3 == 0 ? 100 : 4));
                    if (random.Next(5) == 0) map.Remove(cell);
                    else map.Set(cell, (double)i);
                }
                if (round % 10 == 9) map.RemoveArea(random.Next(100), 0, 100 + random.Next(100), random.Next(4));
                foreach (var (r1, c1, r2, c2) in areas)
                {
                    var expected = map.Where(kv => kv.Key.Row >= r1 && kv.Key.Row <= r2 && kv.Key.Col >= c1 && kv.Key.Col <= c2);
                    Assert.Equal(expected.ToList(), map.InArea(r1, c1, r2, c2).ToList());
                }
            }
        }

        /// <summary>Formulas are read once: an edit reads no formula again, beside readers of the
        /// edited cell (one text filled down, or two alternating, read once for all), a chain, whole columns and
        /// another sheet's formulas; the first reads each formula once for the index of readers
        /// and once to calculate it. (Formula kind, formulas at most read at the first edit.)</summary>
        [Theory]
        [InlineData("readers", 2)]
        [InlineData("readers side by side", 2 * 2)]
        [InlineData("chain", 2 * 1_000)]
        [InlineData("columns", 2)]
        [InlineData("other sheet", 2 * 3)]
        public void FormulasAreReadOnce(string kind, int firstReads)
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = kind switch
            {
                "readers" => Readers(1_000, _ => "=SUM($A$1, A2)", 3),
                "readers side by side" => Readers(1_000, r => r % 2 == 0 ? "=SUM($A$1, A2)" : "=SUM(A2, $A$1)", 3),
                "chain" => Readers(1_000, r => r == 5 ? "=SUM(A1, 1)" : $"=SUM(E{r - 1}, 1)", 0),
                "columns" => Readers(1_000, _ => "=SUM(A:A)", 6),
                _ => Readers(0, _ => "", 0, "=SUM(S!A1:A3)", "=SUM(S!A1, A1)", "=MAX('S'!$A:$A)"),
            };
            long before = Costs.Parses;
            Edit(wb, "S", "A1", 5);
            Assert.InRange(Costs.Parses - before, 1, firstReads);
            before = Costs.Parses;
            JsonElement ack = Edit(wb, "S", "A1", 7);
            Assert.Equal(0, Costs.Parses - before);
            Assert.Equal(kind == "other sheet" ? 3 : 1_000, ack.GetProperty("changed").GetArrayLength());

            // A formula an edit sets is read once too, and the next edit reads nothing.
            before = Costs.Parses;
            Edit(wb, "S", "B1", "=SUM(A1:A3, 1)");
            Assert.Equal(2, Costs.Parses - before);
            before = Costs.Parses;
            Assert.Contains("S!B1=14", Listed(Edit(wb, "S", "A1", 8), "changed"));
            Assert.Equal(0, Costs.Parses - before);
        }

        /// <summary>What a sheet's formulas can read (which tells an edit the sheets to search)
        /// comes from the formulas as read for the index of readers: built at the first edit,
        /// or kept as a formula changes, it reads no formula's text again; one calling INDIRECT
        /// is still named as not calculated.</summary>
        [Fact]
        public void SheetReachComesFromFormulasAsRead()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Readers(0, _ => "", 0, "=SUM(S!A1:A3)", "=SUM(S!A1, A1)", "=SUM(INDIRECT(\"S!A2\"))");
            // Each formula read for its references, and the two calculated for their arguments.
            long before = Costs.Parses;
            JsonElement ack = Edit(wb, "S", "A1", 5);
            Assert.Equal(3 + 2, Costs.Parses - before);
            Assert.Equal("T!A1=10 T!A2=15", Listed(ack, "changed"));
            Assert.Equal("T!A3", Listed(ack, "notCalculated"));

            before = Costs.Parses;
            Edit(wb, "T", "A2", "=SUM(S!A3, 1)");
            Assert.Equal(2, Costs.Parses - before);
            before = Costs.Parses;
            ack = Edit(wb, "S", "A3", 7);
            Assert.Equal(0, Costs.Parses - before);
            Assert.Equal("T!A1=14 T!A2=8", Sorted(Listed(ack, "changed")));
            Assert.Equal("T!A3", Listed(ack, "notCalculated"));
        }

        /// <summary>A range many formulas read is filed once for all of them; what reads it
        /// follows them as they change: replaced, cleared, reading it twice, put back after a
        /// refused edit.</summary>
        [Fact]
        public void ReadersOfOneRangeFollowFormulaChanges()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Readers(4, _ => "=SUM($A:$A)", 6);
            Assert.Equal("S!E5=15 S!E6=15 S!E7=15 S!E8=15", Sorted(Listed(Edit(wb, "S", "A1", 10), "changed")));
            Edit(wb, "S", "E6", 0);
            Edit(wb, "S", "E7", "=SUM($A:$A, $A:$A)");
            Assert.Throws<NotSupportedException>(() => Edit(wb, "S", "E8", "=NOPE($A:$A)"));
            Assert.Equal("S!E5=16 S!E7=32 S!E8=16", Sorted(Listed(Edit(wb, "S", "A1", 11), "changed")));
            Edit(wb, "S", "E5", "=SUM(A2)");
            Edit(wb, "S", "E7", "=SUM($A:$A)");
            Edit(wb, "S", "E8", "");
            Assert.Equal("S!E7=17", Sorted(Listed(Edit(wb, "S", "A1", 12), "changed")));
            Edit(wb, "S", "E7", 1);
            Assert.Equal("", Listed(Edit(wb, "S", "A1", 13), "changed"));
            Assert.Equal("S!E5=3", Listed(Edit(wb, "S", "A2", 3), "changed"));
        }

        /// <summary>A merge calculates the formulas reading what it changes, merged formulas too.</summary>
        [Fact]
        public void MergesCalculateTheFormulasReadingThem()
        {
            VellumWorkbook.CalculateEngine = new BasicCalculationEngine();
            VellumWorkbook wb = Chains();
            wb.MergeExcelFileFromJson(null, JsonSerializer.Serialize(new
            {
                sheets = new[] { new { name = "S", cells = new Dictionary<string, object> { ["A1"] = 10, ["B1"] = 1, ["B2"] = 99 }, formulas = new Dictionary<string, string> { ["B2"] = "=SUM(A1, 2)" } } },
            }));
            JsonElement sheets = JsonDocument.Parse(wb.ExportToJson()).RootElement.GetProperty("sheets");
            Assert.Equal("[[10,1,10],[2,12,11],[12,null,21],[22]]", sheets[0].GetProperty("rows").GetRawText());
            Assert.Equal("[[22,46],[null,21]]", sheets[1].GetProperty("rows").GetRawText());
        }
}
}
