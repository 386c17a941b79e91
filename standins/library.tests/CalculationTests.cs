using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Text.Json;
using Orlask.SheetVellum;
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
            book.Sheets.AddRange(new[] { data, new Sheet("Empty"), full, order });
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
    }
}
