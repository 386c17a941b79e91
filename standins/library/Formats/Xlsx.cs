using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using System.Xml;
using System.Xml.Linq;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// Office Open XML workbooks (xlsx): a zip package of XML parts. The reader takes the
    /// workbook part, its relationships, shared strings, worksheets (cell types s, inlineStr,
    /// str, n, b, e, d and formulas, array formulas and dynamic arrays among them), the
    /// document creator and the 1904 date flag, and keeps pictures (xl/media) and embedded
    /// objects (xl/embeddings) as bytes. Worksheets are parsed only when a sheet is first
    /// used; the sheet's default row height and column width, its columns' widths and its
    /// rows' heights (with whether they are hidden) are read with its cells. The writer makes
    /// a minimal package with shared strings, numbers, booleans, error values and formulas
    /// (array formulas over their range) with their cached values, in the sheet's layout.
    /// </summary>
    internal static class Xlsx
    {
        private const string MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        private const string RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        private const string PkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
        // What a package may cost to read, judged by what its parts expand to, in all, against the
        // package's own size: at most ExpansionAllowance plus ExpansionFactor times the package,
        // and MaxTotalBytes whatever its size. Workbook parts deflate 5 to 20 times, very
        // repetitive sheets rarely past 100 (the factor, the ratio the reader once allowed a
        // single part); the allowance takes a small workbook however repetitive (32 parts of 4
        // MiB, which the reader once took at any ratio), while a zip bomb expands thousands of
        // times its size, past both. The sizes the package records are checked when it is opened
        // (refused then, before anything is inflated), and the bytes actually inflated are counted
        // against the same limit (parts read again, sheets parsed later), a part being refused the
        // moment it expands past its recorded size; so is the text a shared formula copies to the
        // cells that follow it, which a few bytes of XML give each cell. The writer keeps every
        // package it makes within the limit (a part compressing past it is stored). A part read
        // whole (pictures, embedded objects) may take what a byte array holds, a picture or
        // embedded object what the workbook's JSON carries (Json.MaxBinaryBytes); an XML part
        // read whole as a tree, MaxTreeNodes nodes.
        internal const long ExpansionAllowance = 128L << 20;
        internal const long ExpansionFactor = 100;
        // However large the package, its parts together expand to at most this.
        internal const long MaxTotalBytes = 8L << 30;
        private static readonly long MaxBufferedBytes = Array.MaxLength;
        private static readonly DateTimeOffset FixedTime = new DateTimeOffset(2000, 1, 1, 0, 0, 0, TimeSpan.Zero);

        // ---- reading ------------------------------------------------------------------------

        /// <summary>Deepest element nesting accepted in a part; real worksheets need about six
        /// levels. Deeper nesting is refused at once instead of exhausting the stack.</summary>
        internal const int MaxDepth = 64;

        /// <summary>The most XML nodes (elements, attributes and texts) a part read whole into a
        /// tree may hold. A tree takes about 60 bytes a node, 16 times the bytes of an empty
        /// element; real parts stay far below (a styles part of 64,000 formats, a drawing of
        /// 100,000 pictures, a workbook part of 500,000 defined names hold a few million). A
        /// part is counted on a first, streamed pass, so one past the bound is refused before
        /// any of it is kept.</summary>
        internal const int MaxTreeNodes = 8_000_000;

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
                data.Sheets.Add(new Sheet(name, sheet => LoadSheet(source, part, ctx, sheet)));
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

        /// <summary>Where a media part is shown: sheet index (-1: none), cell, role, the SVG
        /// part stored beside it (the asvg:svgBlip extension of its blip), if any, and a drawing
        /// picture's anchor.</summary>
        private sealed record Placement(int Sheet, int Row, int Col, string Role, string? Svg, PictureAnchor? Anchor = null);

        private const string SvgBlipUri = "{96DAC541-7B7A-43D3-8B79-37D633B846F1}";

        /// <summary>Media part to the places showing it, in sheet order and, within a sheet, in
        /// the order of its relationships and drawing anchors: drawing pictures at their anchor's
        /// cell, backgrounds and header/footer pictures (those of a sheet's VML drawing) at A1 of
        /// their sheet, pictures in cells (rich values) without a sheet.</summary>
        private static Dictionary<string, List<Placement>> Placements(Package zip, List<string> sheetParts)
        {
            var map = new Dictionary<string, List<Placement>>(StringComparer.OrdinalIgnoreCase);
            void Add(string media, Placement p)
            {
                if (!map.TryGetValue(media, out List<Placement>? list)) map[media] = list = new List<Placement>();
                list.Add(p);
            }
            void AddImages(string part, int sheet, string role)
            {
                foreach (var rel in Relationships(zip, part).Values)
                    if (rel.Type.EndsWith("/image", StringComparison.Ordinal)) Add(rel.Target, new Placement(sheet, 0, 0, role, null));
            }
            for (int i = 0; i < sheetParts.Count; i++)
            {
                foreach (var rel in Relationships(zip, sheetParts[i]).Values)
                {
                    if (rel.Type.EndsWith("/image", StringComparison.Ordinal))
                        Add(rel.Target, new Placement(i, 0, 0, WorkbookImage.BackgroundRole, null));
                    else if (rel.Type.EndsWith("/vmlDrawing", StringComparison.Ordinal))
                        AddImages(rel.Target, i, WorkbookImage.HeaderFooterRole);
                    else if (rel.Type.EndsWith("/drawing", StringComparison.Ordinal))
                        DrawingPlacements(zip, rel.Target, i, Add);
                }
            }
            foreach ((string name, _) in zip.Parts)
                if ((name.StartsWith("xl/richData/", StringComparison.OrdinalIgnoreCase) && !name.Contains("/_rels/", StringComparison.Ordinal)) ||
                    name.Equals("xl/cellimages.xml", StringComparison.OrdinalIgnoreCase))
                    AddImages(name, -1, WorkbookImage.CellRole);
            return map;
        }

        /// <summary>The pictures of a drawing: every blip of every anchor (a group holds several)
        /// at the anchor's top-left cell (A1 for an absolute anchor), with the SVG of its svgBlip
        /// extension and the anchor as the file gives it.</summary>
        private static void DrawingPlacements(Package zip, string drawingPart, int sheet, Action<string, Placement> add)
        {
            XDocument? drawing = LoadPart(zip, drawingPart);
            if (drawing?.Root is null) return;
            var media = Relationships(zip, drawingPart);
            string? Target(XElement e)
            {
                string? id = e.Attributes().FirstOrDefault(a => a.Name.LocalName == "embed" && a.Name.NamespaceName.Length > 0)?.Value;
                return id != null && media.TryGetValue(id, out var t) ? t.Target : null;
            }
            foreach (XElement element in drawing.Root.Elements())
            {
                // An anchor in markup compatibility form: its first choice holds it.
                XElement? anchor = element.Name.LocalName != "AlternateContent" ? element
                    : element.Elements().FirstOrDefault()?.Elements().FirstOrDefault();
                if (anchor is null) continue;
                PictureAnchor place = ReadAnchor(anchor);
                XElement? from = anchor.Elements().FirstOrDefault(e => e.Name.LocalName == "from");
                (int row, int col) = place.From is AnchorCell c ? (c.Row, c.Col) : (Coordinate(from, "row"), Coordinate(from, "col"));
                foreach (XElement blip in anchor.Descendants().Where(e => e.Name.LocalName == "blip"))
                {
                    if (Target(blip) is not string target) continue;
                    XElement? svg = blip.Descendants().FirstOrDefault(e => e.Name.LocalName == "svgBlip" &&
                                                                           (string?)e.Parent?.Attribute("uri") == SvgBlipUri);
                    add(target, new Placement(sheet, row, col, WorkbookImage.DrawingRole, svg is null ? null : Target(svg),
                                              WithFrames(place, anchor, blip)));
                }
            }
        }

        /// <summary>An anchor's kind, corners, position and size. A two-cell anchor without its
        /// bottom-right corner is read as a one-cell one (its picture's frame gives the size).</summary>
        private static PictureAnchor ReadAnchor(XElement anchor)
        {
            XElement? Child(string name) => anchor.Elements().FirstOrDefault(e => e.Name.LocalName == name);
            AnchorCell? Corner(string name)
            {
                XElement? c = Child(name);
                string? Part(string n) => c?.Elements().FirstOrDefault(e => e.Name.LocalName == n)?.Value.Trim();
                return int.TryParse(Part("col"), NumberStyles.None, CultureInfo.InvariantCulture, out int col) && col < CellRef.MaxColumns &&
                       int.TryParse(Part("row"), NumberStyles.None, CultureInfo.InvariantCulture, out int row) && row < CellRef.MaxRows &&
                       Emu(Part("colOff")) is long colOff && Emu(Part("rowOff")) is long rowOff
                    ? new AnchorCell(col, colOff, row, rowOff)
                    : null;
            }
            string kind = anchor.Name.LocalName;
            AnchorCell? to = kind == PictureAnchor.TwoCell ? Corner("to") : null;
            if (kind == PictureAnchor.TwoCell && to is null) kind = PictureAnchor.OneCell;
            string? editAs = to is null ? null : (string?)anchor.Attribute("editAs");
            XElement? pos = Child("pos");
            return new PictureAnchor(kind)
            {
                From = kind == PictureAnchor.Absolute ? null : Corner("from"),
                To = to,
                EditAs = editAs is "twoCell" or "oneCell" or "absolute" ? editAs : null,
                Position = kind == PictureAnchor.Absolute && Emu((string?)pos?.Attribute("x")) is long x && Emu((string?)pos?.Attribute("y")) is long y
                    ? (x, y) : null,
                Extent = kind == PictureAnchor.TwoCell ? null : Size(Child("ext")),
            };
        }

        /// <summary>The anchor with the frame of the shape showing the blip and those of the groups around it.</summary>
        private static PictureAnchor WithFrames(PictureAnchor place, XElement anchor, XElement blip)
        {
            static XElement? Xfrm(XElement shape) =>
                shape.Elements().FirstOrDefault(e => e.Name.LocalName is "spPr" or "grpSpPr")?.Elements().FirstOrDefault(e => e.Name.LocalName == "xfrm")
                ?? shape.Elements().FirstOrDefault(e => e.Name.LocalName == "xfrm");
            static ShapeFrame? Of(XElement? xfrm, string off, string ext)
            {
                XElement? o = xfrm?.Elements().FirstOrDefault(e => e.Name.LocalName == off);
                return Emu((string?)o?.Attribute("x")) is long x && Emu((string?)o?.Attribute("y")) is long y &&
                       Size(xfrm?.Elements().FirstOrDefault(e => e.Name.LocalName == ext)) is (long cx, long cy)
                    ? new ShapeFrame(x, y, cx, cy) : null;
            }
            // The shape is the blip's ancestor standing in the anchor or in a group.
            XElement shape = blip;
            while (shape.Parent != null && shape.Parent != anchor && shape.Parent.Name.LocalName != "grpSp") shape = shape.Parent;
            var groups = new List<GroupFrame>();
            for (XElement? g = shape.Parent; g != null && g != anchor; g = g.Parent)
                if (g.Name.LocalName == "grpSp")
                {
                    XElement? xfrm = Xfrm(g);
                    if (Of(xfrm, "off", "ext") is ShapeFrame outer && Of(xfrm, "chOff", "chExt") is ShapeFrame children)
                        groups.Insert(0, new GroupFrame(outer, children));
                    else
                        return place with { From = null, Position = null };   // a group placed nowhere the reader can tell
                }
            return place with { Picture = Of(Xfrm(shape), "off", "ext"), Groups = groups };
        }

        private static (long Cx, long Cy)? Size(XElement? ext) =>
            Emu((string?)ext?.Attribute("cx")) is long cx && cx >= 0 && Emu((string?)ext?.Attribute("cy")) is long cy && cy >= 0 ? (cx, cy) : null;

        private static long? Emu(string? text) =>
            long.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out long v) ? v : null;

        private static int Coordinate(XElement? from, string name)
        {
            string? text = from?.Elements().FirstOrDefault(e => e.Name.LocalName == name)?.Value;
            return int.TryParse(text, NumberStyles.None, CultureInfo.InvariantCulture, out int v) &&
                   v < (name == "row" ? CellRef.MaxRows : CellRef.MaxColumns) ? v : 0;
        }

        /// <summary>The content types of [Content_Types].xml: part names ("/xl/...") and extensions (".png").</summary>
        private static Dictionary<string, string> ContentTypes(Package zip)
        {
            var map = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
            XDocument? doc = LoadPart(zip, "[Content_Types].xml");
            foreach (XElement e in doc?.Root?.Elements() ?? Enumerable.Empty<XElement>())
            {
                string? type = (string?)e.Attribute("ContentType");
                string? key = e.Name.LocalName == "Default" ? "." + (string?)e.Attribute("Extension")
                            : e.Name.LocalName == "Override" ? "/" + ((string?)e.Attribute("PartName"))?.TrimStart('/') : null;
                if (key != null && type != null) map.TryAdd(key, type);
            }
            return map;
        }

        private static string? PackageType(Dictionary<string, string> types, string name)
        {
            if (types.TryGetValue("/" + name, out string? own)) return own;
            int dot = name.LastIndexOf('.');
            return dot >= 0 && types.TryGetValue(name.Substring(dot), out string? byExtension) ? byExtension : null;
        }

        /// <summary>A zip package whose part names are compared regardless of case, as the
        /// package format requires (writers differ in the case they use), with backslashes
        /// read as slashes (as some writers store them). A package whose parts would expand
        /// past <see cref="ExpansionLimit"/>, or holding a picture or embedded object the
        /// workbook's JSON cannot carry, is refused when opened; the bytes its parts inflate
        /// are counted in <see cref="Inflated"/>, which a package opened again to parse a sheet
        /// later shares.</summary>
        private sealed class Package : IDisposable
        {
            private readonly ZipArchive _zip;
            private readonly Dictionary<string, ZipArchiveEntry> _byName = new Dictionary<string, ZipArchiveEntry>(StringComparer.OrdinalIgnoreCase);
            private readonly List<(string Name, ZipArchiveEntry Entry)> _parts = new List<(string, ZipArchiveEntry)>();

            public Package(byte[] bytes, Inflation? inflated = null)
            {
                try
                {
                    _zip = new ZipArchive(new MemoryStream(bytes, writable: false), ZipArchiveMode.Read);
                }
                catch (InvalidDataException e)
                {
                    throw new InvalidDataException("The content is not an xlsx package (not a readable zip archive).", e);
                }
                foreach (ZipArchiveEntry e in _zip.Entries)
                {
                    string name = Normalize(e.FullName);
                    if (_byName.TryAdd(name, e)) _parts.Add((name, e));
                }
                if (SizeRefusal(_parts.Select(p => (p.Name, p.Entry.Length)), bytes.Length) is InvalidDataException refused)
                {
                    _zip.Dispose();
                    throw refused;
                }
                _parts.Sort((a, b) => string.CompareOrdinal(a.Name, b.Name));
                Inflated = inflated ?? new Inflation(bytes.Length);
            }

            private static string Normalize(string name) => name.Replace('\\', '/').TrimStart('/');

            /// <summary>The parts by their names (normalized), in ordinal order.</summary>
            public IReadOnlyList<(string Name, ZipArchiveEntry Entry)> Parts => _parts;

            /// <summary>What reading this package has inflated so far.</summary>
            public Inflation Inflated { get; }

            public ZipArchiveEntry? Entry(string name) => _byName.TryGetValue(Normalize(name), out ZipArchiveEntry? e) ? e : null;

            /// <summary>A part's data, which ends at the size the package records for it (read
            /// further, it is refused) and counts in <see cref="Inflated"/>; damage found while
            /// reading (a bad checksum, broken compressed data) names the part.</summary>
            public PartStream Open(ZipArchiveEntry e, string part)
            {
                try
                {
                    return new PartStream(e.Open(), part, e.Length, e.Crc32, Inflated);
                }
                catch (InvalidDataException x)
                {
                    throw new InvalidDataException($"The part '{part}' cannot be read: {x.Message}", x);
                }
            }

            /// <summary>A part read whole, into one array of the size the package records.</summary>
            public byte[] ReadWhole(ZipArchiveEntry e, string part)
            {
                if (e.Length > MaxBufferedBytes) throw new InvalidDataException($"The part '{part}' is larger than the {MaxBufferedBytes} bytes a part read whole may take.");
                using PartStream s = Open(e, part);
                var bytes = new byte[e.Length];
                s.ReadExactly(bytes);
                s.ReadToEnd();
                return bytes;
            }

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

        /// <summary>The most a package of <paramref name="size"/> bytes may expand to, in all:
        /// <see cref="ExpansionAllowance"/> plus <see cref="ExpansionFactor"/> times its size, and
        /// never more than <see cref="MaxTotalBytes"/>.</summary>
        internal static long ExpansionLimit(long size) =>
            size >= (MaxTotalBytes - ExpansionAllowance) / ExpansionFactor ? MaxTotalBytes : ExpansionAllowance + ExpansionFactor * size;

        private static bool IsPictureOrObject(string name) =>
            (name.StartsWith("xl/media/", StringComparison.OrdinalIgnoreCase) || name.StartsWith("xl/embeddings/", StringComparison.OrdinalIgnoreCase)) &&
            !name.EndsWith("/", StringComparison.Ordinal);

        /// <summary>Why the reader refuses a package of <paramref name="size"/> bytes for the
        /// sizes its parts record, or null: a picture or embedded object larger than the
        /// workbook's JSON carries, or parts that would expand past <see cref="ExpansionLimit"/>
        /// together (the largest of them named). The writer asks the same of what it makes.</summary>
        private static InvalidDataException? SizeRefusal(IEnumerable<(string Name, long Length)> parts, long size)
        {
            long limit = ExpansionLimit(size), total = 0, largest = -1;
            string largestName = "";
            foreach ((string name, long recorded) in parts)
            {
                long length = recorded < 0 ? long.MaxValue : recorded;
                if (length > Json.MaxBinaryBytes && IsPictureOrObject(name))
                    return new InvalidDataException(
                        $"The part '{name}' would expand to {length} bytes, more than the {Json.MaxBinaryBytes} bytes of a picture or embedded object the workbook's JSON can carry.");
                total = length > long.MaxValue - total ? long.MaxValue : total + length;
                if (length > largest) (largest, largestName) = (length, name);
            }
            return total <= limit ? null : new InvalidDataException(
                $"The part '{largestName}' would expand to {largest} bytes, and the package's parts to {total} bytes in all, " +
                $"more than the {limit} bytes a package of {size} bytes may expand to.");
        }

        /// <summary>The bytes a package's parts have inflated while it is read, its worksheets
        /// parsed later included; reading is refused once they pass what the package may expand
        /// to (a part read more than once, as by sheets sharing it, counting each time).</summary>
        private sealed class Inflation
        {
            private readonly long _size;
            private readonly long _limit;
            private long _used;

            public Inflation(long size)
            {
                _size = size;
                _limit = ExpansionLimit(size);
            }

            public void Add(int n, string part)
            {
                if (!Counted(n)) throw new InvalidDataException($"The part '{part}' expands the package's parts past {Limit}.");
            }

            /// <summary>Counts <paramref name="n"/> more; false once the count is past the limit.</summary>
            public bool Counted(long n) => Interlocked.Add(ref _used, n) <= _limit;

            /// <summary>The limit, as the errors refusing a package name it.</summary>
            public string Limit => $"the {_limit} bytes a package of {_size} bytes may expand to";

            /// <summary>Gives back what a read that failed inflated, so trying it again meets the same error.</summary>
            public void Return(long n) => Interlocked.Add(ref _used, -n);
        }

        /// <summary>A part's decompressed data, naming the part in the errors reading it
        /// raises, counted in its package's inflated bytes as it comes; at its end, its size
        /// and checksum are compared with those the package records.</summary>
        private sealed class PartStream : Stream
        {
            private readonly Stream _inner;
            private readonly string _part;
            private readonly long _length;
            private readonly uint _crc;
            private readonly Inflation _inflated;
            private uint _state = 0xFFFFFFFF;
            private long _read;
            private bool _checked;

            public PartStream(Stream inner, string part, long length, uint crc, Inflation inflated)
            {
                _inner = inner;
                _part = part;
                _length = length;
                _crc = crc;
                _inflated = inflated;
            }

            /// <summary>The bytes inflated so far.</summary>
            public long Inflated => _read;

            public override int Read(byte[] buffer, int offset, int count) => Read(buffer.AsSpan(offset, count));

            public override int Read(Span<byte> buffer)
            {
                int n;
                try
                {
                    n = _inner.Read(buffer);
                }
                catch (InvalidDataException x)
                {
                    throw new InvalidDataException($"The part '{_part}' is damaged: {x.Message}", x);
                }
                if (n > 0)
                {
                    _read += n;
                    _inflated.Add(n, _part);
                    if (_read > _length)
                        throw new InvalidDataException($"The part '{_part}' is damaged: it expands to more than the {_length} bytes the package records.");
                    _state = Crc32.Update(_state, buffer.Slice(0, n));
                }
                else if (buffer.Length > 0 && !_checked)
                {
                    _checked = true;
                    if (_read != _length || ~_state != _crc)
                        throw new InvalidDataException($"The part '{_part}' is damaged: its data does not match the size and checksum the package records.");
                }
                return n;
            }

            /// <summary>Reads what a reader left of the part, so its checksum is compared too.</summary>
            public void ReadToEnd()
            {
                var rest = new byte[16384];
                while (Read(rest) > 0) { }
            }

            public override bool CanRead => true;
            public override bool CanSeek => false;
            public override bool CanWrite => false;
            public override long Length => throw new NotSupportedException();
            public override long Position { get => throw new NotSupportedException(); set => throw new NotSupportedException(); }
            public override void Flush() { }
            public override long Seek(long offset, SeekOrigin origin) => throw new NotSupportedException();
            public override void SetLength(long value) => throw new NotSupportedException();
            public override void Write(byte[] buffer, int offset, int count) => throw new NotSupportedException();

            protected override void Dispose(bool disposing)
            {
                if (disposing) _inner.Dispose();
                base.Dispose(disposing);
            }
        }

        /// <summary>The checksum of zip parts (CRC-32, reflected polynomial 0xEDB88320), eight bytes a step.</summary>
        private static class Crc32
        {
            private static readonly uint[] Table = Build();

            private static uint[] Build()
            {
                var t = new uint[8 * 256];
                for (uint i = 0; i < 256; i++)
                {
                    uint c = i;
                    for (int k = 0; k < 8; k++) c = (c & 1) != 0 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
                    t[i] = c;
                }
                for (int i = 0; i < 256; i++)
                    for (int s = 1; s < 8; s++)
                        t[s * 256 + i] = (t[(s - 1) * 256 + i] >> 8) ^ t[t[(s - 1) * 256 + i] & 0xFF];
                return t;
            }

            [MethodImpl(MethodImplOptions.AggressiveOptimization)]
            public static uint Update(uint crc, ReadOnlySpan<byte> data)
            {
                uint[] t = Table;
                int i = 0;
                for (; i + 8 <= data.Length; i += 8)
                {
                    uint a = crc ^ System.Buffers.Binary.BinaryPrimitives.ReadUInt32LittleEndian(data.Slice(i));
                    uint b = System.Buffers.Binary.BinaryPrimitives.ReadUInt32LittleEndian(data.Slice(i + 4));
                    crc = t[7 * 256 + (a & 0xFF)] ^ t[6 * 256 + ((a >> 8) & 0xFF)] ^ t[5 * 256 + ((a >> 16) & 0xFF)] ^ t[4 * 256 + (a >> 24)] ^
                          t[3 * 256 + (b & 0xFF)] ^ t[2 * 256 + ((b >> 8) & 0xFF)] ^ t[256 + ((b >> 16) & 0xFF)] ^ t[b >> 24];
                }
                for (; i < data.Length; i++) crc = t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
                return crc;
            }
        }

        /// <summary>Runs a reader over a part, naming the part when its XML is not well formed.</summary>
        private static T Parse<T>(string part, Func<T> read)
        {
            try
            {
                return read();
            }
            catch (XmlException x)
            {
                throw new InvalidDataException($"The part '{part}' is not well-formed XML: {x.Message}", x);
            }
        }

        /// <summary>Reads a worksheet part as a stream of nodes: cells with their values and
        /// formulas, shared formulas expanded to each cell they cover. The text a shared formula
        /// gives the cells that follow it is counted in the package's inflated bytes, as the
        /// text of a formula written out in its cell is (a character as a byte): a package
        /// that copies a long formula to many cells is refused once it passes its limit.</summary>
        private static void LoadSheet(SheetSource source, string part, SheetContext ctx, Sheet sheet) =>
            Parse(part, () =>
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
                        using (XmlReader r = XmlReader.Create(data, ReaderSettings))
                            ReadSheetData(r, part, ctx, sheet, inflated, ref copied);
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
                return 0;
            });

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

        // The largest sizes spreadsheet applications take: a row 409 points high, a column 255
        // characters wide, a font of 409 points.
        internal const double MaxRowHeight = 409, MaxColumnWidth = 255, MaxFontSize = 409;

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

        private static IReadOnlyList<string> SharedStrings(Package zip, string path)
        {
            var list = new List<string>();
            ZipArchiveEntry? e = zip.Entry(path);
            if (e is null) return list;
            return Parse(path, () =>
            {
                using PartStream data = zip.Open(e, path);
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

        /// <summary>A small part as a tree. A first pass streams the part, keeping nothing, and
        /// refuses nesting deeper than <see cref="MaxDepth"/> (building and walking such a tree
        /// recurses) and more than <see cref="MaxTreeNodes"/> nodes (a tree costs many times its
        /// bytes); the tree is then built from the part inflated again, which counts once in
        /// the package's inflated bytes, as it did when it was read once.</summary>
        private static XDocument? LoadPart(Package zip, string path)
        {
            ZipArchiveEntry? e = zip.Entry(path);
            if (e is null) return null;
            return Parse(path, () =>
            {
                using (PartStream data = zip.Open(e, path))
                {
                    using (XmlReader scan = XmlReader.Create(data, ReaderSettings))
                    {
                        long nodes = 0;
                        while (Next(scan, path))
                            if (scan.NodeType != XmlNodeType.EndElement && (nodes += 1 + scan.AttributeCount) > MaxTreeNodes)
                                throw new InvalidDataException(
                                    $"The part '{path}' holds more than {MaxTreeNodes} XML nodes (elements, attributes and texts), the most a part read whole may hold.");
                    }
                    data.ReadToEnd();
                    zip.Inflated.Return(data.Inflated);
                }
                using PartStream again = zip.Open(e, path);
                XDocument doc;
                using (XmlReader r = XmlReader.Create(again, ReaderSettings))
                    doc = XDocument.Load(r);
                again.ReadToEnd();
                return doc;
            });
        }

        // ---- writing ------------------------------------------------------------------------

        private const string DrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
        private const string DrawingMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
        private const string OleType = "application/vnd.openxmlformats-officedocument.oleObject";
        private const string BackgroundId = "rIdBackground";

        /// <summary>The picture formats a drawing can show, by content type, with the extension
        /// of their part. WebP is read by current spreadsheet applications (Microsoft 365,
        /// LibreOffice 7.4 and later); SVG is not among them, as a drawing shows it only
        /// beside a PNG (see <see cref="WorkbookImage.Svg"/>).</summary>
        private static readonly Dictionary<string, string> PictureExtensions = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase)
        {
            ["image/png"] = "png", ["image/jpeg"] = "jpeg", ["image/gif"] = "gif", ["image/bmp"] = "bmp",
            ["image/tiff"] = "tiff", ["image/x-emf"] = "emf", ["image/x-wmf"] = "wmf", ["image/webp"] = "webp",
        };

        private const string SvgType = "image/svg+xml";

        /// <summary>A picture as written: its media part and, for one with an SVG, the SVG's part.</summary>
        private sealed record PicturePart(WorkbookImage Image, string Media, string? SvgMedia);

        private sealed record OlePart(OleObject Object, string Name);

        /// <summary>What a sheet holds besides its cells: its drawing's pictures, its background
        /// and its embedded objects.</summary>
        private sealed class SheetParts
        {
            public readonly List<PicturePart> Pictures = new List<PicturePart>();
            public PicturePart? Background;
            public readonly List<OlePart> Oles = new List<OlePart>();
        }

        /// <summary>Where each picture and embedded object goes, per sheet, with its part names;
        /// pictures sharing their bytes (one picture shown in several places) share a media part.
        /// A picture the package cannot hold in its role (a format no drawing shows, a role the
        /// library does not write, a sheet the workbook does not have, an anchor outside the
        /// sheet) is left out, and said in <paramref name="leftOut"/>.</summary>
        private static (SheetParts[] Sheets, List<(string Name, byte[] Data)> Media) Embedded(
            IReadOnlyList<Sheet> sheets, int n, IReadOnlyList<WorkbookImage> images, IReadOnlyList<OleObject> oles, IList<string>? leftOut)
        {
            // The first sheet of each name, looked up once per picture or object.
            var indexOf = new Dictionary<string, int>(StringComparer.Ordinal);
            for (int i = 0; i < sheets.Count; i++) indexOf.TryAdd(sheets[i].Name, i);
            int SheetIndex(string? name) => name is null ? 0 : indexOf.TryGetValue(name, out int i) ? i : -1;
            var parts = new SheetParts[n];
            for (int i = 0; i < n; i++) parts[i] = new SheetParts();
            var media = new List<(string, byte[])>();
            var named = new Dictionary<byte[], string>(ReferenceEqualityComparer.Instance);
            string digits = new string('0', images.Count.ToString(CultureInfo.InvariantCulture).Length);
            string Media(int k, byte[] data, string ext)
            {
                if (named.TryGetValue(data, out string? name)) return name;
                name = "image" + (k + 1).ToString(digits, CultureInfo.InvariantCulture) + "." + ext;
                named.Add(data, name);
                media.Add((name, data));
                return name;
            }
            for (int k = 0; k < images.Count; k++)
            {
                WorkbookImage img = images[k];
                int sheet = SheetIndex(img.Sheet);
                bool drawing = img.Role == WorkbookImage.DrawingRole, background = img.Role == WorkbookImage.BackgroundRole;
                string? why = img.Role switch
                {
                    WorkbookImage.HeaderFooterRole => "a header or footer picture, which the library does not write",
                    WorkbookImage.CellRole => "a picture in a cell, which the library does not write",
                    WorkbookImage.OtherRole => "a picture the file showed on no sheet (such as a chart's or shape's fill), which the library does not write",
                    _ when !drawing && !background => $"a picture in the role '{img.Role}', which the library does not write",
                    _ when img.ContentType.Equals(SvgType, StringComparison.OrdinalIgnoreCase) =>
                        "an SVG picture without the PNG that an xlsx drawing shows in its place",
                    _ when !PictureExtensions.ContainsKey(img.ContentType) => $"{img.ContentType} is not a picture format an xlsx drawing shows",
                    _ when sheet < 0 => $"on sheet '{img.Sheet}', which the workbook does not have",
                    _ when drawing && img.Anchor is PictureAnchor a && !Placed(a) =>
                        "a picture whose place in its drawing could not be read, which the library does not move",
                    _ when img.Row < 0 || img.Row >= CellRef.MaxRows || img.Col < 0 || img.Col >= CellRef.MaxColumns =>
                        $"anchored outside the sheet, row {img.Row}, column {img.Col}",
                    _ when background && parts[sheet].Background != null => $"a second background of sheet '{sheets[sheet].Name}'",
                    _ => null,
                };
                if (why != null)
                {
                    leftOut?.Add($"{img.PicId} ({why}); it stays in the workbook");
                    continue;
                }
                // Only a drawing's blip carries an SVG beside its picture.
                var part = new PicturePart(img, Media(k, img.Data, PictureExtensions[img.ContentType]),
                                           img.Svg is null || !drawing ? null : Media(k, img.Svg, "svg"));
                if (background) parts[sheet].Background = part;
                else parts[sheet].Pictures.Add(part);
            }
            // Embedded objects keep their label as part name where it is one, so they read back under it.
            var used = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
            for (int k = 0; k < oles.Count; k++)
            {
                OleObject o = oles[k];
                string name = o.Label != null && SafePartName.IsMatch(o.Label) && used.Add(o.Label) ? o.Label : "";
                for (int j = k + 1; name.Length == 0; j++)
                    if (used.Add("oleObject" + j.ToString(CultureInfo.InvariantCulture) + ".bin")) name = "oleObject" + j.ToString(CultureInfo.InvariantCulture) + ".bin";
                parts[Math.Max(0, SheetIndex(o.Sheet))].Oles.Add(new OlePart(o, name));
            }
            return (parts, media);
        }

        /// <summary>Whether an anchor says where its picture stands, so the drawing can show it there.</summary>
        private static bool Placed(PictureAnchor a) => a.Kind switch
        {
            PictureAnchor.TwoCell => a.From != null && a.To != null,
            PictureAnchor.OneCell => a.From != null,
            PictureAnchor.Absolute => a.Position != null,
            _ => false,
        };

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

        private static readonly Regex SafePartName = new Regex(@"^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}\.[A-Za-z0-9]{1,8}$", RegexOptions.CultureInvariant);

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
            var texts = new SharedTexts();
            long least = Least(sheets, texts, null) + media.Sum(m => (long)m.Data.Length) + parts.Sum(p => p.Oles.Sum(o => (long)o.Object.Data.Length));
            ExportSize.Check("xlsx package", least, MaxTotalBytes, "bytes", "bytes any package may expand to and read back",
                             tally => Least(sheets, texts, tally));
            var stored = new HashSet<string>(StringComparer.Ordinal);
            while (true)
            {
                byte[] package = Write(sheets, settings, names, n, parts, media, texts, stored, workbook);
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
                                    SheetParts[] parts, List<(string Name, byte[] Data)> media, SharedTexts texts, IReadOnlySet<string> stored, BookParts book)
        {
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
                    if (texts.Count > 0) Override(w, ct, "/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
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
                    if (texts.Count > 0) Rel(w, "rId" + (n + 3), RelNs + "/sharedStrings", "sharedStrings.xml");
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
                Part(zip, "xl/styles.xml", w => WriteStyles(w, styles, book.Font));
                if (texts.Count > 0) Part(zip, "xl/sharedStrings.xml", texts.Write);
                if (dynamicArrays) Blob(zip, "xl/metadata.xml", Encoding.UTF8.GetBytes(DynamicArrayMetadataPart));
                foreach ((string name, byte[] data) in media) Blob(zip, "xl/media/" + name, data);
            }
            return ms.ToArray();
        }

        /// <summary>A sheet's drawing, each picture with its media part: one read from a drawing
        /// in its anchor, groups and frame as the file had them, one placed by cell alone in a
        /// one-cell anchor at its cell, at its own pixel size.</summary>
        private static void WriteDrawing(PartWriter zip, int number, List<PicturePart> pictures)
        {
            static void Corner(XmlWriter w, string name, AnchorCell c)
            {
                w.WriteStartElement("xdr", name, DrawingNs);
                w.WriteElementString("xdr", "col", DrawingNs, c.Col.ToString(CultureInfo.InvariantCulture));
                w.WriteElementString("xdr", "colOff", DrawingNs, c.ColOff.ToString(CultureInfo.InvariantCulture));
                w.WriteElementString("xdr", "row", DrawingNs, c.Row.ToString(CultureInfo.InvariantCulture));
                w.WriteElementString("xdr", "rowOff", DrawingNs, c.RowOff.ToString(CultureInfo.InvariantCulture));
                w.WriteEndElement();
            }
            static void Point(XmlWriter w, string prefix, string ns, string name, long x, long y)
            {
                w.WriteStartElement(prefix, name, ns);
                w.WriteAttributeString("x", x.ToString(CultureInfo.InvariantCulture));
                w.WriteAttributeString("y", y.ToString(CultureInfo.InvariantCulture));
                w.WriteEndElement();
            }
            Part(zip, $"xl/drawings/drawing{number}.xml", w =>
            {
                w.WriteStartElement("xdr", "wsDr", DrawingNs);
                w.WriteAttributeString("xmlns", "a", null, DrawingMainNs);
                w.WriteAttributeString("xmlns", "r", null, RelNs);
                int shapeId = 1;
                for (int k = 0; k < pictures.Count; k++)
                {
                    WorkbookImage img = pictures[k].Image;
                    PictureAnchor anchor = img.Anchor ?? new PictureAnchor(PictureAnchor.OneCell) { From = new AnchorCell(img.Col, 0, img.Row, 0) };
                    // The size shown: the anchor's, else the picture's frame, else its own pixel size.
                    (long cx, long cy) = anchor.Extent ?? (anchor.Picture is ShapeFrame f ? (f.Cx, f.Cy) : PictureSize(img.Data));
                    string rid = "rId" + (k + 1).ToString(CultureInfo.InvariantCulture);
                    w.WriteStartElement("xdr", anchor.Kind, DrawingNs);
                    if (anchor.EditAs != null) w.WriteAttributeString("editAs", anchor.EditAs);
                    if (anchor.From is AnchorCell from) Corner(w, "from", from);
                    if (anchor.To is AnchorCell to) Corner(w, "to", to);
                    if (anchor.Position is (long x, long y)) Point(w, "xdr", DrawingNs, "pos", x, y);
                    if (anchor.Kind != PictureAnchor.TwoCell) Extent(w, "xdr", DrawingNs, cx, cy);
                    foreach (GroupFrame g in anchor.Groups)
                    {
                        w.WriteStartElement("xdr", "grpSp", DrawingNs);
                        w.WriteStartElement("xdr", "nvGrpSpPr", DrawingNs);
                        w.WriteStartElement("xdr", "cNvPr", DrawingNs);
                        w.WriteAttributeString("id", (++shapeId).ToString(CultureInfo.InvariantCulture));
                        w.WriteAttributeString("name", "Group " + shapeId.ToString(CultureInfo.InvariantCulture));
                        w.WriteEndElement();
                        w.WriteElementString("xdr", "cNvGrpSpPr", DrawingNs, "");
                        w.WriteEndElement();
                        w.WriteStartElement("xdr", "grpSpPr", DrawingNs);
                        w.WriteStartElement("a", "xfrm", DrawingMainNs);
                        Point(w, "a", DrawingMainNs, "off", g.Outer.X, g.Outer.Y);
                        Extent(w, "a", DrawingMainNs, g.Outer.Cx, g.Outer.Cy);
                        Point(w, "a", DrawingMainNs, "chOff", g.Children.X, g.Children.Y);
                        Extent(w, "a", DrawingMainNs, g.Children.Cx, g.Children.Cy, "chExt");
                        w.WriteEndElement();
                        w.WriteEndElement();
                    }
                    w.WriteStartElement("xdr", "pic", DrawingNs);
                    w.WriteStartElement("xdr", "nvPicPr", DrawingNs);
                    w.WriteStartElement("xdr", "cNvPr", DrawingNs);
                    w.WriteAttributeString("id", (++shapeId).ToString(CultureInfo.InvariantCulture));
                    w.WriteAttributeString("name", "Picture " + (k + 1).ToString(CultureInfo.InvariantCulture));
                    w.WriteEndElement();
                    w.WriteStartElement("xdr", "cNvPicPr", DrawingNs);
                    w.WriteStartElement("a", "picLocks", DrawingMainNs);
                    w.WriteAttributeString("noChangeAspect", "1");
                    w.WriteEndElement();
                    w.WriteEndElement();
                    w.WriteEndElement();
                    w.WriteStartElement("xdr", "blipFill", DrawingNs);
                    w.WriteStartElement("a", "blip", DrawingMainNs);
                    w.WriteAttributeString("r", "embed", RelNs, rid);
                    if (pictures[k].SvgMedia != null)
                    {
                        // The SVG beside its PNG, as current applications store it.
                        w.WriteStartElement("a", "extLst", DrawingMainNs);
                        w.WriteStartElement("a", "ext", DrawingMainNs);
                        w.WriteAttributeString("uri", SvgBlipUri);
                        w.WriteStartElement("asvg", "svgBlip", "http://schemas.microsoft.com/office/drawing/2016/SVG/main");
                        w.WriteAttributeString("r", "embed", RelNs, rid + "s");
                        w.WriteEndElement();
                        w.WriteEndElement();
                        w.WriteEndElement();
                    }
                    w.WriteEndElement();
                    w.WriteStartElement("a", "stretch", DrawingMainNs);
                    w.WriteStartElement("a", "fillRect", DrawingMainNs);
                    w.WriteEndElement();
                    w.WriteEndElement();
                    w.WriteEndElement();
                    w.WriteStartElement("xdr", "spPr", DrawingNs);
                    // A two-cell anchor's picture without a frame of its own takes its size from its cells.
                    if (anchor.Picture != null || anchor.Kind != PictureAnchor.TwoCell)
                    {
                        w.WriteStartElement("a", "xfrm", DrawingMainNs);
                        ShapeFrame shown = anchor.Picture ?? new ShapeFrame(anchor.Position?.X ?? 0, anchor.Position?.Y ?? 0, cx, cy);
                        Point(w, "a", DrawingMainNs, "off", shown.X, shown.Y);
                        Extent(w, "a", DrawingMainNs, shown.Cx, shown.Cy);
                        w.WriteEndElement();
                    }
                    w.WriteStartElement("a", "prstGeom", DrawingMainNs);
                    w.WriteAttributeString("prst", "rect");
                    w.WriteStartElement("a", "avLst", DrawingMainNs);
                    w.WriteEndElement();
                    w.WriteEndElement();
                    w.WriteEndElement();
                    w.WriteEndElement();
                    foreach (GroupFrame _ in anchor.Groups) w.WriteEndElement();
                    w.WriteStartElement("xdr", "clientData", DrawingNs);
                    w.WriteEndElement();
                    w.WriteEndElement();
                }
                w.WriteEndElement();
            });
            Part(zip, $"xl/drawings/_rels/drawing{number}.xml.rels", w =>
            {
                w.WriteStartElement("Relationships", PkgRelNs);
                for (int k = 0; k < pictures.Count; k++)
                {
                    string rid = "rId" + (k + 1).ToString(CultureInfo.InvariantCulture);
                    Rel(w, rid, RelNs + "/image", "../media/" + pictures[k].Media);
                    if (pictures[k].SvgMedia is string svg) Rel(w, rid + "s", RelNs + "/image", "../media/" + svg);
                }
                w.WriteEndElement();
            });
        }

        private static void Extent(XmlWriter w, string prefix, string ns, long cx, long cy, string name = "ext")
        {
            w.WriteStartElement(prefix, name, ns);
            w.WriteAttributeString("cx", cx.ToString(CultureInfo.InvariantCulture));
            w.WriteAttributeString("cy", cy.ToString(CultureInfo.InvariantCulture));
            w.WriteEndElement();
        }

        /// <summary>A picture's size in EMU (9525 per pixel at 96 dpi) from its PNG, GIF, BMP,
        /// WebP or JPEG header; 96 by 96 pixels when the header does not tell.</summary>
        internal static (long Cx, long Cy) PictureSize(byte[] d)
        {
            static int Be(byte[] b, int i, int n) { int v = 0; for (int k = 0; k < n; k++) v = (v << 8) | b[i + k]; return v; }
            int w = 0, h = 0;
            if (d.Length >= 24 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') (w, h) = (Be(d, 16, 4), Be(d, 20, 4));
            else if (d.Length >= 10 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F') (w, h) = (d[6] | d[7] << 8, d[8] | d[9] << 8);
            else if (d.Length >= 26 && d[0] == 'B' && d[1] == 'M') (w, h) = (BitConverter.ToInt32(d, 18), Math.Abs(BitConverter.ToInt32(d, 22)));
            else if (d.Length >= 30 && d[0] == 'R' && d[8] == 'W' && d[12] == 'V' && d[13] == 'P' && d[14] == '8')
                (w, h) = d[15] switch
                {
                    (byte)'X' => (1 + (d[24] | d[25] << 8 | d[26] << 16), 1 + (d[27] | d[28] << 8 | d[29] << 16)),
                    (byte)'L' => (1 + ((d[21] | d[22] << 8) & 0x3FFF), 1 + ((d[22] >> 6 | d[23] << 2 | d[24] << 10) & 0x3FFF)),
                    _ => ((d[26] | d[27] << 8) & 0x3FFF, (d[28] | d[29] << 8) & 0x3FFF),
                };
            else if (d.Length >= 4 && d[0] == 0xFF && d[1] == 0xD8)
            {
                for (int i = 2; i + 9 < d.Length && d[i] == 0xFF;)
                {
                    byte marker = d[i + 1];
                    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                    {
                        (h, w) = (Be(d, i + 5, 2), Be(d, i + 7, 2));
                        break;
                    }
                    i += 2 + Be(d, i + 2, 2);
                }
            }
            if (w <= 0 || h <= 0 || w > 100000 || h > 100000) (w, h) = (96, 96);
            return (w * 9525L, h * 9525L);
        }

        private static void Blob(PartWriter zip, string name, byte[] data)
        {
            using Stream s = zip.Create(name);
            s.Write(data);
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
                w.WriteElementString("v", MainNs, texts.IndexOf(s).ToString(CultureInfo.InvariantCulture));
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

        /// <summary>The bytes the package's parts take at least, uncompressed: each text of a
        /// cell once (gathered into <paramref name="texts"/>, its shared strings) and each
        /// formula in every cell holding it (see <see cref="ExportSize"/>); the formulas told to
        /// <paramref name="tally"/> when given.</summary>
        private static long Least(IReadOnlyList<Sheet> sheets, SharedTexts texts, Repeats? tally)
        {
            long n = 0;
            foreach (Sheet sheet in sheets)
            {
                IReadOnlyDictionary<(int Row, int Col), string> formulas = sheet.Formulas;
                foreach (var kv in sheet.Cells)
                {
                    n += "<c r=\"A1\"/>".Length;
                    if (kv.Value is string s && (formulas.Count == 0 || !formulas.ContainsKey(kv.Key)) && texts.Add(s, tally is null)) n += s.Length;
                }
                foreach (string f in formulas.Values)
                {
                    n += f.Length - 1;
                    tally?.Text(f, "formula", f.Length - 1);
                }
            }
            return n;
        }

        /// <summary>The texts of the package's cells, each once, in the order first met, as the
        /// shared strings part holds them; a cell of text refers to its text by index (t="s"),
        /// as spreadsheet applications save them, so a text in many cells is written once.</summary>
        private sealed class SharedTexts
        {
            // A long text is found by its object first: the cells read from one shared string
            // hold the same one, which is then hashed once however many cells show it.
            private const int ByObjectFrom = 64;
            private readonly Dictionary<string, int> _byObject = new Dictionary<string, int>(ReferenceEqualityComparer.Instance);
            private readonly Dictionary<string, int> _byText = new Dictionary<string, int>(StringComparer.Ordinal);
            private readonly List<string> _texts = new List<string>();
            private long _uses;

            public int Count => _texts.Count;

            /// <summary>Counts a use of <paramref name="s"/> (when <paramref name="use"/>); true
            /// when it is a text not met before.</summary>
            public bool Add(string s, bool use = true)
            {
                if (use) _uses++;
                bool byObject = s.Length >= ByObjectFrom;
                if (byObject && _byObject.ContainsKey(s)) return false;
                bool added = !_byText.TryGetValue(s, out int i);
                if (added)
                {
                    _byText.Add(s, i = _texts.Count);
                    _texts.Add(s);
                }
                if (byObject) _byObject.Add(s, i);
                return added;
            }

            public int IndexOf(string s) =>
                s.Length >= ByObjectFrom && _byObject.TryGetValue(s, out int i) ? i : _byText[s];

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

        /// <summary>Most characters of a sheet's name.</summary>
        internal const int MaxSheetName = 31;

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
