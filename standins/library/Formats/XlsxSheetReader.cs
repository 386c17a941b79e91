// Reading one worksheet part, when its sheet is first used: cells with their values and
// formulas (shared, array and dynamic array formulas), strings and dates, and the sheet's
// layout (default sizes, columns, rows).
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Text;
using System.Threading;
using System.Xml;
using System.Xml.Linq;

namespace Orlask.SheetVellum.Formats
{
    internal static partial class Xlsx
    {
        /// <summary>Reads a worksheet part as a stream of nodes: cells with their values and
        /// formulas, shared formulas expanded to each cell they cover. The text a shared formula
        /// gives the cells that follow it is counted in the package's inflated bytes, as the
        /// text of a formula written out in its cell is (a character as a byte): a package
        /// that copies a long formula to many cells is refused once it passes its limit.</summary>
        private static void LoadSheet(SheetSource source, string part, SheetContext ctx, Sheet sheet)
        {
            Package zip = source.Borrow();
            Inflation inflated = zip.Inflated;
            try
            {
                ZipArchiveEntry entry = zip.Entry(part) ?? throw new InvalidDataException($"The worksheet part '{part}' is missing.");
                using PartStream data = zip.Open(entry, part);
                long copied = 0;
                try
                {
                    Parse(data, () =>
                    {
                        using XmlReader r = XmlReader.Create(data, ReaderSettings);
                        ReadSheetData(r, part, ctx, sheet, inflated, ref copied);
                        return 0;
                    });
                    data.ReadToEnd();
                }
                catch
                {
                    inflated.Return(data.Inflated + copied);   // the sheet stays unloaded, to be tried again
                    throw;
                }
            }
            finally
            {
                source.Return(zip);
            }
        }

        /// <summary>The package its sheets are parsed from after the import, kept open between
        /// them: a sheet borrows it and so costs its own part, not a new reading of the
        /// package's directory (which made loading every sheet cost the square of their number);
        /// a sheet parsed meanwhile on another thread opens one of its own, given up when the
        /// kept one is back. Only the sheets still to load hold it, so it goes with the last.</summary>
        private sealed class SheetSource
        {
            private readonly byte[] _package;
            private readonly Inflation _inflated;
            private Package? _idle;

            public SheetSource(byte[] package, Inflation inflated)
            {
                _package = package;
                _inflated = inflated;
            }

            public Package Borrow() => Interlocked.Exchange(ref _idle, null) ?? new Package(_package, _inflated);

