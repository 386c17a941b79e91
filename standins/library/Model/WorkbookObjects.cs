// Pictures and embedded (OLE) objects a workbook keeps as bytes.
using System;

namespace Orlask.SheetVellum
{
    /// <summary>A picture kept as bytes, anchored at a cell. One placement of a picture is
    /// one <see cref="WorkbookImage"/>: a picture shown several times is several of them.</summary>
    public sealed class WorkbookImage
    {
        /// <summary>The roles a picture has in a file: floating on a sheet (a drawing picture),
        /// the sheet's background, a header or footer picture, a picture in a cell, or none the
        /// library knows (a picture no sheet shows, or one a chart or shape fill uses).</summary>
        public const string DrawingRole = "drawing", BackgroundRole = "background", HeaderFooterRole = "headerFooter",
                            CellRole = "cell", OtherRole = "other";

        public WorkbookImage(string picId, byte[] data, string? sheet, int row, int col, string? contentType = null)
        {
            PicId = picId ?? throw new ArgumentNullException(nameof(picId));
            Data = data ?? throw new ArgumentNullException(nameof(data));
            Sheet = sheet;
            Row = row;
            Col = col;
            ContentType = contentType ?? Sniff(data);
        }

        public string PicId { get; }
        public byte[] Data { get; }
        public string? Sheet { get; }
        public int Row { get; }
        public int Col { get; }
        public string ContentType { get; }

        /// <summary>What the picture is in the workbook: <see cref="DrawingRole"/> unless it
        /// came from a file where it is something else.</summary>
        public string Role { get; init; } = DrawingRole;

        /// <summary>The SVG of a picture stored as an xlsx stores one: <see cref="Data"/> is its
        /// PNG (what every reader shows), this the SVG (what newer ones show instead).</summary>
        public byte[]? Svg { get; init; }

        /// <summary>Where the file's drawing showed the picture; null for one placed by cell
        /// alone (inserted, or read from JSON), which a drawing shows at its own pixel size.</summary>
        public PictureAnchor? Anchor { get; init; }

        public static string Sniff(byte[] data)
        {
            ReadOnlySpan<byte> d = data;
            if (d.StartsWith(new byte[] { 0x89, (byte)'P', (byte)'N', (byte)'G' })) return "image/png";
            if (d.StartsWith(new byte[] { 0xFF, 0xD8, 0xFF })) return "image/jpeg";
            if (d.StartsWith("GIF8"u8)) return "image/gif";
            if (d.StartsWith("BM"u8)) return "image/bmp";
            if (d.Length >= 12 && d.StartsWith("RIFF"u8) && d.Slice(8, 4).SequenceEqual("WEBP"u8)) return "image/webp";
            if (IsSvg(d)) return "image/svg+xml";
            return "application/octet-stream";
        }

        /// <summary>SVG text: an svg element first, after an optional byte order mark, XML
        /// declaration, comments or doctype, within the first KiB.</summary>
        private static bool IsSvg(ReadOnlySpan<byte> d)
        {
            string head = System.Text.Encoding.UTF8.GetString(d.Slice(0, Math.Min(d.Length, 1024))).TrimStart('\uFEFF', ' ', '\t', '\r', '\n');
            if (!head.StartsWith("<", StringComparison.Ordinal)) return false;
            int svg = head.IndexOf("<svg", StringComparison.Ordinal);
            if (svg < 0) return false;
            for (int i = head.IndexOf('<'); i < svg; i = head.IndexOf('<', i + 1))
                if (head[i + 1] != '?' && head[i + 1] != '!') return false;
            return true;
        }
    }

    /// <summary>An embedded (OLE) object kept as bytes, by sheet and id, with an optional label.</summary>
    public sealed class OleObject
    {
        public OleObject(string sheet, int id, string? label, byte[] data)
        {
            Sheet = sheet ?? throw new ArgumentNullException(nameof(sheet));
            Id = id;
            Label = label;
            Data = data ?? throw new ArgumentNullException(nameof(data));
        }

        public string Sheet { get; }
        public int Id { get; }
        public string? Label { get; set; }
        public byte[] Data { get; }
    }
}
