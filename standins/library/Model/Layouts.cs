// A sheet's layout: its defaults, and the columns and rows with a size or state of their own.
namespace Orlask.SheetVellum
{
    /// <summary>A sheet's defaults (an xlsx sheetFormatPr): the height of a row that has none
    /// of its own, in points; the width of a column that has none, in characters of the
    /// default font's widest digit, given as a base width (without the cell's margins) or
    /// in full; whether rows are hidden (ZeroHeight) or of a custom height by default, their
    /// borders, and the outline levels used. <see cref="Default"/> is the layout the library
    /// gives a sheet of its own: rows of 15 pt and columns of 8 characters, what the font it
    /// saves (Calibri 11) lays out.</summary>
    public sealed record SheetLayout
    {
        public static readonly SheetLayout Default = new SheetLayout { BaseColumnWidth = 8 };

        public double DefaultRowHeight { get; init; } = 15;
        public int? BaseColumnWidth { get; init; }
        public double? DefaultColumnWidth { get; init; }
        public bool CustomHeight { get; init; }
        public bool ZeroHeight { get; init; }
        public bool ThickTop { get; init; }
        public bool ThickBottom { get; init; }
        public int OutlineLevelRow { get; init; }
        public int OutlineLevelColumn { get; init; }
    }

    /// <summary>The columns First..Last (0-based) and what they share: the width (in
    /// characters, as an xlsx col gives it; null: the default), whether it was set by hand
    /// or to fit, hidden, and the outline level and whether it is collapsed there.</summary>
    public sealed record ColumnLayout(int First, int Last)
    {
        public double? Width { get; init; }
        public bool CustomWidth { get; init; }
        public bool BestFit { get; init; }
        public bool Hidden { get; init; }
        public int OutlineLevel { get; init; }
        public bool Collapsed { get; init; }
    }

    /// <summary>A row's height in points (null: the default) and state: set by hand,
    /// hidden, its outline level, collapsed there, and its thick borders.</summary>
    public sealed record RowLayout
    {
        public double? Height { get; init; }
        public bool CustomHeight { get; init; }
        public bool Hidden { get; init; }
        public int OutlineLevel { get; init; }
        public bool Collapsed { get; init; }
        public bool ThickTop { get; init; }
        public bool ThickBottom { get; init; }
    }
}