            public void Return(Package zip)
            {
                if (Interlocked.CompareExchange(ref _idle, zip, null) != null) zip.Dispose();
            }
        }

        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static void ReadSheetData(XmlReader r, string part, SheetContext ctx, Sheet sheet, Inflation inflated, ref long copied)
        {
            // A shared formula by its index: the cell holding it, its text (with the "="), and
            // whether no reference in it is relative, when the cells following it all hold that
            // same text, sharing one string and counting nothing.
            var sharedFormulas = new Dictionary<string, (int Row, int Col, string Text, bool Fixed)>(StringComparer.Ordinal);
            var cell = new CellReader(r, part, ctx);
            // Rows of the same height and state share one layout.
            var rowLayouts = new Dictionary<RowLayout, RowLayout>();
            int row = -1, col = -1, dataDepth = -1;
            bool inCols = false;
            while (Next(r, part))
            {
                if (r.NodeType == XmlNodeType.EndElement && r.Depth == dataDepth) break;
                if (r.NodeType != XmlNodeType.Element) continue;
                if (dataDepth < 0)
                {
                    // Before the cells: the sheet's defaults and its columns.
                    if (r.Depth == 1) inCols = r.LocalName == "cols";
                    if (r.LocalName == "sheetData")
                    {
                        if (r.IsEmptyElement) return;
                        dataDepth = r.Depth;
                    }
                    else if (r.LocalName == "sheetFormatPr" && r.Depth == 1) sheet.Layout = ReadSheetFormat(r);
                    else if (inCols && r.LocalName == "col" && r.Depth == 2 && ReadColumns(r) is ColumnLayout columns) sheet.AddColumns(columns);
                    continue;
                }
                if (r.LocalName == "row" && r.Depth == dataDepth + 1)
                {
                    string? rAttr = r.GetAttribute("r");
                    if (rAttr is null) row++;
                    else if (!int.TryParse(rAttr, NumberStyles.None, CultureInfo.InvariantCulture, out int rn) || rn < 1 || rn > CellRef.MaxRows)
                        throw new InvalidDataException($"Invalid row number '{Formulas.Head(rAttr)}' in '{part}'.");
                    else row = rn - 1;
                    col = -1;
                    if (r.AttributeCount > (rAttr is null ? 0 : 1) && row < CellRef.MaxRows && ReadRowLayout(r) is RowLayout layout)
                    {
                        if (!rowLayouts.TryGetValue(layout, out RowLayout? shared)) rowLayouts.Add(layout, shared = layout);
                        sheet.SetRowLayout(row, shared);
                    }
                    continue;
                }
                if (r.LocalName != "c" || r.Depth != dataDepth + 2) continue;
                string? cr = r.GetAttribute("r");
                int cellRow = row;
                if (cr != null)
                {
                    if (!CellRef.TryParse(cr, out cellRow, out col))
                        throw new InvalidDataException($"Invalid cell reference '{Formulas.Head(cr)}' in '{part}'.");
                }
                else col++;
                if (cellRow < 0 || col >= CellRef.MaxColumns)
                    throw new InvalidDataException($"A cell in '{part}' lies outside the sheet.");
                cell.Read(cellRow, col);
                if (cell.Value != null) sheet.SetCell(cellRow, col, cell.Value);
                if ((cell.Format != null || cell.FormatId != 0) && (cell.Value != null || cell.Formula != null))
                    sheet.SetFormat(cellRow, col, cell.Format, cell.FormatId);
                string? formula = cell.Formula;
                string? text = string.IsNullOrEmpty(formula) ? null : "=" + formula;
                if (cell.FormulaType == "shared" && cell.SharedIndex != null)
                {
                    // Shifted one row and column, a formula stays the same only when no reference in it is relative.
                    if (text != null)
                        sharedFormulas[cell.SharedIndex] = (cellRow, col, text, Formulas.Shift(text, 1, 1) == text);
                    else if (sharedFormulas.TryGetValue(cell.SharedIndex, out var anchor))
                    {
                        if (anchor.Fixed) text = anchor.Text;
                        else
                        {
                            text = Formulas.Shift(anchor.Text, cellRow - anchor.Row, col - anchor.Col);
                            copied += text.Length;
                            if (!inflated.Counted(text.Length))
                                throw new InvalidDataException(
                                    $"The part '{part}' expands its shared formulas to {copied} characters by cell {CellRef.ToA1(cellRow, col)} " +
                                    $"(the formula of {CellRef.ToA1(anchor.Row, anchor.Col)} shifted to it), past {inflated.Limit}.");
                        }
                    }
                }
                if (text is null) continue;
                if (cell.FormulaType == "array")
                {
                    // The range's other cells are plain cells holding their cached values.
                    (int lastRow, int lastCol) = ArrayEnd(cell.Range, cellRow, col);
                    bool dynamic = cell.Metadata is int cm && ctx.DynamicArrays?.Contains(cm) == true;
                    sheet.SetArrayFormula(cellRow, col, text, lastRow, lastCol, dynamic);
                }
                else sheet.SetFormula(cellRow, col, text);
            }
        }

