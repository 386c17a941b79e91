// The contents of a workbook: its sheets, pictures, objects, default font, defined names and
// where it came from.
using System;
using System.Collections.Generic;

namespace Orlask.SheetVellum
{
    /// <summary>A workbook's default font, as the first font of an xlsx's styles gives it:
    /// its name and size in points, and the family, scheme ("minor", "major" or "none") and
    /// character set it names, if any. <see cref="Default"/> is what the library saves a
    /// workbook of its own with (Calibri 11).</summary>
    public sealed record WorkbookFont(string Name, double Size)
    {
        public static readonly WorkbookFont Default = new WorkbookFont("Calibri", 11);

        public int? Family { get; init; }
        public string? Scheme { get; init; }
        public int? Charset { get; init; }
    }

    /// <summary>A defined name: its name, the formula text it stands for (without "="), the
    /// sheet it is scoped to (null: the workbook), and whether it is hidden. Print areas and
    /// other names applications define themselves are named "_xlnm.…".</summary>
    public sealed record DefinedName(string Name, string Text, Sheet? Scope = null, bool Hidden = false);

    /// <summary>Where the workbook came from, echoed in every JSON rendering.</summary>
    public sealed class WorkbookSource
    {
        public string? Uid { get; set; }
        public string? FileName { get; set; }
        public string Format { get; set; } = "NEW";
        public bool PasswordSupplied { get; set; }

        /// <summary>The title a saved html or pdf carries: the file's own name, never the folders
        /// it lies in (they would leave with every file shared); else the uid.</summary>
        public string Title
        {
            get
            {
                string? name = string.IsNullOrEmpty(FileName) ? null : System.IO.Path.GetFileName(FileName);
                return string.IsNullOrEmpty(name) ? Uid ?? "Workbook" : name;
            }
        }

        public WorkbookSource Clone() => (WorkbookSource)MemberwiseClone();
    }

    /// <summary>The contents a reader produces: sheets, pictures, embedded objects and the
    /// document properties found in the file; for an xlsx, its default font, its defined
    /// names and the names of the tables it held, which the library does not keep.</summary>
    public sealed class WorkbookData
    {
        public List<Sheet> Sheets { get; } = new List<Sheet>();
        public List<WorkbookImage> Images { get; } = new List<WorkbookImage>();
        public List<OleObject> Oles { get; } = new List<OleObject>();
        public bool? Date1904 { get; set; }
        public string? Author { get; set; }
        public WorkbookSource? Source { get; set; }

        /// <summary>The font the file's styles give first, which every cell without a font of
        /// its own shows and which row heights and column widths count in; null: the
        /// library's own (<see cref="WorkbookFont.Default"/>).</summary>
        public WorkbookFont? DefaultFont { get; set; }

        /// <summary>The workbook's defined names (named ranges and constants, print areas), in
        /// the order read.</summary>
        public List<DefinedName> Names { get; } = new List<DefinedName>();

        /// <summary>The tables (by display name) of the file the workbook was read from; the
        /// library keeps their cells, not the tables, and a save says it leaves them out.</summary>
        public List<string> Tables { get; } = new List<string>();

        /// <summary>The defined name a formula on <paramref name="sheet"/> means by
        /// <paramref name="name"/>: one scoped to that sheet, else a workbook one (names
        /// compare regardless of case, as in spreadsheets); null when there is none.</summary>
        public DefinedName? FindName(string name, Sheet sheet)
        {
            DefinedName? global = null;
            foreach (DefinedName n in Names)
            {
                if (!string.Equals(n.Name, name, StringComparison.OrdinalIgnoreCase)) continue;
                if (n.Scope is null) global ??= n;
                else if (n.Scope == sheet) return n;
            }
            return global;
        }

        /// <summary>The defined name a formula on <paramref name="sheet"/> means by
        /// "<paramref name="scope"/>!<paramref name="name"/>": the one scoped to the sheet named
        /// <paramref name="scope"/>; without a scope, as <see cref="FindName(string, Sheet)"/>.</summary>
        public DefinedName? FindName(string? scope, string name, Sheet sheet) =>
            scope is null ? FindName(name, sheet)
                          : Names.Find(n => n.Scope?.Name == scope && string.Equals(n.Name, name, StringComparison.OrdinalIgnoreCase));

        /// <summary>The size of the package the sheets not yet read are read from (0: none).</summary>
        internal long PackageBytes { get; set; }

        /// <summary>What the pictures and embedded objects take in memory.</summary>
        internal long AttachedBytes()
        {
            long n = 0;
            foreach (WorkbookImage image in Images) n += image.Data.Length + (image.Svg?.Length ?? 0);
            foreach (OleObject ole in Oles) n += ole.Data.Length;
            return n;
        }

        public Sheet? FindSheet(string name)
        {
            foreach (Sheet s in Sheets)
                if (string.Equals(s.Name, name, StringComparison.Ordinal)) return s;
            return null;
        }

        public static WorkbookData NewEmpty()
        {
            var d = new WorkbookData();
            d.Sheets.Add(new Sheet("Sheet1"));
            return d;
        }
    }
}
