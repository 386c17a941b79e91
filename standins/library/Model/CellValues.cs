// What cells hold: values (texts, numbers, booleans, error values) and the ranges array formulas fill.
using System;
using System.Globalization;

namespace Orlask.SheetVellum
{
    /// <summary>The range an array formula fills, from the cell holding it to (LastRow, LastCol).
    /// Dynamic: a dynamic array (what a spilling formula fills), which files mark apart from
    /// an array formula entered over its range.</summary>
    public sealed record ArrayRange(int LastRow, int LastCol, bool Dynamic);

    /// <summary>An error value ("#N/A", "#DIV/0!", ...), a constant or a formula's cached
    /// result: shown as its code, but not a text (ISERROR is true of it, ISTEXT false).</summary>
    public sealed record CellError
    {
        public CellError(string code) => Code = code ?? throw new ArgumentNullException(nameof(code));

        public string Code { get; }

        public override string ToString() => Code;
    }

    /// <summary>Cell values: string, double, bool, <see cref="CellError"/>, or null for an empty cell.</summary>
    public static class CellValues
    {
        public static object? Normalize(object? value) => value switch
        {
            // A value of a kind cells hold is kept as it is (a number stays the object it was).
            null or string or CellError or double or bool => value,
            float f => (double)f,
            int i => (double)i,
            long l => (double)l,
            decimal m => (double)m,
            _ => throw new ArgumentException($"A cell cannot hold a value of type {value.GetType().FullName}."),
        };

        /// <summary>The text of a value as CSV, html and pdf show it.</summary>
        public static string Text(object? value) => value switch
        {
            null => "",
            string s => s,
            double d => d.ToString("R", CultureInfo.InvariantCulture),
            bool b => b ? "TRUE" : "FALSE",
            CellError e => e.Code,
            _ => Convert.ToString(value, CultureInfo.InvariantCulture) ?? "",
        };
    }
}