        /// <summary>A sheetFormatPr: the sheet's defaults. A default row height that is missing
        /// or no size is the library's own.</summary>
        private static SheetLayout ReadSheetFormat(XmlReader r)
        {
            var layout = new SheetLayout();
            while (r.MoveToNextAttribute())
            {
                if (r.NamespaceURI.Length > 0) continue;
                string v = r.Value;
                layout = r.LocalName switch
                {
                    "baseColWidth" => layout with
                    {
                        BaseColumnWidth = int.TryParse(v, NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite, CultureInfo.InvariantCulture, out int b) &&
                                          b >= 0 && b <= 255 ? b : null,
                    },
                    "defaultColWidth" => layout with { DefaultColumnWidth = Measure(v, MaxColumnWidth) },
                    "defaultRowHeight" => layout with { DefaultRowHeight = Measure(v, MaxRowHeight) ?? SheetLayout.Default.DefaultRowHeight },
                    "customHeight" => layout with { CustomHeight = Flag(v) },
                    "zeroHeight" => layout with { ZeroHeight = Flag(v) },
                    "thickTop" => layout with { ThickTop = Flag(v) },
                    "thickBottom" => layout with { ThickBottom = Flag(v) },
                    "outlineLevelRow" => layout with { OutlineLevelRow = Level(v) },
                    "outlineLevelCol" => layout with { OutlineLevelColumn = Level(v) },
                    _ => layout,
                };
            }
            r.MoveToElement();
            return layout;
        }

        /// <summary>A col: the range of columns it names and their width and state; null for
        /// one naming no columns of the sheet, or giving them nothing the writer keeps (a
        /// style alone: cell styles are not kept).</summary>
        private static ColumnLayout? ReadColumns(XmlReader r)
        {
            static int Column(string? v) =>
                int.TryParse(v, NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite, CultureInfo.InvariantCulture, out int c) &&
                c >= 1 && c <= CellRef.MaxColumns ? c - 1 : -1;
            int first = Column(r.GetAttribute("min")), last = Column(r.GetAttribute("max"));
            if (first < 0 || last < first) return null;
            var columns = new ColumnLayout(first, last);
            while (r.MoveToNextAttribute())
            {
                if (r.NamespaceURI.Length > 0) continue;
                string v = r.Value;
                columns = r.LocalName switch
                {
                    "width" => columns with { Width = Measure(v, MaxColumnWidth) },
                    "customWidth" => columns with { CustomWidth = Flag(v) },
                    "bestFit" => columns with { BestFit = Flag(v) },
                    "hidden" => columns with { Hidden = Flag(v) },
                    "outlineLevel" => columns with { OutlineLevel = Level(v) },
                    "collapsed" => columns with { Collapsed = Flag(v) },
                    _ => columns,
                };
            }
            r.MoveToElement();
            return columns.Width != null || columns.Hidden || columns.OutlineLevel > 0 || columns.Collapsed ? columns : null;
        }

        /// <summary>A row's height and state; null when it has none (its style is not kept).</summary>
        private static RowLayout? ReadRowLayout(XmlReader r)
        {
            double? height = null;
            bool custom = false, hidden = false, collapsed = false, thickTop = false, thickBottom = false;
            int level = 0;
            while (r.MoveToNextAttribute())
            {
                if (r.NamespaceURI.Length > 0) continue;
                switch (r.LocalName)
                {
                    case "ht":
                        height = Measure(r.Value, MaxRowHeight);
                        break;
                    case "customHeight":
                        custom = Flag(r.Value);
                        break;
                    case "hidden":
                        hidden = Flag(r.Value);
                        break;
                    case "outlineLevel":
                        level = Level(r.Value);
                        break;
                    case "collapsed":
                        collapsed = Flag(r.Value);
                        break;
                    case "thickTop":
                        thickTop = Flag(r.Value);
                        break;
                    case "thickBot":
                        thickBottom = Flag(r.Value);
                        break;
                }
            }
            r.MoveToElement();
            return height is null && !custom && !hidden && level == 0 && !collapsed && !thickTop && !thickBottom ? null
                : new RowLayout
                {
                    Height = height, CustomHeight = custom, Hidden = hidden, OutlineLevel = level, Collapsed = collapsed,
                    ThickTop = thickTop, ThickBottom = thickBottom,
                };
        }

