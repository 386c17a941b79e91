// Reading an xlsx workbook: the workbook part, its sheets (parsed later, in
// XlsxSheetReader.cs), shared strings, cell styles and their number formats, the default
// font, defined names, tables, the creator, and the pictures and embedded objects it keeps.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Text;
using System.Xml;
using System.Xml.Linq;

namespace Orlask.SheetVellum.Formats
{
    internal static partial class Xlsx
    {
        public static WorkbookData Read(byte[] package)
        {
            var data = new WorkbookData();
            using var zip = new Package(package);
            Inflation inflated = zip.Inflated;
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
            string? stylesPath = rels.Values.FirstOrDefault(r => r.Type.EndsWith("/styles", StringComparison.Ordinal)).Target;
            XDocument? stylesPart = LoadPart(zip, stylesPath ?? Combine(workbookPath, "styles.xml"));
            (string?[]? styles, int[]? styleIds) = CellFormats(stylesPart);
            data.DefaultFont = DefaultFont(stylesPart);
            string? metadataPath = rels.Values.FirstOrDefault(r => r.Type.EndsWith("/sheetMetadata", StringComparison.Ordinal)).Target;
            var ctx = new SheetContext(shared, styles, date1904)
            {
                StyleIds = styleIds,
                DynamicArrays = DynamicArrayMetadata(zip, metadataPath ?? Combine(workbookPath, "metadata.xml")),
            };

            XElement? sheets = workbook.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "sheets");
            var sheetParts = new List<string>();
            var source = new SheetSource(package, inflated);
            foreach (XElement s in sheets?.Elements().Where(e => e.Name.LocalName == "sheet") ?? Enumerable.Empty<XElement>())
            {
                string name = s.Attributes().FirstOrDefault(a => a.Name.LocalName == "name")?.Value
                              ?? throw new InvalidDataException("A sheet of the workbook has no name.");
                string? rid = s.Attributes().FirstOrDefault(a => a.Name.LocalName == "id" && a.Name.NamespaceName.Length > 0)?.Value;
                if (rid is null || !rels.TryGetValue(rid, out var rel))
                    throw new InvalidDataException($"The sheet '{Formulas.Head(name)}' has no worksheet part.");
                string part = rel.Target;
                if (zip.Entry(part) is null) throw new InvalidDataException($"The worksheet part '{part}' of sheet '{Formulas.Head(name)}' is missing.");
                data.Sheets.Add(new Sheet(name, sheet => LoadSheet(source, part, ctx, sheet), () => ScanFormulas(source, part)));
                sheetParts.Add(part);
            }
            if (data.Sheets.Count == 0) throw new InvalidDataException("The workbook has no sheets.");
            ReadDefinedNames(workbook, data);
            foreach (string part in sheetParts)
                foreach (var rel in Relationships(zip, part).Values)
                    if (rel.Type.EndsWith("/table", StringComparison.Ordinal) && zip.Entry(rel.Target) != null)
                        data.Tables.Add(TableName(zip, rel.Target));

            XDocument? core = LoadPart(zip, "docProps/core.xml");
            string? creator = core?.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "creator")?.Value;
            if (!string.IsNullOrEmpty(creator)) data.Author = creator;

