using System;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// A cell or range a formula refers to, with a snapshot of its values taken when the
    /// formula was read. Offsets are relative to the top-left cell. An area of an external
    /// workbook has <see cref="IsExternalLink"/> set and names the file.
    /// </summary>
    public class WeftReferredArea
    {
        private readonly object?[,] _values;

        public WeftReferredArea(string sheetName, int startRow, int startColumn, int endRow, int endColumn,
                                object?[,] values, string? externalFileName = null)
        {
            if (endRow < startRow || endColumn < startColumn) throw new ArgumentException("The area's end lies before its start.");
            if (values.GetLength(0) != endRow - startRow + 1 || values.GetLength(1) != endColumn - startColumn + 1)
                throw new ArgumentException("The values do not match the area's size.", nameof(values));
            SheetName = sheetName;
            StartRow = startRow;
            StartColumn = startColumn;
            EndRow = endRow;
            EndColumn = endColumn;
            ExternalFileName = externalFileName;
            _values = values;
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
            return _values[rowOffset, colOffset];
        }

        /// <summary>The values, row by row; a single cell gives its value alone.</summary>
        public object? GetValues()
        {
            if (!IsArea) return _values[0, 0];
            int rows = _values.GetLength(0), cols = _values.GetLength(1);
            var all = new object?[rows][];
            for (int r = 0; r < rows; r++)
            {
                all[r] = new object?[cols];
                for (int c = 0; c < cols; c++) all[r][c] = _values[r, c];
            }
            return all;
        }

        public override string ToString() =>
            (IsExternalLink ? "[" + ExternalFileName + "]" : "") + SheetName + "!" + CellRef.ToA1(StartRow, StartColumn) +
            (IsArea ? ":" + CellRef.ToA1(EndRow, EndColumn) : "");
    }
}