        /// <summary>A width or height as a file gives it: a finite number, not negative, and at
        /// most <paramref name="max"/> (a larger one is read as that, as applications read it);
        /// null otherwise.</summary>
        private static double? Measure(string v, double max) =>
            double.TryParse(v, NumberStyles.Float, CultureInfo.InvariantCulture, out double d) && double.IsFinite(d) && d >= 0 ? Math.Min(d, max) : null;

        private static bool Flag(string v) => v.Trim() is "1" or "true";

        /// <summary>An outline level, 0 to 7; 0 for anything else.</summary>
        private static int Level(string v) =>
            int.TryParse(v, NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite, CultureInfo.InvariantCulture, out int l) &&
            l >= 0 && l <= 7 ? l : 0;

        /// <summary>What the worksheets of a workbook share: its strings, the number format
        /// of each cell style (null when no style has one) and its date system; the numFmt id
        /// each style is saved with again (<see cref="Sheet.FormatId"/>).</summary>
        private sealed record SheetContext(IReadOnlyList<string> Shared, string?[]? Styles, bool Date1904)
        {
            public int[]? StyleIds { get; init; }

            /// <summary>The cell metadata records (a cell's cm) marking a dynamic array; null: none.</summary>
            public HashSet<int>? DynamicArrays { get; init; }
        }

        /// <summary>The bottom-right cell of an array formula's range ("A1:B3"); the formula's
        /// own cell when the range is missing, unreadable or does not extend from it.</summary>
        private static (int Row, int Col) ArrayEnd(string? range, int row, int col)
        {
            if (range is null) return (row, col);
            string last = range.Substring(range.IndexOf(':') + 1).Replace("$", "");
            return CellRef.TryParse(last, out int r, out int c) && r >= row && c >= col ? (r, c) : (row, col);
        }

        /// <summary>The cell metadata records (numbered from 1, as a cell's cm attribute counts
        /// them) that mark a dynamic array: those of the metadata type "XLDAPR" whose future
        /// metadata says fDynamic. Null when there are none.</summary>
        private static HashSet<int>? DynamicArrayMetadata(Package zip, string path)
        {
            XDocument? doc = LoadPart(zip, path);
            if (doc?.Root is null) return null;
            IEnumerable<XElement> Children(XElement? e, string name) =>
                e?.Elements().Where(x => x.Name.LocalName == name) ?? Enumerable.Empty<XElement>();
            List<string?> types = Children(Children(doc.Root, "metadataTypes").FirstOrDefault(), "metadataType")
                                  .Select(t => (string?)t.Attribute("name")).ToList();
            List<bool> dynamic = Children(Children(doc.Root, "futureMetadata").FirstOrDefault(f => (string?)f.Attribute("name") == "XLDAPR"), "bk")
                                 .Select(bk => bk.Descendants().FirstOrDefault(e => e.Name.LocalName == "dynamicArrayProperties") is XElement p &&
                                               (string?)p.Attribute("fDynamic") is "1" or "true")
                                 .ToList();
            var records = new HashSet<int>();
            int k = 0;
            foreach (XElement bk in Children(Children(doc.Root, "cellMetadata").FirstOrDefault(), "bk"))
            {
                k++;
                XElement? rc = Children(bk, "rc").FirstOrDefault();
                if (int.TryParse((string?)rc?.Attribute("t"), NumberStyles.None, CultureInfo.InvariantCulture, out int t) &&
                    int.TryParse((string?)rc?.Attribute("v"), NumberStyles.None, CultureInfo.InvariantCulture, out int v) &&
                    t >= 1 && t <= types.Count && types[t - 1] == "XLDAPR" && v < dynamic.Count && dynamic[v])
                    records.Add(k);
            }
            return records.Count > 0 ? records : null;
        }

