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
    /// their 64 bits), so nothing a sheet can hold changes on the way. Its layout (immutable
    /// records) is kept as it is, beside the bytes.
    /// </summary>
    internal static class PackedSheet
    {
        private const byte Text = 0, Number = 1, True = 2, False = 3, Error = 4;

        /// <summary>Packs the sheet's contents and lets go of them; the sheet unpacks itself
        /// at its next use. A sheet not loaded (still waiting for its file) is left as it is.
        /// A caller may still hold the sheet and use it on another thread: its edits wait for
        /// the pack to end, or the pack for them, so each is in the packed bytes or made after.</summary>
        public static void Pack(Sheet sheet)
        {
            lock (sheet.Gate)
            {
                if (!sheet.IsLoaded) return;
                byte[] packed = Write(sheet);
                SheetLayout layout = sheet.Layout;
                var columns = new List<ColumnLayout>(sheet.Columns);
                var rows = new List<KeyValuePair<(int Row, int Col), RowLayout>>(sheet.RowLayouts);
                sheet.Unload(s =>
                {
                    Read(s, packed);
                    s.Layout = layout;
                    foreach (ColumnLayout c in columns) s.AddColumns(c);
                    foreach (var kv in rows) s.SetRowLayout(kv.Key.Row, kv.Value);
                });
            }
        }

        private static byte[] Write(Sheet sheet)
        {
            var buffer = new MemoryStream();
            using (var z = new DeflateStream(buffer, CompressionLevel.Fastest, leaveOpen: true))
            using (var w = new BinaryWriter(z))
            {
                w.Write7BitEncodedInt(sheet.Cells.Count);
                foreach (var kv in sheet.Cells)
                {
                    WriteCell(w, kv.Key);
                    switch (kv.Value)
                    {
                        case string s:
                            w.Write(Text);
                            WriteText(w, s);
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
                            WriteText(w, e.Code);
                            break;
                        default:
                            throw new InvalidOperationException($"A cell holds a {kv.Value.GetType().FullName}.");
                    }
                }
                WriteTexts(w, sheet.Formulas);
                w.Write7BitEncodedInt(sheet.Arrays.Count);
                foreach (var kv in sheet.Arrays)
                {
                    WriteCell(w, kv.Key);
                    WriteCell(w, (kv.Value.LastRow, kv.Value.LastCol));
                    w.Write(kv.Value.Dynamic);
                }
                WriteTexts(w, sheet.Formats);
                var ids = new List<KeyValuePair<(int Row, int Col), int>>(sheet.FormatIds);
                w.Write7BitEncodedInt(ids.Count);
                foreach (var kv in ids)
                {
                    WriteCell(w, kv.Key);
                    w.Write(kv.Value);
                }
            }
            return buffer.ToArray();
        }

        private static void Read(Sheet sheet, byte[] packed)
        {
            using var r = new BinaryReader(new DeflateStream(new MemoryStream(packed, writable: false), CompressionMode.Decompress));
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                object value = r.ReadByte() switch
                {
                    Text => ReadText(r),
                    Number => r.ReadDouble(),
                    True => true,
                    False => false,
                    Error => new CellError(ReadText(r)),
                    byte tag => throw new InvalidDataException($"Unknown cell tag {tag} in a packed sheet."),
                };
                sheet.SetCell(row, col, value);
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                sheet.SetFormula(row, col, ReadText(r));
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
                sheet.SetFormat(row, col, ReadText(r));
            }
            for (int n = r.Read7BitEncodedInt(); n > 0; n--)
            {
                (int row, int col) = ReadCell(r);
                sheet.SetFormat(row, col, sheet.Formats.TryGetValue((row, col), out string? code) ? code : null, r.ReadInt32());
            }
        }

        private static void WriteCell(BinaryWriter w, (int Row, int Col) cell)
        {
            w.Write7BitEncodedInt(cell.Row);
            w.Write7BitEncodedInt(cell.Col);
        }

        private static (int Row, int Col) ReadCell(BinaryReader r) => (r.Read7BitEncodedInt(), r.Read7BitEncodedInt());

        private static void WriteTexts(BinaryWriter w, IReadOnlyDictionary<(int Row, int Col), string> texts)
        {
            w.Write7BitEncodedInt(texts.Count);
            foreach (var kv in texts)
            {
                WriteCell(w, kv.Key);
                WriteText(w, kv.Value);
            }
        }

        /// <summary>A text as its UTF-16 code units, so that one holding a lone surrogate comes back as it was.</summary>
        private static void WriteText(BinaryWriter w, string s)
        {
            w.Write7BitEncodedInt(s.Length);
            w.Write(MemoryMarshal.AsBytes(s.AsSpan()));
        }

        private static string ReadText(BinaryReader r)
        {
            int length = r.Read7BitEncodedInt();
            return string.Create(length, r, (chars, reader) => reader.BaseStream.ReadExactly(MemoryMarshal.AsBytes(chars)));
        }
    }
}
