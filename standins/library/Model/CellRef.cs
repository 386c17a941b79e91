// A1 references: 0-based (row, column) to "D3" and back.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Orlask.SheetVellum
{
    /// <summary>A1 references: 0-based (row, column) to "D3" and back.</summary>
    public static class CellRef
    {
        public const int MaxRows = 1048576;
        public const int MaxColumns = 16384;

        public static string ColumnName(int col)
        {
            if (col < 0 || col >= MaxColumns) throw new ArgumentOutOfRangeException(nameof(col));
            var chars = new Stack<char>();
            int n = col + 1;
            while (n > 0)
            {
                int rem = (n - 1) % 26;
                chars.Push((char)('A' + rem));
                n = (n - 1) / 26;
            }
            return new string(chars.ToArray());
        }

        public static string ToA1(int row, int col)
        {
            if (row < 0 || row >= MaxRows) throw new ArgumentOutOfRangeException(nameof(row));
            return ColumnName(col) + (row + 1).ToString(CultureInfo.InvariantCulture);
        }

        public static bool TryParse(string? text, out int row, out int col)
        {
            row = col = -1;
            if (string.IsNullOrEmpty(text)) return false;
            int i = 0, c = 0;
            while (i < text.Length && i < 4 && char.IsAsciiLetter(text[i]))
            {
                c = c * 26 + (char.ToUpperInvariant(text[i]) - 'A' + 1);
                i++;
            }
            if (i == 0 || i == text.Length || i > 3) return false;
            if (text[i] == '$' && i + 1 < text.Length) i++;
            if (!int.TryParse(text.AsSpan(i), NumberStyles.None, CultureInfo.InvariantCulture, out int r)) return false;
            if (r < 1 || r > MaxRows || c > MaxColumns) return false;
            row = r - 1;
            col = c - 1;
            return true;
        }

        public static (int Row, int Col) Parse(string text)
        {
            string t = text.Replace("$", "");
            if (!TryParse(t, out int r, out int c))
                throw new ArgumentException($"'{Formats.Formulas.Head(text)}' is not a cell reference such as \"D3\".");
            return (r, c);
        }
    }
}
