// The xlsx package and its limits: what a package may expand to and how deep and large its
// parts may be, the count of what its parts inflate, the stream of one part with its size
// and checksum checked, parts read whole as trees, relationships, content types, and the
// escaping of text both directions share. The reader and the writer are in XlsxReader.cs,
// XlsxSheetReader.cs, XlsxPictures.cs and XlsxWriter.cs.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.IO.Hashing;
using System.Linq;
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
    internal static partial class Xlsx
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
        // embedded object what the workbook's JSON carries (Json.MaxBinaryBytes); the XML parts
        // read whole as trees, MaxTreeNodes nodes together.
        internal const long ExpansionAllowance = 128L << 20;
        internal const long ExpansionFactor = 100;
        // However large the package, its parts together expand to at most this.
        internal const long MaxTotalBytes = 8L << 30;
        private static readonly long MaxBufferedBytes = Array.MaxLength;

        /// <summary>Deepest element nesting accepted in a part; real worksheets need about six
        /// levels. Deeper nesting is refused at once instead of exhausting the stack.</summary>
        internal const int MaxDepth = 64;

        /// <summary>The most XML nodes (elements, attributes and texts) the parts of a package
        /// read whole into trees may hold together, a part read twice counting twice. A tree
        /// takes about 60 bytes a node, 16 times the bytes of an empty element; real packages
        /// stay far below (a styles part of 64,000 formats, a drawing of 100,000 pictures, a
        /// workbook part of 500,000 defined names hold a few million). A part is counted on a
        /// first, streamed pass, so the one taking the count past the bound is refused before
        /// any of it is kept.</summary>
        internal const int MaxTreeNodes = 8_000_000;

        private static readonly XmlReaderSettings ReaderSettings = new XmlReaderSettings
        {
            DtdProcessing = DtdProcessing.Prohibit,
            XmlResolver = null,
            IgnoreComments = true,
            IgnoreProcessingInstructions = true,
        };

        // The largest sizes spreadsheet applications take: a row 409 points high, a column 255
        // characters wide, a font of 409 points.
        internal const double MaxRowHeight = 409, MaxColumnWidth = 255, MaxFontSize = 409;

        /// <summary>Most characters of a sheet's name.</summary>
        internal const int MaxSheetName = 31;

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
            private long _treeNodes;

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

            /// <summary>The nodes parts read whole as trees may still hold, of <see cref="MaxTreeNodes"/>.</summary>
            public long TreeNodesLeft => MaxTreeNodes - Interlocked.Read(ref _treeNodes);

            /// <summary>Counts the nodes of one more tree; false once all counted pass <see cref="MaxTreeNodes"/>.</summary>
            public bool CountTreeNodes(long n) => Interlocked.Add(ref _treeNodes, n) <= MaxTreeNodes;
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
            // The CRC-32 of the data read so far, which zip records for each part.
            private readonly Crc32 _checksum = new Crc32();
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

            /// <summary>The part's name.</summary>
            public string Part => _part;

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
                    _checksum.Append(buffer.Slice(0, n));
                }
                else if (buffer.Length > 0 && !_checked)
                {
                    _checked = true;
                    if (_read != _length || _checksum.GetCurrentHashAsUInt32() != _crc)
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

        /// <summary>Runs a reader over a part's data, naming the part when its XML is not well
        /// formed, unless the data itself is damaged: the rest of it is then read, so that a size
        /// or checksum not matching what the package records is the error, as it is for data
        /// read to its end (damaged data reads as XML broken anywhere before its end).</summary>
        private static T Parse<T>(PartStream data, Func<T> read)
        {
            try
            {
                return read();
            }
            catch (XmlException x)
            {
                data.ReadToEnd();
                throw new InvalidDataException($"The part '{data.Part}' is not well-formed XML: {x.Message}", x);
            }
        }

        /// <summary>A small part as a tree. A first pass streams the part, keeping nothing, and
        /// refuses nesting deeper than <see cref="MaxDepth"/> (building and walking such a tree
        /// recurses) and nodes past what is left of the package's <see cref="MaxTreeNodes"/> (a
        /// tree costs many times its bytes, and every part read whole counts, so however many
        /// parts a package holds its trees take about that budget's memory at most); the tree is
        /// then built from the part inflated again, which counts once in the package's inflated
        /// bytes, as it did when it was read once.</summary>
        private static XDocument? LoadPart(Package zip, string path)
        {
            ZipArchiveEntry? e = zip.Entry(path);
            if (e is null) return null;
            using (PartStream data = zip.Open(e, path))
            {
                long left = zip.Inflated.TreeNodesLeft, nodes = 0;
                Parse(data, () =>
                {
                    using XmlReader scan = XmlReader.Create(data, ReaderSettings);
                    while (Next(scan, path))
                        if (scan.NodeType != XmlNodeType.EndElement && (nodes += 1 + scan.AttributeCount) > left)
                            throw TreeRefusal(path);
                    return 0;
                });
                data.ReadToEnd();
                if (!zip.Inflated.CountTreeNodes(nodes)) throw TreeRefusal(path);
                zip.Inflated.Return(data.Inflated);
            }
            using PartStream again = zip.Open(e, path);
            XDocument doc = Parse(again, () =>
            {
                using XmlReader r = XmlReader.Create(again, ReaderSettings);
                return XDocument.Load(r);
            });
            again.ReadToEnd();
            return doc;
        }

        /// <summary>The refusal of the part whose nodes take the package's parts read whole as
        /// trees past <see cref="MaxTreeNodes"/>.</summary>
        private static InvalidDataException TreeRefusal(string part) => new InvalidDataException(
            $"The part '{part}' takes the XML nodes (elements, attributes and texts) of the package's parts read whole past {MaxTreeNodes}, " +
            "the most they may hold together.");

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
