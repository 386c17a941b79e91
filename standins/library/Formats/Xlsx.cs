using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Xml;
using System.Xml.Linq;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// Office Open XML workbooks (xlsx): a zip package of XML parts. The reader takes the
    /// workbook part, its relationships, shared strings, worksheets (cell types s, inlineStr,
    /// str, n, b, e, d and formulas), the document creator and the 1904 date flag, and keeps
    /// pictures (xl/media) and embedded objects (xl/embeddings) as bytes. Worksheets are
    /// parsed only when a sheet is first used. The writer makes a minimal package with
    /// inline strings, numbers, booleans and formulas with their cached values.
    /// </summary>
    internal static class Xlsx
    {
        private const string MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        private const string RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        private const string PkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
        private const long MaxPartBytes = 256L << 20;
        private static readonly DateTimeOffset FixedTime = new DateTimeOffset(2000, 1, 1, 0, 0, 0, TimeSpan.Zero);

        // ---- reading ------------------------------------------------------------------------

        /// <summary>Deepest element nesting accepted in a part; real worksheets need about six
        /// levels. Deeper nesting is refused at once instead of exhausting the stack.</summary>
        internal const int MaxDepth = 64;

        private static readonly XmlReaderSettings ReaderSettings = new XmlReaderSettings
        {
            DtdProcessing = DtdProcessing.Prohibit,
            XmlResolver = null,
            IgnoreComments = true,
            IgnoreProcessingInstructions = true,
        };

        public static WorkbookData Read(byte[] package)
        {
            var data = new WorkbookData();
            using var zip = new Package(package);
            string workbookPath = OfficeDocumentPath(zip);
            XDocument workbook = LoadPart(zip, workbookPath)
                                 ?? throw new InvalidDataException($"The package has no workbook part '{workbookPath}'.");
            Dictionary<string, (string Type, string Target)> rels = Relationships(zip, workbookPath);

            XElement? pr = workbook.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "workbookPr");
            string? d1904 = pr?.Attributes().FirstOrDefault(a => a.Name.LocalName == "date1904")?.Value;
            if (d1904 != null) data.Date1904 = d1904 == "1" || d1904 == "true";
            bool date1904 = data.Date1904 == true;

            string? sstPath = rels.Values.FirstOrDefault(r => r.Type.EndsWith("/sharedStrings", StringComparison.Ordinal)).Target;
            IReadOnlyList<string> shared = SharedStrings(zip, sstPath ?? Combine(workbookPath, "sharedStrings.xml"));

            XElement? sheets = workbook.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "sheets");
            foreach (XElement s in sheets?.Elements().Where(e => e.Name.LocalName == "sheet") ?? Enumerable.Empty<XElement>())
            {
                string name = s.Attributes().FirstOrDefault(a => a.Name.LocalName == "name")?.Value
                              ?? throw new InvalidDataException("A sheet of the workbook has no name.");
                string? rid = s.Attributes().FirstOrDefault(a => a.Name.LocalName == "id" && a.Name.NamespaceName.Length > 0)?.Value;
                if (rid is null || !rels.TryGetValue(rid, out var rel))
                    throw new InvalidDataException($"The sheet '{name}' has no worksheet part.");
                string part = rel.Target;
                if (zip.Entry(part) is null) throw new InvalidDataException($"The worksheet part '{part}' of sheet '{name}' is missing.");
                data.Sheets.Add(new Sheet(name, sheet => LoadSheet(package, part, shared, date1904, sheet)));
            }
            if (data.Sheets.Count == 0) throw new InvalidDataException("The workbook has no sheets.");

            XDocument? core = LoadPart(zip, "docProps/core.xml");
            string? creator = core?.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "creator")?.Value;
            if (!string.IsNullOrEmpty(creator)) data.Author = creator;

            int pic = 0, ole = 0;
            foreach (ZipArchiveEntry e in zip.Entries.OrderBy(e => e.FullName, StringComparer.Ordinal))
            {
                if (e.FullName.EndsWith("/", StringComparison.Ordinal)) continue;
                if (e.FullName.StartsWith("xl/media/", StringComparison.OrdinalIgnoreCase))
                    data.Images.Add(new WorkbookImage("pic" + (++pic).ToString(CultureInfo.InvariantCulture), ReadEntry(e), data.Sheets[0].Name, 0, 0));
                else if (e.FullName.StartsWith("xl/embeddings/", StringComparison.OrdinalIgnoreCase))
                    data.Oles.Add(new OleObject(data.Sheets[0].Name, ++ole, e.Name, ReadEntry(e)));
            }
            return data;
        }

        /// <summary>A zip package whose part names are compared regardless of case, as the
        /// package format requires (writers differ in the case they use).</summary>
        private sealed class Package : IDisposable
        {
            private readonly ZipArchive _zip;
            private readonly Dictionary<string, ZipArchiveEntry> _byName = new Dictionary<string, ZipArchiveEntry>(StringComparer.OrdinalIgnoreCase);

            public Package(byte[] bytes)
            {
                try
                {
                    _zip = new ZipArchive(new MemoryStream(bytes, writable: false), ZipArchiveMode.Read);
                }
                catch (InvalidDataException e)
                {
                    throw new InvalidDataException("The content is not an xlsx package (not a readable zip archive).", e);
                }
                foreach (ZipArchiveEntry e in _zip.Entries) _byName.TryAdd(e.FullName.TrimStart('/'), e);
            }

            public IReadOnlyCollection<ZipArchiveEntry> Entries => _zip.Entries;

            public ZipArchiveEntry? Entry(string name) => _byName.TryGetValue(name.TrimStart('/'), out ZipArchiveEntry? e) ? e : null;

            public void Dispose() => _zip.Dispose();
        }

        /// <summary>The next node of a part, refusing nesting deeper than <see cref="MaxDepth"/>.</summary>
        private static bool Next(XmlReader r, string part)
        {
            if (!r.Read()) return false;
            if (r.Depth > MaxDepth)
                throw new InvalidDataException($"The part '{part}' nests XML elements more than {MaxDepth} levels deep.");
            return true;
        }

        private static XmlReader OpenReader(ZipArchiveEntry e)
        {
            if (e.Length > MaxPartBytes) throw new InvalidDataException($"The part '{e.FullName}' is too large.");
            return XmlReader.Create(e.Open(), ReaderSettings);
        }

        /// <summary>Reads a worksheet part as a stream of nodes: cells with their values and
        /// formulas, shared formulas expanded to each cell they cover.</summary>
        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static void LoadSheet(byte[] package, string part, IReadOnlyList<string> shared, bool date1904, Sheet sheet)
        {
            using var zip = new Package(package);
            ZipArchiveEntry entry = zip.Entry(part) ?? throw new InvalidDataException($"The worksheet part '{part}' is missing.");
            using XmlReader r = OpenReader(entry);
            var sharedFormulas = new Dictionary<string, (int Row, int Col, string Text)>(StringComparer.Ordinal);
            var cell = new CellReader(r, part, shared, date1904);
            int row = -1, col = -1, dataDepth = -1;
            while (Next(r, part))
            {
                if (r.NodeType == XmlNodeType.EndElement && r.Depth == dataDepth) break;
                if (r.NodeType != XmlNodeType.Element) continue;
                if (dataDepth < 0)
                {
                    if (r.LocalName == "sheetData")
                    {
                        if (r.IsEmptyElement) return;
                        dataDepth = r.Depth;
                    }
                    continue;
                }
                if (r.LocalName == "row" && r.Depth == dataDepth + 1)
                {
                    string? rAttr = r.GetAttribute("r");
                    if (rAttr is null) row++;
                    else if (!int.TryParse(rAttr, NumberStyles.None, CultureInfo.InvariantCulture, out int rn) || rn < 1 || rn > CellRef.MaxRows)
                        throw new InvalidDataException($"Invalid row number '{rAttr}' in '{part}'.");
                    else row = rn - 1;
                    col = -1;
                    continue;
                }
                if (r.LocalName != "c" || r.Depth != dataDepth + 2) continue;
                string? cr = r.GetAttribute("r");
                int cellRow = row;
                if (cr != null)
                {
                    if (!CellRef.TryParse(cr, out cellRow, out col))
                        throw new InvalidDataException($"Invalid cell reference '{cr}' in '{part}'.");
                }
                else col++;
                if (cellRow < 0 || col >= CellRef.MaxColumns)
                    throw new InvalidDataException($"A cell in '{part}' lies outside the sheet.");
                cell.Read(cellRow, col);
                if (cell.Value != null) sheet.SetCell(cellRow, col, cell.Value);
                string? formula = cell.Formula;
                if (cell.FormulaType == "shared" && cell.SharedIndex != null)
                {
                    if (formula != null && formula.Length > 0)
                        sharedFormulas[cell.SharedIndex] = (cellRow, col, formula);
                    else if (sharedFormulas.TryGetValue(cell.SharedIndex, out var anchor))
                        formula = Formulas.Shift(anchor.Text, cellRow - anchor.Row, col - anchor.Col);
                }
                if (formula != null && formula.Length > 0) sheet.SetFormula(cellRow, col, "=" + formula);
            }
        }

        /// <summary>The parts of one c element: value (typed), formula text and its kind.</summary>
        private sealed class CellReader
        {
            private readonly XmlReader _r;
            private readonly string _part;
            private readonly IReadOnlyList<string> _shared;
            private readonly bool _date1904;
            private readonly StringBuilder _text = new StringBuilder();

            public CellReader(XmlReader r, string part, IReadOnlyList<string> shared, bool date1904)
            {
                _r = r;
                _part = part;
                _shared = shared;
                _date1904 = date1904;
            }

            public object? Value;
            public string? Formula;
            public string? FormulaType;
            public string? SharedIndex;

            /// <summary>Reads the c element the reader stands on, up to its end.</summary>
            [MethodImpl(MethodImplOptions.AggressiveOptimization)]
            public void Read(int row, int col)
            {
                XmlReader r = _r;
                string type = r.GetAttribute("t") ?? "n";
                string? v = null, inline = null;
                Formula = FormulaType = SharedIndex = null;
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
                                Formula = ElementText();
                                break;
                            case "is":
                                inline = ItemText();
                                break;
                        }
                    }
                }
                Value = type switch
                {
                    "s" => v is null ? null : SharedString(_shared, v, _part),
                    "inlineStr" => inline,
                    "str" or "e" => v is null ? null : Unescape(v),
                    "d" => v is null ? null : DateValue(v, _date1904),
                    "b" => v is null ? null : v.Trim() == "1" || v.Trim() == "true",
                    _ => v is null || v.Length == 0 ? null : Number(v, row, col),
                };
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
                throw new InvalidDataException($"Invalid shared string index '{v}' in '{part}'.");
            return shared[i];
        }

        private static IReadOnlyList<string> SharedStrings(Package zip, string path)
        {
            var list = new List<string>();
            ZipArchiveEntry? e = zip.Entry(path);
            if (e is null) return list;
            using XmlReader r = OpenReader(e);
            var text = new StringBuilder();
            while (Next(r, e.FullName))
                if (r.NodeType == XmlNodeType.Element && r.LocalName == "si" && r.Depth == 1)
                    list.Add(ReadItem(r, e.FullName, text));
            return list;
        }

        private static string OfficeDocumentPath(Package zip)
        {
            var rels = Relationships(zip, "");
            foreach (var r in rels.Values)
                if (r.Type.EndsWith("/officeDocument", StringComparison.Ordinal)) return r.Target;
            return "xl/workbook.xml";
        }

        /// <summary>Relationships of a part (or of the package for ""): id to (type, resolved target).</summary>
        private static Dictionary<string, (string Type, string Target)> Relationships(Package zip, string part)
        {
            string folder = part.Contains('/') ? part.Substring(0, part.LastIndexOf('/') + 1) : "";
            string relsPath = folder + "_rels/" + part.Substring(folder.Length) + ".rels";
            var map = new Dictionary<string, (string, string)>(StringComparer.Ordinal);
            XDocument? doc = LoadPart(zip, relsPath);
            if (doc?.Root is null) return map;
            foreach (XElement r in doc.Root.Elements().Where(e => e.Name.LocalName == "Relationship"))
            {
                string? id = (string?)r.Attribute("Id");
                string? target = (string?)r.Attribute("Target");
                if (id is null || target is null) continue;
                if ((string?)r.Attribute("TargetMode") == "External") continue;
                map[id] = ((string?)r.Attribute("Type") ?? "", Combine(part, target));
            }
            return map;
        }

        /// <summary>A relationship target resolved against the folder of its source part.</summary>
        private static string Combine(string sourcePart, string target)
        {
            var parts = new List<string>();
            string baseFolder = target.StartsWith("/", StringComparison.Ordinal) ? "" :
                (sourcePart.Contains('/') ? sourcePart.Substring(0, sourcePart.LastIndexOf('/')) : "");
            foreach (string seg in (baseFolder + "/" + target.TrimStart('/')).Split('/'))
            {
                if (seg.Length == 0 || seg == ".") continue;
                if (seg == "..")
                {
                    if (parts.Count > 0) parts.RemoveAt(parts.Count - 1);
                    continue;
                }
                parts.Add(seg);
            }
            return string.Join("/", parts);
        }

        /// <summary>A small part as a tree; its nesting is checked on a first pass, since
        /// building and walking a tree of deep nesting recurses.</summary>
        private static XDocument? LoadPart(Package zip, string path)
        {
            ZipArchiveEntry? e = zip.Entry(path);
            if (e is null) return null;
            byte[] bytes = ReadEntry(e);
            using (XmlReader scan = XmlReader.Create(new MemoryStream(bytes, writable: false), ReaderSettings))
                while (Next(scan, e.FullName)) { }
            using XmlReader r = XmlReader.Create(new MemoryStream(bytes, writable: false), ReaderSettings);
            return XDocument.Load(r);
        }

        private static byte[] ReadEntry(ZipArchiveEntry e)
        {
            if (e.Length > MaxPartBytes) throw new InvalidDataException($"The part '{e.FullName}' is too large.");
            using Stream s = e.Open();
            var ms = new MemoryStream((int)e.Length);
            s.CopyTo(ms);
            return ms.ToArray();
        }

        // ---- writing ------------------------------------------------------------------------

        public static byte[] Write(IReadOnlyList<Sheet> sheets, WeftWorkbookSettings? settings)
        {
            var ms = new MemoryStream();
            using (var zip = new ZipArchive(ms, ZipArchiveMode.Create, leaveOpen: true))
            {
                List<string> names = SheetNames(sheets);
                int n = Math.Max(1, sheets.Count);
                // Sheets whose names had to change: formulas naming them follow.
                var renamed = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
                for (int i = 0; i < sheets.Count; i++)
                    if (names[i] != sheets[i].Name) renamed.TryAdd(sheets[i].Name, names[i]);
                Func<string, string?>? rename = renamed.Count == 0 ? null : old => renamed.TryGetValue(old, out string? to) ? to : null;

                Part(zip, "[Content_Types].xml", w =>
                {
                    const string ct = "http://schemas.openxmlformats.org/package/2006/content-types";
                    w.WriteStartElement("Types", ct);
                    Default(w, ct, "rels", "application/vnd.openxmlformats-package.relationships+xml");
                    Default(w, ct, "xml", "application/xml");
                    Override(w, ct, "/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
                    Override(w, ct, "/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
                    Override(w, ct, "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
                    for (int i = 1; i <= n; i++)
                        Override(w, ct, $"/xl/worksheets/sheet{i}.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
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
                    w.WriteEndElement();
                });
                Part(zip, "xl/styles.xml", WriteStyles);
                for (int i = 0; i < n; i++)
                {
                    Sheet? sheet = i < sheets.Count ? sheets[i] : null;
                    Part(zip, $"xl/worksheets/sheet{i + 1}.xml", w => WriteSheet(w, sheet, rename));
                }
            }
            return ms.ToArray();
        }

        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static void WriteSheet(XmlWriter w, Sheet? sheet, Func<string, string?>? rename)
        {
            w.WriteStartElement("worksheet", MainNs);
            w.WriteStartElement("sheetData", MainNs);
            if (sheet != null)
            {
                // Every cell that has a value, a formula or both, row by row: both maps are
                // sorted, so one merged walk visits them in order.
                using var cells = sheet.Cells.GetEnumerator();
                using var formulas = sheet.Formulas.GetEnumerator();
                bool moreCells = cells.MoveNext(), moreFormulas = formulas.MoveNext();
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
                        w.WriteStartElement("row", MainNs);
                        w.WriteAttributeString("r", (key.Row + 1).ToString(CultureInfo.InvariantCulture));
                        openRow = key.Row;
                    }
                    if (f != null && rename != null) f = "=" + Formulas.RenameSheets(f.Substring(1), rename);
                    WriteCell(w, key.Row, key.Col, value, f);
                }
                if (openRow >= 0) w.WriteEndElement();
            }
            w.WriteEndElement();
            w.WriteEndElement();
        }

        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static void WriteCell(XmlWriter w, int row, int col, object? value, string? formula)
        {
            w.WriteStartElement("c", MainNs);
            w.WriteAttributeString("r", CellRef.ToA1(row, col));
            if (formula is null && value is string s)
            {
                w.WriteAttributeString("t", "inlineStr");
                w.WriteStartElement("is", MainNs);
                w.WriteStartElement("t", MainNs);
                w.WriteAttributeString("xml", "space", null, "preserve");
                w.WriteString(Escape(s));
                w.WriteEndElement();
                w.WriteEndElement();
                w.WriteEndElement();
                return;
            }
            if (value is bool) w.WriteAttributeString("t", "b");
            else if (value is string) w.WriteAttributeString("t", "str");
            if (formula != null) w.WriteElementString("f", MainNs, Escape(formula.Substring(1)));
            switch (value)
            {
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

        private static void WriteStyles(XmlWriter w)
        {
            w.WriteStartElement("styleSheet", MainNs);
            w.WriteStartElement("fonts", MainNs);
            w.WriteAttributeString("count", "1");
            w.WriteStartElement("font", MainNs);
            Empty(w, "sz", "val", "11");
            Empty(w, "name", "val", "Calibri");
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
            Xf(w, withXfId: false);
            w.WriteEndElement();
            w.WriteStartElement("cellXfs", MainNs);
            w.WriteAttributeString("count", "1");
            Xf(w, withXfId: true);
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

        private static void Xf(XmlWriter w, bool withXfId)
        {
            w.WriteStartElement("xf", MainNs);
            w.WriteAttributeString("numFmtId", "0");
            w.WriteAttributeString("fontId", "0");
            w.WriteAttributeString("fillId", "0");
            w.WriteAttributeString("borderId", "0");
            if (withXfId) w.WriteAttributeString("xfId", "0");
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

        private static void Part(ZipArchive zip, string name, Action<XmlWriter> body)
        {
            ZipArchiveEntry e = zip.CreateEntry(name, CompressionLevel.Optimal);
            e.LastWriteTime = FixedTime;
            using Stream s = e.Open();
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
                string raw = i < sheets.Count ? sheets[i].Name : "Sheet1";
                string name = Regex.Replace(Escape(raw), @"[\[\]:*?/\\]", "_").Trim('\'');
                if (name.Length == 0) name = "Sheet" + (i + 1).ToString(CultureInfo.InvariantCulture);
                if (name.Length > 31) name = name.Substring(0, 31);
                string candidate = name;
                for (int k = 2; !used.Add(candidate); k++)
                {
                    string suffix = " (" + k.ToString(CultureInfo.InvariantCulture) + ")";
                    candidate = name.Substring(0, Math.Min(name.Length, 31 - suffix.Length)) + suffix;
                }
                names.Add(candidate);
            }
            return names;
        }

        // Characters XML 1.0 cannot carry, and carriage returns (which XML parsers turn into
        // line feeds), are written as _xHHHH_ (and a literal "_x" that starts such a pattern
        // as _x005F_), as spreadsheet XML does.
        private static readonly Regex EscapedPattern = new Regex("_x([0-9A-Fa-f]{4})_", RegexOptions.CultureInvariant);

        private static string Escape(string s)
        {
            StringBuilder? sb = null;
            for (int i = 0; i < s.Length; i++)
            {
                char c = s[i];
                bool surrogateOk = char.IsHighSurrogate(c) ? i + 1 < s.Length && char.IsLowSurrogate(s[i + 1])
                                 : char.IsLowSurrogate(c) ? i > 0 && char.IsHighSurrogate(s[i - 1])
                                 : true;
                bool bad = (c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF || !surrogateOk;
                bool literal = c == '_' && EscapedPattern.IsMatch(s.Substring(i, Math.Min(7, s.Length - i)));
                if (!bad && !literal)
                {
                    sb?.Append(c);
                    continue;
                }
                sb ??= new StringBuilder(s, 0, i, s.Length + 16);
                sb.Append("_x").Append(((int)c).ToString("X4", CultureInfo.InvariantCulture)).Append('_');
            }
            return sb?.ToString() ?? s;
        }

        private static string Unescape(string s) =>
            s.IndexOf("_x", StringComparison.Ordinal) < 0 ? s :
            EscapedPattern.Replace(s, m => ((char)int.Parse(m.Groups[1].Value, NumberStyles.HexNumber, CultureInfo.InvariantCulture)).ToString());
    }
}
