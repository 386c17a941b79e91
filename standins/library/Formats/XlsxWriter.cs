// Writing an xlsx package: the workbook part with its defined names, worksheets with their
// cells and layout, shared strings, styles with number formats and the default font, the
// content types and relationships, kept within what the reader may expand; and what a save
// leaves out, said on standard error.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Xml;

namespace Orlask.SheetVellum.Formats
{
    internal static partial class Xlsx
    {
        private static readonly DateTimeOffset FixedTime = new DateTimeOffset(2000, 1, 1, 0, 0, 0, TimeSpan.Zero);

        /// <summary>Where tests send the lines saying what a save left out; null: standard error.</summary>
        [ThreadStatic] internal static TextWriter? WarningsTo;

        /// <summary>Says on standard error, one line each, what a save to <paramref name="target"/>
        /// left out of the package. The module has no channel for managed warnings, and the
        /// line reaches both a program's user and an API user.</summary>
        internal static void Warn(string? target, IEnumerable<string> leftOut)
        {
            TextWriter w = WarningsTo ?? Console.Error;
            foreach (string item in leftOut)
                w.WriteLine($"warning: the xlsx {(target is null ? "package" : "'" + target + "'")} leaves out {item}.");
        }

        /// <summary>The defined names a package saves, each with the position of the sheet it is
        /// scoped to (-1: the workbook) among those saved; one scoped to a sheet the workbook no
        /// longer has is left out, and said in <paramref name="leftOut"/>.</summary>
        private static List<(DefinedName Name, int Sheet)> SavedNames(IReadOnlyList<Sheet> sheets, IReadOnlyList<DefinedName>? names, IList<string>? leftOut)
        {
            var saved = new List<(DefinedName, int)>();
            foreach (DefinedName n in names ?? Array.Empty<DefinedName>())
            {
                int sheet = n.Scope is null ? -1 : IndexOf(sheets, n.Scope);
                if (n.Scope != null && sheet < 0)
                    leftOut?.Add($"the defined name '{Formulas.Head(n.Name)}' (scoped to sheet '{Formulas.Head(n.Scope.Name)}', which the workbook does not have)");
                else saved.Add((n, sheet));
            }
            return saved;
        }

        private static int IndexOf(IReadOnlyList<Sheet> sheets, Sheet sheet)
        {
            for (int i = 0; i < sheets.Count; i++)
                if (sheets[i] == sheet) return i;
            return -1;
        }

        /// <summary>The package, which the reader takes back: parts compressing so well that
        /// the package would expand past what the reader allows one of its size are stored
        /// instead (written again, those compressing best first, until it fits).</summary>
        /// <paramref name="book"/>, when given, gives the workbook's default font and defined
        /// names, and the tables its file held, which the package leaves out (said in
        /// <paramref name="leftOut"/>).
        public static byte[] Write(IReadOnlyList<Sheet> sheets, WeftWorkbookSettings? settings,
                                   IReadOnlyList<WorkbookImage> images, IReadOnlyList<OleObject> oles, IList<string>? leftOut = null,
                                   WorkbookData? book = null)
        {
            List<string> names = SheetNames(sheets);
            int n = Math.Max(1, sheets.Count);
            var (parts, media) = Embedded(sheets, n, images, oles, leftOut);
            var workbook = new BookParts(book?.DefaultFont ?? WorkbookFont.Default, SavedNames(sheets, book?.Names, leftOut));
            if (book?.Tables.Count > 0)
                leftOut?.Add($"the tables {string.Join(", ", book.Tables.Select(t => "'" + Formulas.Head(t) + "'"))} (the library keeps their cells, not the tables)");
            var texts = new SharedTexts(sheets.Any(HasSharedText));
            long least = Least(sheets, null) + media.Sum(m => (long)m.Data.Length) + parts.Sum(p => p.Oles.Sum(o => (long)o.Object.Data.Length));
            CheckSize(sheets, least);
            var stored = new HashSet<string>(StringComparer.Ordinal);
            while (true)
            {
                byte[] package = Write(sheets, settings, names, n, parts, media, texts, least, stored, workbook);
                List<(string Name, long Length, long Compressed)> written;
                using (var zip = new ZipArchive(new MemoryStream(package, writable: false), ZipArchiveMode.Read))
                    written = zip.Entries.Select(e => (e.FullName, e.Length, e.CompressedLength)).ToList();
                InvalidDataException? refused = SizeRefusal(written.Select(p => (p.Name, p.Length)), package.Length);
                if (refused is null) return package;
                // Storing a part grows the package, and so the limit, by the factor times what it saved.
                long excess = written.Sum(p => p.Length) - ExpansionLimit(package.Length);
                int before = stored.Count;
                foreach (var p in written.Where(p => !stored.Contains(p.Name)).OrderByDescending(p => p.Length - p.Compressed))
                {
                    if (excess <= 0) break;
                    stored.Add(p.Name);
                    excess -= ExpansionFactor * (p.Length - p.Compressed);
                }
                if (stored.Count == before) throw refused;
            }
        }

