// A loaded sheet packed into compressed bytes and unpacked back exactly, and where a packed
// sheet's bytes are: in memory or in the spill file.
using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Runtime.InteropServices;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// A loaded sheet packed into compressed bytes, and unpacked back into the same sheet:
    /// its cells, formulas, array formulas, number formats and the format ids they were read
    /// with, each exactly as the sheet holds it (texts as their UTF-16 code units, numbers as
    /// their 64 bits), and its layout, rows of one layout in a row as one record; so nothing a
    /// sheet can hold changes on the way. A text several cells share is written once.
    /// </summary>
    internal static class PackedSheet
    {
        private const byte Text = 0, Number = 1, True = 2, False = 3, Error = 4;

        /// <summary>Packs the sheet's contents and lets go of them; the sheet unpacks itself
        /// from the answered place at its next use. A sheet not loaded (still waiting for its
        /// file) is left as it is: null. A caller may still hold the sheet and use it on
        /// another thread: its edits wait for the pack to end, or the pack for them, so each
        /// is in the packed bytes or made after.</summary>
        public static PackedPlace? Pack(Sheet sheet)
        {
            lock (sheet.Gate)
            {
                if (!sheet.IsLoaded) return null;
                var place = new PackedPlace(Write(sheet));
                sheet.Unload(s => Read(s, place.Bytes()));
                return place;
            }
        }

        internal static byte[] Write(Sheet sheet)
        {
            var buffer = new MemoryStream();
            // Buffered, so that the compressor is handed large pieces, not each field.
            using (var z = new DeflateStream(buffer, CompressionLevel.Fastest, leaveOpen: true))
            using (var w = new BinaryWriter(new BufferedStream(z, 1 << 16)))
            {
                var texts = new Dictionary<object, int>(ReferenceEqualityComparer.Instance);
                w.Write7BitEncodedInt(sheet.Cells.Count);
                foreach (var kv in sheet.Cells)
                {
                    WriteCell(w, kv.Key);
                    switch (kv.Value)
                    {
                        case string s:
                            w.Write(Text);
                            WriteText(w, texts, s);
                            break;
                        case double d:
                            w.Write(Number);
                            w.Write(d);
                            break;
                        case bool b:
                            w.Write(b ? True : False);
                            break;
                        case CellError e:
                            w.Write(Error);
                            WriteText(w, texts, e.Code);
                            break;
                        default:
                            throw new InvalidOperationException($"A cell holds a {kv.Value.GetType().FullName}.");
                    }
                }
                WriteTexts(w, texts, sheet.Formulas);
                w.Write7BitEncodedInt(sheet.Arrays.Count);
                foreach (var kv in sheet.Arrays)
                {
                    WriteCell(w, kv.Key);
                    WriteCell(w, (kv.Value.LastRow, kv.Value.LastCol));
                    w.Write(kv.Value.Dynamic);
                }
                WriteTexts(w, texts, sheet.Formats);
                var ids = new List<KeyValuePair<(int Row, int Col), int>>(sheet.FormatIds);
                w.Write7BitEncodedInt(ids.Count);
                foreach (var kv in ids)
                {
                    WriteCell(w, kv.Key);
                    w.Write(kv.Value);
                }
                WriteLayout(w, sheet);
            }
            return buffer.ToArray();
        }

        private static void Read(Sheet sheet, byte[] packed)
        {
            using var r = new BinaryReader(new BufferedStream(new DeflateStream(new MemoryStream(packed, writable: false), CompressionMode.Decompress), 1 << 16));
            var texts = new List<string>();
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                object value = r.ReadByte() switch
                {
                    Text => ReadText(r, texts),
                    Number => r.ReadDouble(),
                    True => true,
                    False => false,
                    Error => new CellError(ReadText(r, texts)),
                    byte tag => throw new InvalidDataException($"Unknown cell tag {tag} in a packed sheet."),
                };
                sheet.SetCell(row, col, value);
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                sheet.SetFormula(row, col, ReadText(r, texts));
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                (int lastRow, int lastCol) = ReadCell(r);
                sheet.SetArrayFormula(row, col, sheet.Formulas[(row, col)], lastRow, lastCol, r.ReadBoolean());
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                sheet.SetFormat(row, col, ReadText(r, texts));
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                sheet.SetFormat(row, col, sheet.Formats.TryGetValue((row, col), out string? code) ? code : null, r.ReadInt32());
            }
            ReadLayout(r, sheet);
        }

        /// <summary>The default layout (the library's own as that one instance), the column
        /// ranges, and the rows with a layout of their own as runs: a first row, a count and
        /// the layout those rows share.</summary>
        private static void WriteLayout(BinaryWriter w, Sheet sheet)
        {
            SheetLayout l = sheet.Layout;
            bool own = ReferenceEquals(l, SheetLayout.Default);
            w.Write(own);
            if (!own)
            {
                w.Write(l.DefaultRowHeight);
                WriteOptional(w, l.BaseColumnWidth);
                WriteOptional(w, l.DefaultColumnWidth);
                WriteFlags(w, l.CustomHeight, l.ZeroHeight, l.ThickTop, l.ThickBottom);
                w.Write(l.OutlineLevelRow);
                w.Write(l.OutlineLevelColumn);
            }
            w.Write7BitEncodedInt(sheet.Columns.Count);
            foreach (ColumnLayout c in sheet.Columns)
            {
                w.Write7BitEncodedInt(c.First);
                w.Write7BitEncodedInt(c.Last);
                WriteOptional(w, c.Width);
                WriteFlags(w, c.CustomWidth, c.BestFit, c.Hidden, c.Collapsed);
                w.Write(c.OutlineLevel);
            }
            var runs = new List<(int First, int Count, RowLayout Layout)>();
            foreach (var kv in sheet.RowLayouts)
            {
                int row = kv.Key.Row;
                if (runs.Count > 0 && runs[^1] is var last && last.First + last.Count == row && last.Layout.Equals(kv.Value))
                    runs[^1] = (last.First, last.Count + 1, last.Layout);
                else runs.Add((row, 1, kv.Value));
            }
            w.Write7BitEncodedInt(runs.Count);
            foreach ((int first, int count, RowLayout r) in runs)
            {
                w.Write7BitEncodedInt(first);
                w.Write7BitEncodedInt(count);
                WriteOptional(w, r.Height);
                WriteFlags(w, r.CustomHeight, r.Hidden, r.Collapsed, r.ThickTop, r.ThickBottom);
                w.Write(r.OutlineLevel);
            }
        }

        private static void ReadLayout(BinaryReader r, Sheet sheet)
        {
            if (!r.ReadBoolean())
            {
                double height = r.ReadDouble();
                int? baseWidth = r.ReadBoolean() ? r.ReadInt32() : null;
                double? width = ReadOptional(r);
                byte f = r.ReadByte();
                sheet.Layout = new SheetLayout
                {
                    DefaultRowHeight = height, BaseColumnWidth = baseWidth, DefaultColumnWidth = width,
                    CustomHeight = Flag(f, 0), ZeroHeight = Flag(f, 1), ThickTop = Flag(f, 2), ThickBottom = Flag(f, 3),
                    OutlineLevelRow = r.ReadInt32(), OutlineLevelColumn = r.ReadInt32(),
                };
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                int first = r.Read7BitEncodedInt(), last = r.Read7BitEncodedInt();
                double? width = ReadOptional(r);
                byte f = r.ReadByte();
                sheet.AddColumns(new ColumnLayout(first, last)
                {
                    Width = width, CustomWidth = Flag(f, 0), BestFit = Flag(f, 1), Hidden = Flag(f, 2), Collapsed = Flag(f, 3),
                    OutlineLevel = r.ReadInt32(),
                });
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                int first = r.Read7BitEncodedInt(), count = r.Read7BitEncodedInt();
                double? height = ReadOptional(r);
                byte f = r.ReadByte();
                var layout = new RowLayout
                {
                    Height = height, CustomHeight = Flag(f, 0), Hidden = Flag(f, 1), Collapsed = Flag(f, 2), ThickTop = Flag(f, 3),
                    ThickBottom = Flag(f, 4), OutlineLevel = r.ReadInt32(),
                };
                for (int row = first; row < first + count; row++) sheet.SetRowLayout(row, layout);
            }
        }

        private static void WriteOptional(BinaryWriter w, double? value)
        {
            w.Write(value.HasValue);
            if (value.HasValue) w.Write(value.Value);
        }

        private static void WriteOptional(BinaryWriter w, int? value)
        {
            w.Write(value.HasValue);
            if (value.HasValue) w.Write(value.Value);
        }

        private static double? ReadOptional(BinaryReader r) => r.ReadBoolean() ? r.ReadDouble() : null;

        private static void WriteFlags(BinaryWriter w, params bool[] flags)
        {
            int f = 0;
            for (int i = 0; i < flags.Length; i++) f |= flags[i] ? 1 << i : 0;
            w.Write((byte)f);
        }

        private static bool Flag(byte flags, int bit) => (flags & (1 << bit)) != 0;

        private static void WriteCell(BinaryWriter w, (int Row, int Col) cell)
        {
            w.Write7BitEncodedInt(cell.Row);
            w.Write7BitEncodedInt(cell.Col);
        }

        private static (int Row, int Col) ReadCell(BinaryReader r) => (r.Read7BitEncodedInt(), r.Read7BitEncodedInt());

        private static void WriteTexts(BinaryWriter w, Dictionary<object, int> table, IReadOnlyDictionary<(int Row, int Col), string> texts)
        {
            w.Write7BitEncodedInt(texts.Count);
            foreach (var kv in texts)
            {
                WriteCell(w, kv.Key);
                WriteText(w, table, kv.Value);
            }
        }

        /// <summary>A text by its number in the table of texts written so far; a new one (its
        /// number the table's size) follows as its UTF-16 code units, so that one holding a lone
        /// surrogate comes back as it was. A text object several cells share is written once.</summary>
        private static void WriteText(BinaryWriter w, Dictionary<object, int> table, string s)
        {
            if (table.TryGetValue(s, out int known))
            {
                w.Write7BitEncodedInt(known);
                return;
            }
            w.Write7BitEncodedInt(table.Count);
            table.Add(s, table.Count);
            w.Write7BitEncodedInt(s.Length);
            w.Write(MemoryMarshal.AsBytes(s.AsSpan()));
        }

        private static string ReadText(BinaryReader r, List<string> table)
        {
            int n = r.Read7BitEncodedInt();
            if (n < table.Count) return table[n];
            if (n != table.Count) throw new InvalidDataException($"Text {n} of a packed sheet comes before text {table.Count}.");
            int length = r.Read7BitEncodedInt();
            string s = string.Create(length, r, (chars, reader) => reader.BaseStream.ReadExactly(MemoryMarshal.AsBytes(chars)));
            table.Add(s);
            return s;
        }
    }

    /// <summary>Where a packed sheet's bytes are: in memory, or in a region of the store's
    /// spill file (<see cref="SpillRegion"/>), at an offset, with the checksum they had when
    /// written; the sheet reads them from here when it unpacks.</summary>
    internal sealed class PackedPlace
    {
        private byte[]? _bytes;
        private SpillRegion? _region;
        private long _offset;
        private ulong _sum;
        private string? _lost;

        public PackedPlace(byte[] bytes)
        {
            _bytes = bytes;
            Length = bytes.Length;
        }

        public int Length { get; }

        /// <summary>The bytes, read from the spill file when they are there (under the lock,
        /// so that they are not read back and their region given up meanwhile). Bytes that
        /// cannot be read as they were written raise, saying they were lost.</summary>
        public byte[] Bytes()
        {
            lock (this)
            {
                if (_bytes != null) return _bytes;
                if (_lost != null) throw new IOException($"A packed sheet's contents were lost: {_lost}");
                return Read(_region!, _offset, Length, _sum);
            }
        }

        /// <summary>The bytes in memory, or null when they are in the spill file (or lost).</summary>
        public byte[]? InMemory
        {
            get { lock (this) return _bytes; }
        }

        /// <summary>The bytes are in the region at the offset from now on.</summary>
        public void MovedTo(SpillRegion region, long offset)
        {
            lock (this)
            {
                _sum = System.IO.Hashing.XxHash64.HashToUInt64(_bytes);
                (_region, _offset, _bytes) = (region, offset, null);
            }
        }

        /// <summary>When the bytes are in the region: read back into memory. When they cannot
        /// be read as written, they are lost: the reason, and <see cref="Bytes"/> raises it
        /// from now on.</summary>
        public string? MoveBackFrom(SpillRegion region)
        {
            lock (this)
            {
                if (_region != region) return null;
                _region = null;
                try
                {
                    _bytes = Read(region, _offset, Length, _sum);
                    return null;
                }
                catch (IOException e)
                {
                    return _lost = e.Message;
                }
            }
        }

        private static byte[] Read(SpillRegion region, long offset, int length, ulong sum)
        {
            var bytes = new byte[length];
            region.Read(offset, bytes);
            if (System.IO.Hashing.XxHash64.HashToUInt64(bytes) != sum)
                throw new IOException("the bytes read back from the store's spill file are not those written.");
            return bytes;
        }
    }
}
