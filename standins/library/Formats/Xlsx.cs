using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Linq;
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

        public static WorkbookData Read(byte[] package)
        {
            var data = new WorkbookData();
            using var zip = Open(package);
            string workbookPath = OfficeDocumentPath(zip);
            XDocument workbook = LoadPart(zip, workbookPath)
                                 ?? throw new InvalidDataException($"The package has no workbook part '{workbookPath}'.");
            Dictionary<string, (string Type, string Target)> rels = Relationships(zip, workbookPath);

            XElement? pr = workbook.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "workbookPr");
            string? d1904 = pr?.Attributes().FirstOrDefault(a => a.Name.LocalName == "date1904")?.Value;
            if (d1904 != null) data.Date1904 = d1904 == "1" || d1904 == "true";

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
                if (zip.GetEntry(part) is null) throw new InvalidDataException($"The worksheet part '{part}' of sheet '{name}' is missing.");
                data.Sheets.Add(new Sheet(name, sheet => LoadSheet(package, part, shared, sheet)));
            }
            if (data.Sheets.Count == 0) throw new InvalidDataException("The workbook has no sheets.");

            XDocument? core = LoadPart(zip, "docProps/core.xml");
            string? creator = core?.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "creator")?.Value;
            if (!string.IsNullOrEmpty(creator)) data.Author = creator;

            int pic = 0, ole = 0;
            foreach (ZipArchiveEntry e in zip.Entries.OrderBy(e => e.FullName, StringComparer.Ordinal))
            {
                if (e.FullName.EndsWith("/", StringComparison.Ordinal)) continue;
                if (e.FullName.StartsWith("xl/media/", StringComparison.Ordinal))
                    data.Images.Add(new WorkbookImage("pic" + (++pic).ToString(CultureInfo.InvariantCulture), ReadEntry(e), data.Sheets[0].Name, 0, 0));
                else if (e.FullName.StartsWith("xl/embeddings/", StringComparison.Ordinal))
                    data.Oles.Add(new OleObject(data.Sheets[0].Name, ++ole, e.Name, ReadEntry(e)));
            }
            return data;
        }

        private static ZipArchive Open(byte[] package) =>
            new ZipArchive(new MemoryStream(package, writable: false), ZipArchiveMode.Read);

        private static void LoadSheet(byte[] package, string part, IReadOnlyList<string> shared, Sheet sheet)
        {
            using var zip = Open(package);
            XDocument doc = LoadPart(zip, part) ?? throw new InvalidDataException($"The worksheet part '{part}' is missing.");
            XElement? sheetData = doc.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "sheetData");
            if (sheetData is null) return;
            int row = -1;
            foreach (XElement r in sheetData.Elements().Where(e => e.Name.LocalName == "row"))
            {
                string? rAttr = (string?)r.Attribute("r");
                row = rAttr != null ? int.Parse(rAttr, NumberStyles.None, CultureInfo.InvariantCulture) - 1 : row + 1;
                int col = -1;
                foreach (XElement c in r.Elements().Where(e => e.Name.LocalName == "c"))
                {
                    string? cr = (string?)c.Attribute("r");
                    int cellRow = row;
                    if (cr != null)
                    {
                        if (!CellRef.TryParse(cr, out cellRow, out col))
                            throw new InvalidDataException($"Invalid cell reference '{cr}' in '{part}'.");
                    }
                    else col++;
                    string type = (string?)c.Attribute("t") ?? "n";
                    string? v = c.Elements().FirstOrDefault(e => e.Name.LocalName == "v")?.Value;
                    object? value = type switch
                    {
                        "s" => v is null ? null : SharedString(shared, v, part),
                        "inlineStr" => InlineText(c.Elements().FirstOrDefault(e => e.Name.LocalName == "is")),
                        "str" or "e" or "d" => v is null ? null : Unescape(v),
                        "b" => v is null ? null : v.Trim() == "1" || v.Trim() == "true",
                        _ => v is null || v.Length == 0 ? null : double.Parse(v, NumberStyles.Float, CultureInfo.InvariantCulture),
                    };
                    if (value != null) sheet.SetCell(cellRow, col, value);
                    XElement? f = c.Elements().FirstOrDefault(e => e.Name.LocalName == "f");
                    if (f != null && f.Value.Length > 0) sheet.SetFormula(cellRow, col, "=" + f.Value);
                }
            }
        }

        private static string SharedString(IReadOnlyList<string> shared, string v, string part)
        {
            if (!int.TryParse(v, NumberStyles.None, CultureInfo.InvariantCulture, out int i) || i >= shared.Count)
                throw new InvalidDataException($"Invalid shared string index '{v}' in '{part}'.");
            return shared[i];
        }

        private static IReadOnlyList<string> SharedStrings(ZipArchive zip, string path)
        {
            var list = new List<string>();
            XDocument? doc = LoadPart(zip, path);
            if (doc?.Root is null) return list;
            foreach (XElement si in doc.Root.Elements().Where(e => e.Name.LocalName == "si"))
                list.Add(InlineText(si) ?? "");
            return list;
        }

        /// <summary>The text of a string item: its t element, or the t elements of its runs
        /// (phonetic runs excluded).</summary>
        private static string? InlineText(XElement? item)
        {
            if (item is null) return null;
            var sb = new StringBuilder();
            foreach (XElement e in item.Elements())
            {
                if (e.Name.LocalName == "t") sb.Append(e.Value);
                else if (e.Name.LocalName == "r")
                    foreach (XElement t in e.Elements().Where(x => x.Name.LocalName == "t")) sb.Append(t.Value);
            }
            return Unescape(sb.ToString());
        }

        private static string OfficeDocumentPath(ZipArchive zip)
        {
            var rels = Relationships(zip, "");
            foreach (var r in rels.Values)
                if (r.Type.EndsWith("/officeDocument", StringComparison.Ordinal)) return r.Target;
            return "xl/workbook.xml";
        }

        /// <summary>Relationships of a part (or of the package for ""): id to (type, resolved target).</summary>
        private static Dictionary<string, (string Type, string Target)> Relationships(ZipArchive zip, string part)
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

        private static XDocument? LoadPart(ZipArchive zip, string path)
        {
            ZipArchiveEntry? e = zip.GetEntry(path);
            if (e is null) return null;
            if (e.Length > MaxPartBytes) throw new InvalidDataException($"The part '{path}' is too large.");
            using Stream s = e.Open();
            var settings = new XmlReaderSettings { DtdProcessing = DtdProcessing.Prohibit, XmlResolver = null };
            using XmlReader r = XmlReader.Create(s, settings);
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
                    Part(zip, $"xl/worksheets/sheet{i + 1}.xml", w => WriteSheet(w, sheet));
                }
            }
            return ms.ToArray();
        }

        private static void WriteSheet(XmlWriter w, Sheet? sheet)
        {
            w.WriteStartElement("worksheet", MainNs);
            w.WriteStartElement("sheetData", MainNs);
            if (sheet != null)
            {
                // Every cell that has a value, a formula or both, row by row.
                var keys = new SortedSet<(int Row, int Col)>(sheet.Cells.Keys);
                keys.UnionWith(sheet.Formulas.Keys);
                int openRow = -1;
                foreach (var key in keys)
                {
                    if (key.Row != openRow)
                    {
                        if (openRow >= 0) w.WriteEndElement();
                        w.WriteStartElement("row", MainNs);
                        w.WriteAttributeString("r", (key.Row + 1).ToString(CultureInfo.InvariantCulture));
                        openRow = key.Row;
                    }
                    WriteCell(w, key.Row, key.Col, sheet[key.Row, key.Col],
                              sheet.Formulas.TryGetValue(key, out string? f) ? f : null);
                }
                if (openRow >= 0) w.WriteEndElement();
            }
            w.WriteEndElement();
            w.WriteEndElement();
        }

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
        /// []:*?/\, not empty, unique regardless of case.</summary>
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

        // Characters XML 1.0 cannot carry are written as _xHHHH_ (and a literal "_x" that
        // starts such a pattern as _x005F_), as spreadsheet XML does.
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
                bool bad = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF || !surrogateOk;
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