        /// <summary>What the package holds for the workbook as a whole: its default font and defined names.</summary>
        private sealed record BookParts(WorkbookFont Font, List<(DefinedName Name, int Sheet)> Names);

        private static byte[] Write(IReadOnlyList<Sheet> sheets, WeftWorkbookSettings? settings, List<string> names, int n,
                                    SheetParts[] parts, List<(string Name, byte[] Data)> media, SharedTexts texts, long least,
                                    IReadOnlySet<string> stored, BookParts book)
        {
            texts.StartWriting();
            var ms = new MemoryStream();
            using (var zip = new PartWriter(ms, stored))
            {
                // Sheets whose names had to change: formulas naming them follow.
                var renamed = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
                for (int i = 0; i < sheets.Count; i++)
                    if (names[i] != sheets[i].Name) renamed.TryAdd(sheets[i].Name, names[i]);
                Func<string, string?>? rename = renamed.Count == 0 ? null : old => renamed.TryGetValue(old, out string? to) ? to : null;
                bool dynamicArrays = sheets.Any(s => s.Arrays.Count > 0 && s.Arrays.Values.Any(a => a.Dynamic));

                Part(zip, "[Content_Types].xml", w =>
                {
                    const string ct = "http://schemas.openxmlformats.org/package/2006/content-types";
                    w.WriteStartElement("Types", ct);
                    Default(w, ct, "rels", "application/vnd.openxmlformats-package.relationships+xml");
                    Default(w, ct, "xml", "application/xml");
                    foreach (var kv in PictureExtensions.Append(new KeyValuePair<string, string>(SvgType, "svg")))
                        if (media.Exists(m => m.Name.EndsWith("." + kv.Value, StringComparison.Ordinal)))
                            Default(w, ct, kv.Value, kv.Key);
                    Override(w, ct, "/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
                    Override(w, ct, "/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
                    Override(w, ct, "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
                    if (dynamicArrays) Override(w, ct, "/xl/metadata.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml");
                    if (texts.Any) Override(w, ct, "/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
                    for (int i = 1; i <= n; i++)
                    {
                        Override(w, ct, $"/xl/worksheets/sheet{i}.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
                        if (parts[i - 1].Pictures.Count > 0)
                            Override(w, ct, $"/xl/drawings/drawing{i}.xml", "application/vnd.openxmlformats-officedocument.drawing+xml");
                        foreach (OlePart o in parts[i - 1].Oles)
                            Override(w, ct, "/xl/embeddings/" + o.Name, o.Name.EndsWith(".bin", StringComparison.OrdinalIgnoreCase) ? OleType : "application/octet-stream");
                    }
                    w.WriteEndElement();
                });
                Part(zip, "_rels/.rels", w =>
                {
                    w.WriteStartElement("Relationships", PkgRelNs);
                    Rel(w, "rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument", "xl/workbook.xml");
                    Rel(w, "rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml");
                    w.WriteEndElement();
                });
                Part(zip, "docProps/core.xml", w =>
                {
                    w.WriteStartElement("cp", "coreProperties", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
                    w.WriteAttributeString("xmlns", "dc", null, "http://purl.org/dc/elements/1.1/");
                    if (!string.IsNullOrEmpty(settings?.Author))
                        w.WriteElementString("dc", "creator", "http://purl.org/dc/elements/1.1/", Escape(settings!.Author!));
                    w.WriteEndElement();
                });
                Part(zip, "xl/_rels/workbook.xml.rels", w =>
                {
                    w.WriteStartElement("Relationships", PkgRelNs);
                    for (int i = 1; i <= n; i++)
                        Rel(w, "rId" + i, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet", $"worksheets/sheet{i}.xml");
                    Rel(w, "rId" + (n + 1), "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", "styles.xml");
                    if (dynamicArrays) Rel(w, "rId" + (n + 2), RelNs + "/sheetMetadata", "metadata.xml");
                    if (texts.Any) Rel(w, "rId" + (n + 3), RelNs + "/sharedStrings", "sharedStrings.xml");
                    w.WriteEndElement();
                });
                Part(zip, "xl/workbook.xml", w =>
                {
                    w.WriteStartElement("workbook", MainNs);
                    w.WriteAttributeString("xmlns", "r", null, RelNs);
                    w.WriteStartElement("workbookPr", MainNs);
                    if (settings?.Date1904 == true) w.WriteAttributeString("date1904", "1");
                    w.WriteEndElement();
                    w.WriteStartElement("sheets", MainNs);
                    for (int i = 0; i < n; i++)
                    {
                        w.WriteStartElement("sheet", MainNs);
                        w.WriteAttributeString("name", names[i]);
                        w.WriteAttributeString("sheetId", (i + 1).ToString(CultureInfo.InvariantCulture));
                        w.WriteAttributeString("id", RelNs, "rId" + (i + 1));
                        w.WriteEndElement();
                    }
                    w.WriteEndElement();
                    if (book.Names.Count > 0)
                    {
                        // Each name with its scope by the position its sheet is saved at, its text
                        // naming sheets as they are saved.
                        w.WriteStartElement("definedNames", MainNs);
                        foreach ((DefinedName name, int sheet) in book.Names)
                        {
                            w.WriteStartElement("definedName", MainNs);
                            w.WriteAttributeString("name", Escape(name.Name));
                            if (sheet >= 0) w.WriteAttributeString("localSheetId", sheet.ToString(CultureInfo.InvariantCulture));
                            WriteFlag(w, "hidden", name.Hidden);
                            w.WriteString(Escape(rename is null ? name.Text : Formulas.RenameSheets(name.Text, rename)));
                            w.WriteEndElement();
                        }
                        w.WriteEndElement();
                    }
                    // Formulas holding values from before an edit they read: applications calculate them on opening.
                    if (sheets.Any(s => s.NeedsCalculation))
                    {
                        w.WriteStartElement("calcPr", MainNs);
                        w.WriteAttributeString("fullCalcOnLoad", "1");
                        w.WriteEndElement();
                    }
                    w.WriteEndElement();
                });
                var styles = new Dictionary<(string? Code, int Id), int>();
                for (int i = 0; i < n; i++)
                {
                    Sheet? sheet = i < sheets.Count ? sheets[i] : null;
                    SheetParts own = parts[i];
                    bool drawing = own.Pictures.Count > 0;
                    Part(zip, $"xl/worksheets/sheet{i + 1}.xml", w => WriteSheet(w, sheet, rename, styles, texts, drawing, own.Background != null));
                    if (drawing || own.Background != null || own.Oles.Count > 0)
                        Part(zip, $"xl/worksheets/_rels/sheet{i + 1}.xml.rels", w =>
                        {
                            w.WriteStartElement("Relationships", PkgRelNs);
                            if (drawing) Rel(w, "rId1", RelNs + "/drawing", $"../drawings/drawing{i + 1}.xml");
                            if (own.Background != null) Rel(w, BackgroundId, RelNs + "/image", "../media/" + own.Background.Media);
                            int id = 1;
                            foreach (OlePart o in own.Oles)
                                Rel(w, "rId" + (++id).ToString(CultureInfo.InvariantCulture),
                                    RelNs + (o.Name.EndsWith(".bin", StringComparison.OrdinalIgnoreCase) ? "/oleObject" : "/package"), "../embeddings/" + o.Name);
                            w.WriteEndElement();
                        });
                    if (drawing) WriteDrawing(zip, i + 1, own.Pictures);
                    foreach (OlePart o in own.Oles) Blob(zip, "xl/embeddings/" + o.Name, o.Object.Data);
                }
                // The texts, each once, are known now that the sheets are written.
                CheckSize(sheets, least + texts.Chars);
                Part(zip, "xl/styles.xml", w => WriteStyles(w, styles, book.Font));
                if (texts.Any) Part(zip, "xl/sharedStrings.xml", texts.Write);
                if (dynamicArrays) Blob(zip, "xl/metadata.xml", Encoding.UTF8.GetBytes(DynamicArrayMetadataPart));
                foreach ((string name, byte[] data) in media) Blob(zip, "xl/media/" + name, data);
            }
            return ms.ToArray();
        }

        /// <summary>A package being written: its parts deflated, those named in the stored set
        /// kept as they are.</summary>
        private sealed class PartWriter : IDisposable
        {
            private readonly ZipArchive _zip;
            private readonly IReadOnlySet<string> _stored;

            public PartWriter(Stream to, IReadOnlySet<string> stored)
            {
                _zip = new ZipArchive(to, ZipArchiveMode.Create, leaveOpen: true);
                _stored = stored;
            }

            public Stream Create(string name)
            {
                ZipArchiveEntry e = _zip.CreateEntry(name, _stored.Contains(name) ? CompressionLevel.NoCompression : CompressionLevel.Optimal);
                e.LastWriteTime = FixedTime;
                return e.Open();
            }

            public void Dispose() => _zip.Dispose();
        }

        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static void WriteSheet(XmlWriter w, Sheet? sheet, Func<string, string?>? rename, Dictionary<(string? Code, int Id), int> styles,
                                       SharedTexts texts, bool drawing, bool background)
        {
            w.WriteStartElement("worksheet", MainNs);
            if (drawing || background) w.WriteAttributeString("xmlns", "r", null, RelNs);
            WriteLayout(w, sheet?.Layout ?? SheetLayout.Default, sheet?.Columns);
            w.WriteStartElement("sheetData", MainNs);
            if (sheet != null)
            {
                IReadOnlyDictionary<(int Row, int Col), string>? formats = sheet.Formats.Count > 0 ? sheet.Formats : null;
                bool ids = sheet.HasFormatIds;
                // Every cell that has a value, a formula or both, row by row, in rows with
                // their height and state: the three maps are sorted, so one merged walk visits
                // them in order. A row with a height or state and no cells is written empty.
                using var cells = sheet.Cells.GetEnumerator();
                using var formulas = sheet.Formulas.GetEnumerator();
                using var rows = sheet.RowLayouts.GetEnumerator();
                bool moreCells = cells.MoveNext(), moreFormulas = formulas.MoveNext(), moreRows = rows.MoveNext();
                int openRow = -1;
                while (moreCells || moreFormulas)
                {
                    int order = !moreFormulas ? -1 : !moreCells ? 1 : cells.Current.Key.CompareTo(formulas.Current.Key);
                    (int Row, int Col) key = order <= 0 ? cells.Current.Key : formulas.Current.Key;
                    object? value = order <= 0 ? cells.Current.Value : null;
                    string? f = order >= 0 ? formulas.Current.Value : null;
                    if (order <= 0) moreCells = cells.MoveNext();
                    if (order >= 0) moreFormulas = formulas.MoveNext();
                    if (key.Row != openRow)
                    {
                        if (openRow >= 0) w.WriteEndElement();
                        for (; moreRows && rows.Current.Key.Row < key.Row; moreRows = rows.MoveNext())
                        {
                            StartRow(w, rows.Current.Key.Row, rows.Current.Value);
                            w.WriteEndElement();
                        }
                        RowLayout? layout = null;
                        if (moreRows && rows.Current.Key.Row == key.Row)
                        {
                            layout = rows.Current.Value;
                            moreRows = rows.MoveNext();
                        }
                        StartRow(w, key.Row, layout);
                        openRow = key.Row;
                    }
                    if (f != null && rename != null) f = "=" + Formulas.RenameSheets(f.Substring(1), rename);
                    int style = 0;
                    string? code = null;
                    int id = ids ? sheet.FormatId(key.Row, key.Col) : 0;
                    if ((formats != null && formats.TryGetValue(key, out code)) || id != 0)
                    {
                        var format = StyleKey(code, id);
                        if (!styles.TryGetValue(format, out style)) styles.Add(format, style = styles.Count + 1);
                    }
                    ArrayRange? array = f != null && sheet.Arrays.Count > 0 && sheet.Arrays.TryGetValue(key, out ArrayRange? a) ? a : null;
                    WriteCell(w, key.Row, key.Col, value, f, style, array, texts);
                }
                if (openRow >= 0) w.WriteEndElement();
                for (; moreRows; moreRows = rows.MoveNext())
                {
                    StartRow(w, rows.Current.Key.Row, rows.Current.Value);
                    w.WriteEndElement();
                }
            }
            w.WriteEndElement();
            if (drawing)
            {
                w.WriteStartElement("drawing", MainNs);
                w.WriteAttributeString("id", RelNs, "rId1");
                w.WriteEndElement();
            }
            if (background)
            {
                w.WriteStartElement("picture", MainNs);
                w.WriteAttributeString("id", RelNs, BackgroundId);
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }

        /// <summary>The sheet's defaults (sheetFormatPr) and its column ranges (cols), which
        /// come before its cells. A default is written where it differs from the schema's.</summary>
        private static void WriteLayout(XmlWriter w, SheetLayout layout, IReadOnlyList<ColumnLayout>? columns)
        {
            w.WriteStartElement("sheetFormatPr", MainNs);
            if (layout.BaseColumnWidth is int b) w.WriteAttributeString("baseColWidth", b.ToString(CultureInfo.InvariantCulture));
            if (layout.DefaultColumnWidth is double dw) w.WriteAttributeString("defaultColWidth", Number(dw));
            w.WriteAttributeString("defaultRowHeight", Number(layout.DefaultRowHeight));
            WriteFlag(w, "customHeight", layout.CustomHeight);
            WriteFlag(w, "zeroHeight", layout.ZeroHeight);
            WriteFlag(w, "thickTop", layout.ThickTop);
            WriteFlag(w, "thickBottom", layout.ThickBottom);
            WriteLevel(w, "outlineLevelRow", layout.OutlineLevelRow);
            WriteLevel(w, "outlineLevelCol", layout.OutlineLevelColumn);
            w.WriteEndElement();
            if (columns is null || columns.Count == 0) return;
            w.WriteStartElement("cols", MainNs);
            foreach (ColumnLayout c in columns)
            {
                w.WriteStartElement("col", MainNs);
                w.WriteAttributeString("min", (c.First + 1).ToString(CultureInfo.InvariantCulture));
                w.WriteAttributeString("max", (c.Last + 1).ToString(CultureInfo.InvariantCulture));
                if (c.Width is double width) w.WriteAttributeString("width", Number(width));
                WriteFlag(w, "hidden", c.Hidden);
                WriteFlag(w, "bestFit", c.BestFit);
                WriteFlag(w, "customWidth", c.CustomWidth);
                WriteLevel(w, "outlineLevel", c.OutlineLevel);
                WriteFlag(w, "collapsed", c.Collapsed);
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }

        /// <summary>Opens a row element, with its height and state if it has any.</summary>
        private static void StartRow(XmlWriter w, int row, RowLayout? layout)
        {
            w.WriteStartElement("row", MainNs);
            w.WriteAttributeString("r", (row + 1).ToString(CultureInfo.InvariantCulture));
            if (layout is null) return;
            if (layout.Height is double ht) w.WriteAttributeString("ht", Number(ht));
            WriteFlag(w, "hidden", layout.Hidden);
            WriteFlag(w, "customHeight", layout.CustomHeight);
            WriteLevel(w, "outlineLevel", layout.OutlineLevel);
            WriteFlag(w, "collapsed", layout.Collapsed);
            WriteFlag(w, "thickTop", layout.ThickTop);
            WriteFlag(w, "thickBot", layout.ThickBottom);
        }

        private static string Number(double d) => d.ToString("R", CultureInfo.InvariantCulture);

        private static void WriteFlag(XmlWriter w, string name, bool set)
        {
            if (set) w.WriteAttributeString(name, "1");
        }

        private static void WriteLevel(XmlWriter w, string name, int level)
        {
            if (level > 0) w.WriteAttributeString(name, level.ToString(CultureInfo.InvariantCulture));
        }

        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static void WriteCell(XmlWriter w, int row, int col, object? value, string? formula, int style, ArrayRange? array, SharedTexts texts)
        {
            w.WriteStartElement("c", MainNs);
            w.WriteAttributeString("r", CellRef.ToA1(row, col));
            if (style > 0) w.WriteAttributeString("s", style.ToString(CultureInfo.InvariantCulture));
            if (formula is null && value is string s)
            {
                w.WriteAttributeString("t", "s");
                w.WriteElementString("v", MainNs, texts.Use(s).ToString(CultureInfo.InvariantCulture));
                w.WriteEndElement();
                return;
            }
            // A number past the double range (infinite or NaN) is no number a file can hold:
            // it is saved as the #NUM! error the JSON, html and pdf show for it.
            if (value is double nonFinite && !double.IsFinite(nonFinite)) value = new CellError("#NUM!");
            if (value is bool) w.WriteAttributeString("t", "b");
            else if (value is CellError) w.WriteAttributeString("t", "e");
            else if (value is string) w.WriteAttributeString("t", "str");
            if (array?.Dynamic == true) w.WriteAttributeString("cm", DynamicArrayRecord);
            if (array != null)
            {
                w.WriteStartElement("f", MainNs);
                w.WriteAttributeString("t", "array");
                w.WriteAttributeString("ref", CellRef.ToA1(row, col) + (array.LastRow > row || array.LastCol > col ? ":" + CellRef.ToA1(array.LastRow, array.LastCol) : ""));
                w.WriteString(Escape(formula!.Substring(1)));
                w.WriteEndElement();
            }
            else if (formula != null) w.WriteElementString("f", MainNs, Escape(formula.Substring(1)));
            switch (value)
            {
                case CellError e:
                    w.WriteElementString("v", MainNs, Escape(e.Code));
                    break;
                case double d when double.IsFinite(d):
                    w.WriteElementString("v", MainNs, d.ToString("R", CultureInfo.InvariantCulture));
                    break;
                case bool b:
                    w.WriteElementString("v", MainNs, b ? "1" : "0");
                    break;
                case string t:
                    w.WriteElementString("v", MainNs, Escape(t));
                    break;
            }
            w.WriteEndElement();
        }

        /// <summary>The bytes the package's parts take at least, uncompressed, besides the texts
        /// of cells (each written once, see <see cref="SharedTexts.Chars"/>): an element for each
        /// cell, each formula in every cell holding it (see <see cref="ExportSize"/>); from the
        /// counts of cells the sheets keep and their formulas, told to <paramref name="tally"/>
        /// when given.</summary>
        private static long Least(IReadOnlyList<Sheet> sheets, Repeats? tally)
        {
            long n = 0;
            foreach (Sheet sheet in sheets)
            {
                n += (long)sheet.Cells.Count * "<c r=\"A1\"/>".Length;
                foreach (string f in sheet.Formulas.Values)
                {
                    n += f.Length - 1;
                    tally?.Text(f, "formula", f.Length - 1);
                }
            }
            return n;
        }

        /// <summary>Refuses a package that would take <paramref name="least"/> bytes at least,
        /// past what any package may expand to, naming what repeats most in it.</summary>
        private static void CheckSize(IReadOnlyList<Sheet> sheets, long least) =>
            ExportSize.Check("xlsx package", least, MaxTotalBytes, "bytes", "bytes any package may expand to and read back",
                             tally => Least(sheets, tally));

        /// <summary>True when a cell of the sheet holds a text of its own (a text that is no
        /// formula's result), which the shared strings part holds; stops at the first.</summary>
        private static bool HasSharedText(Sheet sheet)
        {
            IReadOnlyDictionary<(int Row, int Col), string> formulas = sheet.Formulas;
            foreach (var kv in sheet.Cells)
                if (kv.Value is string && (formulas.Count == 0 || !formulas.ContainsKey(kv.Key))) return true;
            return false;
        }

        /// <summary>The texts of the package's cells, each once, in the order first met, as the
        /// shared strings part holds them; a cell of text refers to its text by index (t="s"),
        /// as spreadsheet applications save them, so a text in many cells is written once. The
        /// texts are gathered as the sheets are written, each cell's looked up once.</summary>
        private sealed class SharedTexts
        {
            // A long text is found by its object first: the cells read from one shared string
            // hold the same one, which is then hashed once however many cells show it.
            private const int ByObjectFrom = 64;
            private readonly Dictionary<string, int> _byObject = new Dictionary<string, int>(ReferenceEqualityComparer.Instance);
            private readonly Dictionary<string, int> _byText = new Dictionary<string, int>(StringComparer.Ordinal);
            private readonly List<string> _texts = new List<string>();
            private long _uses;

            /// <param name="any">Whether a cell holds a text of its own, known before the
            /// sheets are written, as the package's content types and relationships come first.</param>
            public SharedTexts(bool any) => Any = any;

            /// <summary>Whether the package has a shared strings part.</summary>
            public bool Any { get; }

            /// <summary>The characters of the texts met, each once.</summary>
            public long Chars { get; private set; }

            /// <summary>A writing of the package begins: a package written again (parts stored)
            /// meets the same texts in the same order, whose uses are counted anew.</summary>
            public void StartWriting() => _uses = 0;

            /// <summary>The index of <paramref name="s"/>, a text written in one more cell.</summary>
            public int Use(string s)
            {
                _uses++;
                if (s.Length < ByObjectFrom) return ByText(s);
                ref int known = ref CollectionsMarshal.GetValueRefOrAddDefault(_byObject, s, out bool met);
                if (!met) known = ByText(s);
                return known;
            }

            private int ByText(string s)
            {
                ref int i = ref CollectionsMarshal.GetValueRefOrAddDefault(_byText, s, out bool met);
                if (!met)
                {
                    i = _texts.Count;
                    _texts.Add(s);
                    Chars += s.Length;
                }
                return i;
            }

            public void Write(XmlWriter w)
            {
                w.WriteStartElement("sst", MainNs);
                w.WriteAttributeString("count", _uses.ToString(CultureInfo.InvariantCulture));
                w.WriteAttributeString("uniqueCount", _texts.Count.ToString(CultureInfo.InvariantCulture));
                foreach (string t in _texts)
                {
                    w.WriteStartElement("si", MainNs);
                    w.WriteStartElement("t", MainNs);
                    w.WriteAttributeString("xml", "space", null, "preserve");
                    w.WriteString(Escape(t));
                    w.WriteEndElement();
                    w.WriteEndElement();
                }
                w.WriteEndElement();
            }
        }

        /// <summary>The cm attribute of a dynamic array's cell: the one record of the metadata part.</summary>
        private const string DynamicArrayRecord = "1";

        /// <summary>The metadata part marking dynamic arrays: one cell metadata record of the
        /// type XLDAPR whose dynamic array properties say fDynamic, as spreadsheet applications
        /// write it.</summary>
        private const string DynamicArrayMetadataPart =
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>" +
            "<metadata xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\" xmlns=\"" + MainNs + "\">" +
            "<metadataTypes count=\"1\"><metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" " +
            "pasteValues=\"1\" merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" assign=\"1\" " +
            "coerce=\"1\" cellMeta=\"1\" /></metadataTypes>" +
            "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\">" +
            "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\" /></ext></extLst></bk></futureMetadata>" +
            "<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\" /></bk></cellMetadata></metadata>";

        /// <summary>The number format a cell is saved with: (null, id) for a built-in id with
        /// the code it stands for here, (code, id) for a built-in id the file gave its own code,
        /// (code, <see cref="Sheet.OwnFormat"/>) for a numFmts entry from 164. A cell read with
        /// an id keeps it; a code set since is saved as the built-in id it names, else as its own.</summary>
        private static (string? Code, int Id) StyleKey(string? code, int id)
        {
            if (id == 0) id = code is null ? 0 : NumberFormats.BuiltinId(code);
            if (id > 0) return (code == NumberFormats.BuiltinCode(id) ? null : code, id);
            return (code, Sheet.OwnFormat);
        }

        /// <summary>The styles part: one cell style per number format the cells use (style k
        /// for the format numbered k in <paramref name="formats"/>): built-in ids as they are
        /// (with a numFmts entry where the file gave one its own code), other codes as numFmts
        /// numbered from 164; every style in the workbook's default font.</summary>
        private static void WriteStyles(XmlWriter w, Dictionary<(string? Code, int Id), int> formats, WorkbookFont font)
        {
            w.WriteStartElement("styleSheet", MainNs);
            var ids = new int[formats.Count + 1];
            var entries = new SortedDictionary<int, string>();
            int next = NumberFormats.FirstCustomId;
            foreach (var kv in formats)
            {
                int id = kv.Key.Id > 0 ? kv.Key.Id : next++;
                // The cells read with a built-in id share the code their file gave it, if any.
                if (kv.Key.Code != null) entries.TryAdd(id, kv.Key.Code);
                ids[kv.Value] = id;
            }
            if (entries.Count > 0)
            {
                w.WriteStartElement("numFmts", MainNs);
                w.WriteAttributeString("count", entries.Count.ToString(CultureInfo.InvariantCulture));
                foreach (var (id, code) in entries)
                {
                    w.WriteStartElement("numFmt", MainNs);
                    w.WriteAttributeString("numFmtId", id.ToString(CultureInfo.InvariantCulture));
                    w.WriteAttributeString("formatCode", Escape(code));
                    w.WriteEndElement();
                }
                w.WriteEndElement();
            }
            w.WriteStartElement("fonts", MainNs);
            w.WriteAttributeString("count", "1");
            // The workbook's default font, the one its row heights and column widths count in.
            w.WriteStartElement("font", MainNs);
            Empty(w, "sz", "val", Number(font.Size));
            Empty(w, "name", "val", Escape(font.Name));
            if (font.Family is int family) Empty(w, "family", "val", family.ToString(CultureInfo.InvariantCulture));
            if (font.Charset is int charset) Empty(w, "charset", "val", charset.ToString(CultureInfo.InvariantCulture));
            if (font.Scheme != null) Empty(w, "scheme", "val", font.Scheme);
            w.WriteEndElement();
            w.WriteEndElement();
            w.WriteStartElement("fills", MainNs);
            w.WriteAttributeString("count", "2");
            foreach (string pattern in new[] { "none", "gray125" })
            {
                w.WriteStartElement("fill", MainNs);
                Empty(w, "patternFill", "patternType", pattern);
                w.WriteEndElement();
            }
            w.WriteEndElement();
            w.WriteStartElement("borders", MainNs);
            w.WriteAttributeString("count", "1");
            w.WriteStartElement("border", MainNs);
            foreach (string side in new[] { "left", "right", "top", "bottom", "diagonal" })
            {
                w.WriteStartElement(side, MainNs);
                w.WriteEndElement();
            }
            w.WriteEndElement();
            w.WriteEndElement();
            w.WriteStartElement("cellStyleXfs", MainNs);
            w.WriteAttributeString("count", "1");
            Xf(w, -1);
            w.WriteEndElement();
            w.WriteStartElement("cellXfs", MainNs);
            w.WriteAttributeString("count", ids.Length.ToString(CultureInfo.InvariantCulture));
            foreach (int id in ids) Xf(w, id);
            w.WriteEndElement();
            w.WriteStartElement("cellStyles", MainNs);
            w.WriteAttributeString("count", "1");
            w.WriteStartElement("cellStyle", MainNs);
            w.WriteAttributeString("name", "Normal");
            w.WriteAttributeString("xfId", "0");
            w.WriteAttributeString("builtinId", "0");
            w.WriteEndElement();
            w.WriteEndElement();
            w.WriteEndElement();
        }

        /// <summary>A cell format with the number format id; -1 for the one cell style format.</summary>
        private static void Xf(XmlWriter w, int numFmtId)
        {
            w.WriteStartElement("xf", MainNs);
            w.WriteAttributeString("numFmtId", Math.Max(0, numFmtId).ToString(CultureInfo.InvariantCulture));
            w.WriteAttributeString("fontId", "0");
            w.WriteAttributeString("fillId", "0");
            w.WriteAttributeString("borderId", "0");
            if (numFmtId >= 0) w.WriteAttributeString("xfId", "0");
            if (numFmtId > 0) w.WriteAttributeString("applyNumberFormat", "1");
            w.WriteEndElement();
        }

        private static void Empty(XmlWriter w, string name, string attr, string value)
        {
            w.WriteStartElement(name, MainNs);
            w.WriteAttributeString(attr, value);
            w.WriteEndElement();
        }

        private static void Default(XmlWriter w, string ns, string ext, string type)
        {
            w.WriteStartElement("Default", ns);
            w.WriteAttributeString("Extension", ext);
            w.WriteAttributeString("ContentType", type);
            w.WriteEndElement();
        }

        private static void Override(XmlWriter w, string ns, string part, string type)
        {
            w.WriteStartElement("Override", ns);
            w.WriteAttributeString("PartName", part);
            w.WriteAttributeString("ContentType", type);
            w.WriteEndElement();
        }

        private static void Rel(XmlWriter w, string id, string type, string target)
        {
            w.WriteStartElement("Relationship", PkgRelNs);
            w.WriteAttributeString("Id", id);
            w.WriteAttributeString("Type", type);
            w.WriteAttributeString("Target", target);
            w.WriteEndElement();
        }

        private static void Part(PartWriter zip, string name, Action<XmlWriter> body)
        {
            using Stream s = zip.Create(name);
            var settings = new XmlWriterSettings { Encoding = new UTF8Encoding(false), Indent = false };
            using XmlWriter w = XmlWriter.Create(s, settings);
            w.WriteStartDocument(true);
            body(w);
            w.WriteEndDocument();
        }

        /// <summary>Sheet names as a workbook allows them: at most 31 characters, none of
        /// []:*?/\, no apostrophe first or last, not empty, unique regardless of case.</summary>
        private static List<string> SheetNames(IReadOnlyList<Sheet> sheets)
        {
            var used = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
            var names = new List<string>();
            for (int i = 0; i < Math.Max(1, sheets.Count); i++)
            {
                string name = SheetName(i < sheets.Count ? sheets[i].Name : "Sheet1", i);
                string candidate = name;
                for (int k = 2; !used.Add(candidate); k++)
                {
                    string suffix = " (" + k.ToString(CultureInfo.InvariantCulture) + ")";
                    candidate = Cut(name, MaxSheetName - suffix.Length) + suffix;
                }
                names.Add(candidate);
            }
            return names;
        }

        /// <summary>The name a workbook allows for a sheet named <paramref name="raw"/> at
        /// <paramref name="position"/>: []:*?/\ as _, no apostrophe first or last, at most
        /// <see cref="MaxSheetName"/> characters (never splitting a surrogate pair), and
        /// SheetN where nothing is left.</summary>
        internal static string SheetName(string raw, int position)
        {
            string name = Cut(Regex.Replace(Escape(raw), @"[\[\]:*?/\\]", "_").Trim('\''), MaxSheetName).Trim('\'');
            return name.Length > 0 ? name : "Sheet" + (position + 1).ToString(CultureInfo.InvariantCulture);
        }

        private static string Cut(string s, int length) =>
            s.Length <= length ? s : s.Substring(0, char.IsHighSurrogate(s[length - 1]) ? length - 1 : length);
    }
}
