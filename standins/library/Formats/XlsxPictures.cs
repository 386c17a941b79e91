// Pictures and embedded objects in both directions: where a package shows its media (drawing
// anchors, backgrounds, header and footer pictures, pictures in cells) as it is read, and the
// drawings, media and embeddings parts a saved package holds for them.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;
using System.Xml;
using System.Xml.Linq;

namespace Orlask.SheetVellum.Formats
{
    internal static partial class Xlsx
    {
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

        // Written: the drawings, media and embeddings parts of a saved package.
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

        private static readonly Regex SafePartName = new Regex(@"^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}\.[A-Za-z0-9]{1,8}$", RegexOptions.CultureInvariant);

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
    }
}