        /// <summary>The parts of one c element: value (typed), formula text and its kind, and
        /// the number format of its style.</summary>
        private sealed class CellReader
        {
            private readonly XmlReader _r;
            private readonly string _part;
            private readonly IReadOnlyList<string> _shared;
            private readonly string?[]? _styles;
            private readonly int[]? _styleIds;
            private readonly bool _date1904;
            private readonly StringBuilder _text = new StringBuilder();

            public CellReader(XmlReader r, string part, SheetContext ctx)
            {
                _r = r;
                _part = part;
                _shared = ctx.Shared;
                _styles = ctx.Styles;
                _styleIds = ctx.StyleIds;
                _date1904 = ctx.Date1904;
            }

            public object? Value;
            public string? Formula;
            public string? FormulaType;
            public string? SharedIndex;
            public string? Range;
            public int? Metadata;
            public string? Format;
            public int FormatId;

            /// <summary>Reads the c element the reader stands on, up to its end.</summary>
            [MethodImpl(MethodImplOptions.AggressiveOptimization)]
            public void Read(int row, int col)
            {
                XmlReader r = _r;
                string type = r.GetAttribute("t") ?? "n";
                string? v = null, inline = null;
                Formula = FormulaType = SharedIndex = Range = Format = null;
                Metadata = r.GetAttribute("cm") is string cm &&
                           int.TryParse(cm, NumberStyles.None, CultureInfo.InvariantCulture, out int record) ? record : null;
                FormatId = 0;
                if (_styles != null && r.GetAttribute("s") is string style &&
                    int.TryParse(style, NumberStyles.None, CultureInfo.InvariantCulture, out int xf) && xf < _styles.Length)
                {
                    Format = _styles[xf];
                    FormatId = _styleIds![xf];
                }
                if (!r.IsEmptyElement)
                {
                    int depth = r.Depth;
                    while (Next(r, _part))
                    {
                        if (r.NodeType == XmlNodeType.EndElement && r.Depth == depth) break;
                        if (r.NodeType != XmlNodeType.Element || r.Depth != depth + 1) continue;
                        switch (r.LocalName)
                        {
                            case "v":
                                v = ElementText();
                                break;
                            case "f":
                                FormulaType = r.GetAttribute("t");
                                SharedIndex = r.GetAttribute("si");
                                Range = r.GetAttribute("ref");
                                Formula = ElementText();
                                break;
                            case "is":
                                inline = ItemText();
                                break;
                        }
                    }
                }
                // An empty value of a typed cell (<v/>) is an empty cell, as in a number cell.
                bool empty = v is null || (type != "str" && string.IsNullOrWhiteSpace(v));
                Value = type switch
                {
                    "inlineStr" => inline,
                    _ when empty => null,
                    "s" => SharedString(_shared, v!, _part),
                    "str" => Unescape(v!),
                    "e" => new CellError(Unescape(v!)),
                    "d" => DateValue(v!, _date1904),
                    "b" => v!.Trim() == "1" || v.Trim() == "true",
                    _ => Number(v!, row, col),
                };
                // A date cell without a date style still shows as a date.
                if (type == "d" && Value is double serial && (Format is null || !NumberFormats.IsDate(Format)))
                {
                    Format = serial < 1 ? "hh:mm:ss" : serial % 1 == 0 ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss";
                    FormatId = 0;
                }
            }

            private double Number(string v, int row, int col)
            {
                if (!double.TryParse(v, NumberStyles.Float, CultureInfo.InvariantCulture, out double d))
                    throw new InvalidDataException($"The cell {CellRef.ToA1(row, col)} in '{_part}' holds '{Clip(v)}', which is not a number.");
                return d;
            }

