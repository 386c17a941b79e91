// A cell or range a formula refers to, with a snapshot of its values.
using System;
using System.Collections.Generic;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// A cell or range a formula refers to, with a snapshot of its values taken when the
    /// formula was read: either every value (the public constructor) or the stored cells only,
    /// so that a range as large as the sheet costs what its cells hold. Offsets are relative to
    /// the top-left cell. An area of an external workbook has <see cref="IsExternalLink"/> set
    /// and names the file.
    /// </summary>
    public class WeftReferredArea
    {
        /// <summary>Most cells <see cref="GetValues"/> gives: whole columns of the largest
        /// sheet (1,048,576 rows) up to 16 of them.</summary>
        internal const long MaxValuesCells = 16L * CellRef.MaxRows;

        private readonly object?[,]? _values;
        // The stored cells by their position on the sheet (also cells of other areas that
        // share the copy); set instead of _values.
        private readonly CellMap<object>? _cells;

        public WeftReferredArea(string sheetName, int startRow, int startColumn, int endRow, int endColumn,
                                object?[,] values, string? externalFileName = null)
            : this(sheetName, startRow, startColumn, endRow, endColumn)
        {
            if (values.GetLength(0) != endRow - startRow + 1 || values.GetLength(1) != endColumn - startColumn + 1)
                throw new ArgumentException("The values do not match the area's size.", nameof(values));
            ExternalFileName = externalFileName;
            _values = values;
        }

        /// <summary>One cell's value.</summary>
        internal WeftReferredArea(string sheetName, int row, int col, object? value)
            : this(sheetName, row, col, row, col) => _one = value;

        // The value of an area of one cell made by the constructor above.
        private readonly object? _one;

        /// <summary>An area over a copy of the stored cells that holds at least the area's cells.</summary>
        internal WeftReferredArea(string sheetName, int startRow, int startColumn, int endRow, int endColumn, CellMap<object> cells)
            : this(sheetName, startRow, startColumn, endRow, endColumn) => _cells = cells;

        private WeftReferredArea(string sheetName, int startRow, int startColumn, int endRow, int endColumn)
        {
            if (endRow < startRow || endColumn < startColumn) throw new ArgumentException("The area's end lies before its start.");
            SheetName = sheetName;
            StartRow = startRow;
            StartColumn = startColumn;
            EndRow = endRow;
            EndColumn = endColumn;
        }

        public bool IsExternalLink => ExternalFileName != null;
        public string? ExternalFileName { get; }
        public string SheetName { get; }
        /// <summary>More than one cell.</summary>
        public bool IsArea => EndRow > StartRow || EndColumn > StartColumn;
        public int StartRow { get; }
        public int StartColumn { get; }
        public int EndRow { get; }
        public int EndColumn { get; }

        /// <summary>The value at the offsets from the top-left cell.</summary>
        public object? GetValue(int rowOffset, int colOffset)
        {
            if (rowOffset < 0 || rowOffset > EndRow - StartRow)
                throw new ArgumentOutOfRangeException(nameof(rowOffset), rowOffset, "The row offset lies outside the area.");
            if (colOffset < 0 || colOffset > EndColumn - StartColumn)
                throw new ArgumentOutOfRangeException(nameof(colOffset), colOffset, "The column offset lies outside the area.");
            if (_values != null) return _values[rowOffset, colOffset];
            if (_cells is null) return _one;
            return _cells.TryGetValue((StartRow + rowOffset, StartColumn + colOffset), out object? v) ? v : null;
        }

        /// <summary>The values, row by row; a single cell gives its value alone. An area of more
        /// than <see cref="MaxValuesCells"/> cells is refused rather than spelled out.</summary>
        public object? GetValues()
        {
            if (!IsArea) return GetValue(0, 0);
            int rows = EndRow - StartRow + 1, cols = EndColumn - StartColumn + 1;
            if ((long)rows * cols > MaxValuesCells)
                throw new NotSupportedException($"The area {this} has {(long)rows * cols} cells, too many to give as values; GetValue gives them one by one.");
            var all = new object?[rows][];
            for (int r = 0; r < rows; r++) all[r] = new object?[cols];
            if (_values != null)
            {
                for (int r = 0; r < rows; r++)
                    for (int c = 0; c < cols; c++) all[r][c] = _values[r, c];
            }
            else
            {
                foreach (var kv in _cells!.InArea(StartRow, StartColumn, EndRow, EndColumn))
                    all[kv.Key.Row - StartRow][kv.Key.Col - StartColumn] = kv.Value;
            }
            return all;
        }

        /// <summary>What holds the values: two areas of the same bounds over the same source
        /// hold the same values.</summary>
        internal object Source => (object?)_cells ?? _values ?? (object)this;

        /// <summary>The values of the cells that are not empty, in row-major order.</summary>
        internal IEnumerable<object> StoredValues()
        {
            if (_cells != null)
            {
                foreach (var kv in _cells.InArea(StartRow, StartColumn, EndRow, EndColumn)) yield return kv.Value;
                yield break;
            }
            if (_values is null)
            {
                if (_one != null) yield return _one;
                yield break;
            }
            int rows = _values!.GetLength(0), cols = _values.GetLength(1);
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++)
                    if (_values[r, c] is object v) yield return v;
        }

        public override string ToString() =>
            (IsExternalLink ? "[" + ExternalFileName + "]" : "") + SheetName + "!" + CellRef.ToA1(StartRow, StartColumn) +
            (IsArea ? ":" + CellRef.ToA1(EndRow, EndColumn) : "");
    }
}