            // Pictures: one per place a media part is shown (each drawing anchor, a sheet's
            // background, a header or footer, a cell), by media part, then sheet, then place;
            // a media part shown nowhere the reader knows is kept once in the "other" role.
            // Embedded objects: every embeddings part.
            Dictionary<string, List<Placement>> places = Placements(zip, sheetParts);
            var svgParts = new HashSet<string>(places.Values.SelectMany(l => l).Select(p => p.Svg).OfType<string>(), StringComparer.OrdinalIgnoreCase);
            Dictionary<string, string> types = ContentTypes(zip);
            var svgs = new Dictionary<string, byte[]?>(StringComparer.OrdinalIgnoreCase);
            byte[]? Svg(string? part)
            {
                if (part is null) return null;
                if (!svgs.TryGetValue(part, out byte[]? bytes))
                    svgs[part] = bytes = zip.Entry(part) is ZipArchiveEntry e ? zip.ReadWhole(e, part) : null;
                return bytes;
            }
            int pic = 0, ole = 0;
            foreach ((string name, ZipArchiveEntry e) in zip.Parts)
            {
                if (name.EndsWith("/", StringComparison.Ordinal)) continue;
                string file = name.Substring(name.LastIndexOf('/') + 1);
                if (name.StartsWith("xl/media/", StringComparison.OrdinalIgnoreCase))
                {
                    bool shown = places.TryGetValue(name, out List<Placement>? mine);
                    if (!shown && svgParts.Contains(name)) continue;   // kept with the picture it stands beside
                    byte[] bytes = zip.ReadWhole(e, name);
                    string type = WorkbookImage.Sniff(bytes);
                    if (type == "application/octet-stream" && PackageType(types, name) is string declared &&
                        declared.StartsWith("image/", StringComparison.OrdinalIgnoreCase))
                        type = declared;
                    foreach (Placement at in mine ?? new List<Placement> { new Placement(-1, 0, 0, WorkbookImage.OtherRole, null) })
                        data.Images.Add(new WorkbookImage("pic" + (++pic).ToString(CultureInfo.InvariantCulture), bytes,
                                                          at.Sheet < 0 ? null : data.Sheets[at.Sheet].Name, at.Row, at.Col, type)
                        {
                            Role = at.Role,
                            Svg = Svg(at.Svg),
                            Anchor = at.Anchor,
                        });
                }
                else if (name.StartsWith("xl/embeddings/", StringComparison.OrdinalIgnoreCase))
                    data.Oles.Add(new OleObject(data.Sheets[0].Name, ++ole, file, zip.ReadWhole(e, name)));
            }
            return data;
        }

        private static IReadOnlyList<string> SharedStrings(Package zip, string path)
        {
            var list = new List<string>();
            ZipArchiveEntry? e = zip.Entry(path);
            if (e is null) return list;
            using PartStream data = zip.Open(e, path);
            return Parse(data, () =>
            {
                using XmlReader r = XmlReader.Create(data, ReaderSettings);
                var text = new StringBuilder();
                while (Next(r, path))
                    if (r.NodeType == XmlNodeType.Element && r.LocalName == "si" && r.Depth == 1)
                        list.Add(ReadItem(r, path, text));
                return list;
            });
        }

        /// <summary>The number format of each cell style (cellXfs), from the styles part: its
        /// code (from the part's own numFmts, else the built-in id's) and the id the style is
        /// saved with again: a built-in id (below 164, also one the part gives a code of its
        /// own), <see cref="Sheet.OwnFormat"/> for a code the part numbers from 164, which
        /// stays the file's own even where a built-in id has the same code, 0 for General.
        /// Null when no style has a format.</summary>
        private static (string?[]? Formats, int[]? Ids) CellFormats(XDocument? doc)
        {
            if (doc?.Root is null) return (null, null);
            var custom = new Dictionary<int, string>();
            foreach (XElement f in doc.Root.Elements().Where(e => e.Name.LocalName == "numFmts").Elements().Where(e => e.Name.LocalName == "numFmt"))
                if (int.TryParse((string?)f.Attribute("numFmtId"), NumberStyles.None, CultureInfo.InvariantCulture, out int id) &&
                    (string?)f.Attribute("formatCode") is string code)
                    custom[id] = code;
            XElement? xfs = doc.Root.Elements().FirstOrDefault(e => e.Name.LocalName == "cellXfs");
            if (xfs is null) return (null, null);
            var formats = new List<string?>();
            var ids = new List<int>();
            bool any = false;
            foreach (XElement xf in xfs.Elements().Where(e => e.Name.LocalName == "xf"))
            {
                string? code = null;
                int saved = 0;
                if (int.TryParse((string?)xf.Attribute("numFmtId"), NumberStyles.None, CultureInfo.InvariantCulture, out int id) && id != 0)
                {
                    bool own = custom.TryGetValue(id, out code);
                    if (!own) code = NumberFormats.BuiltinCode(id);
                    if (code != null && code.Equals("General", StringComparison.OrdinalIgnoreCase)) code = null;
                    saved = id < NumberFormats.FirstCustomId ? id : own && code != null ? Sheet.OwnFormat : 0;
                }
                any |= code != null || saved != 0;
                formats.Add(code);
                ids.Add(saved);
            }
            return any ? (formats.ToArray(), ids.ToArray()) : (null, null);
        }

        /// <summary>The first font of the styles part, the workbook's default: its name and
        /// size (a size that is no positive number is 11, one past what applications take 409),
        /// family, character set and scheme where they are given as the schema has them.
        /// Null when the part gives no font with a name.</summary>
        private static WorkbookFont? DefaultFont(XDocument? styles)
        {
            XElement? font = styles?.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "fonts")?.Elements()
                                   .FirstOrDefault(e => e.Name.LocalName == "font");
            string? Val(string name) => (string?)font?.Elements().FirstOrDefault(e => e.Name.LocalName == name)?.Attribute("val");
            int? Int(string name, int max) =>
                int.TryParse(Val(name), NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite, CultureInfo.InvariantCulture, out int v) &&
                v >= 0 && v <= max ? v : null;
            string? name = Val("name");
            if (string.IsNullOrWhiteSpace(name)) return null;
            double size = Measure(Val("sz") ?? "", MaxFontSize) is double sz && sz > 0 ? sz : WorkbookFont.Default.Size;
            return new WorkbookFont(Unescape(name), size)
            {
                Family = Int("family", 14),
                Charset = Int("charset", 255),
                Scheme = Val("scheme") is "minor" or "major" or "none" ? Val("scheme") : null,
            };
        }

        /// <summary>A table's display name, else its name, else its part's name: the table is
        /// not kept, so a part that cannot be read only leaves it named by its part.</summary>
        private static string TableName(Package zip, string part)
        {
            try
            {
                XElement? table = LoadPart(zip, part)?.Root;
                return (string?)table?.Attribute("displayName") ?? (string?)table?.Attribute("name") ?? part;
            }
            catch (InvalidDataException)
            {
                return part;
            }
        }

        /// <summary>The workbook's defined names, each with its text, hidden state and scope
        /// (localSheetId, the position of a sheet of the workbook). A name without a name or
        /// scoped to a sheet the workbook lacks is left out.</summary>
        private static void ReadDefinedNames(XDocument workbook, WorkbookData data)
        {
            XElement? names = workbook.Root?.Elements().FirstOrDefault(e => e.Name.LocalName == "definedNames");
            foreach (XElement n in names?.Elements().Where(e => e.Name.LocalName == "definedName") ?? Enumerable.Empty<XElement>())
            {
                string? name = (string?)n.Attribute("name");
                if (string.IsNullOrWhiteSpace(name)) continue;
                Sheet? sheet = null;
                if ((string?)n.Attribute("localSheetId") is string local)
                {
                    if (!int.TryParse(local, NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite, CultureInfo.InvariantCulture, out int i) ||
                        i < 0 || i >= data.Sheets.Count)
                        continue;
                    sheet = data.Sheets[i];
                }
                data.Names.Add(new DefinedName(Unescape(name), Unescape(n.Value), sheet, Flag((string?)n.Attribute("hidden") ?? "")));
            }
        }
    }
}