            /// <summary>The text content of a leaf element (v or f); the reader ends on its end tag.</summary>
            [MethodImpl(MethodImplOptions.AggressiveOptimization)]
            private string ElementText()
            {
                XmlReader r = _r;
                if (r.IsEmptyElement) return "";
                int depth = r.Depth;
                _text.Clear();
                while (Next(r, _part))
                {
                    if (r.NodeType == XmlNodeType.EndElement && r.Depth == depth) break;
                    if (r.NodeType is XmlNodeType.Text or XmlNodeType.CDATA or XmlNodeType.Whitespace or XmlNodeType.SignificantWhitespace)
                        _text.Append(r.Value);
                }
                return _text.ToString();
            }

            /// <summary>The text of a string item (is or si): its t elements, phonetic runs excluded.</summary>
            private string ItemText() => ReadItem(_r, _part, _text);
        }

        internal static string ReadItem(XmlReader r, string part, StringBuilder text)
        {
            text.Clear();
            if (r.IsEmptyElement) return "";
            int depth = r.Depth, skipDepth = -1;
            bool inT = false;
            while (Next(r, part))
            {
                if (r.NodeType == XmlNodeType.EndElement)
                {
                    if (r.Depth == depth) break;
                    if (r.Depth == skipDepth) skipDepth = -1;
                    else if (r.LocalName == "t") inT = false;
                    continue;
                }
                if (skipDepth >= 0) continue;
                if (r.NodeType == XmlNodeType.Element)
                {
                    if (r.LocalName == "rPh") { if (!r.IsEmptyElement) skipDepth = r.Depth; }
                    else if (r.LocalName == "t") inT = !r.IsEmptyElement;
                    continue;
                }
                if (inT && r.NodeType is XmlNodeType.Text or XmlNodeType.CDATA or XmlNodeType.Whitespace or XmlNodeType.SignificantWhitespace)
                    text.Append(r.Value);
            }
            return Unescape(text.ToString());
        }

        private static string Clip(string s) => s.Length <= 40 ? s : s.Substring(0, 40) + "...";

        /// <summary>An ISO 8601 date, time or date-time cell as the date serial a spreadsheet
        /// application shows (1900 system with its phantom 29 February 1900, or 1904 system);
        /// text that is no such date stays text.</summary>
        internal static object DateValue(string v, bool date1904)
        {
            string t = v.Trim();
            var styles = DateTimeStyles.AdjustToUniversal | DateTimeStyles.AssumeUniversal | DateTimeStyles.AllowWhiteSpaces;
            if (TimeSpan.TryParseExact(t, new[] { @"hh\:mm", @"hh\:mm\:ss", @"hh\:mm\:ss\.FFFFFFF" }, CultureInfo.InvariantCulture, out TimeSpan tod) &&
                tod < TimeSpan.FromDays(1))
                return tod.TotalDays;
            string[] formats =
            {
                "yyyy-MM-dd", "yyyy-MM-ddTHH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm:ss.FFFFFFF",
                "yyyy-MM-ddTHH:mmK", "yyyy-MM-ddTHH:mm:ssK", "yyyy-MM-ddTHH:mm:ss.FFFFFFFK",
            };
            if (!DateTime.TryParseExact(t, formats, CultureInfo.InvariantCulture, styles, out DateTime dt)) return Unescape(v);
            double serial;
            if (date1904)
                serial = (dt - new DateTime(1904, 1, 1)).TotalDays;
            else
            {
                serial = (dt - new DateTime(1899, 12, 30)).TotalDays;
                if (dt < new DateTime(1900, 3, 1)) serial -= 1;   // before the phantom 1900-02-29
            }
            return serial >= 0 ? serial : Unescape(v);
        }

        private static string SharedString(IReadOnlyList<string> shared, string v, string part)
        {
            if (!int.TryParse(v, NumberStyles.None, CultureInfo.InvariantCulture, out int i) || i >= shared.Count)
                throw new InvalidDataException($"Invalid shared string index '{Formulas.Head(v)}' in '{part}'.");
            return shared[i];
        }
    }
}
