// What the formulas of a worksheet part not yet read can read, asked by an edit so that it
// reads only the sheets whose formulas may read what it changed.
using System;
using System.IO;
using System.IO.Compression;
using System.Xml;

namespace Orlask.SheetVellum.Formats
{
    internal static partial class Xlsx
    {
        /// <summary>The reach of the formulas a worksheet part holds, keeping nothing of its
        /// cells. The part's bytes are first searched for an element named f (a formula, with
        /// or without a prefix): a part of values alone, the common case, costs its inflating
        /// and that search, far less than parsing it. Only a part holding one is read as XML,
        /// for the texts of its f elements. What the scan inflates is given back to the
        /// package's count, as it keeps nothing; a part the scan cannot read may read anything
        /// (its loading says why).</summary>
        private static FormulaReach ScanFormulas(SheetSource source, string part)
        {
            Package zip = source.Borrow();
            try
            {
                ZipArchiveEntry entry = zip.Entry(part) ?? throw new InvalidDataException($"The worksheet part '{part}' is missing.");
                var reach = new FormulaReach();
                using (PartStream data = zip.Open(entry, part))
                {
                    try
                    {
                        if (!HasFormulaElement(data)) return reach;
                    }
                    finally
                    {
                        zip.Inflated.Return(data.Inflated);
                    }
                }
                using (PartStream data = zip.Open(entry, part))
                {
                    try
                    {
                        Parse(data, () =>
                        {
                            using XmlReader r = XmlReader.Create(data, ReaderSettings);
                            bool more = Next(r, part);
                            while (more)
                            {
                                if (r.NodeType == XmlNodeType.Element && r.LocalName == "f" && !r.IsEmptyElement)
                                {
                                    string text = r.ReadElementContentAsString();
                                    if (text.Length > 0) reach.Add("=" + text);
                                    more = !r.EOF;
                                    continue;
                                }
                                more = Next(r, part);
                            }
                            return true;
                        });
                    }
                    finally
                    {
                        zip.Inflated.Return(data.Inflated);
                    }
                }
                return reach;
            }
            finally
            {
                source.Return(zip);
            }
        }

        /// <summary>Whether the bytes hold "&lt;f" or ":f" (a prefixed f) followed by white
        /// space, "&gt;" or "/": the start of an f element, or (rarely, in a comment or CDATA)
        /// something taken for one, which only makes the part read as XML. A part in UTF-16
        /// (a zero among its first two bytes: a byte order mark or "&lt;" is not zero in UTF-8)
        /// is not searched by bytes: true.</summary>
        internal static bool HasFormulaElement(Stream data)
        {
            var buffer = new byte[1 << 16];
            int kept = 0;   // bytes carried over from the previous read: an 'f' at its end is checked once the next byte is in
            bool first = true;
            while (true)
            {
                int n = data.Read(buffer, kept, buffer.Length - kept);
                int end = kept + n;
                if (first && end >= 2)
                {
                    if (buffer[0] is 0 or 0xFE or 0xFF || buffer[1] is 0 or 0xFE or 0xFF) return true;
                    first = false;
                }
                // Each 'f' from index 1 to end - 2 has the bytes either side of it in the buffer.
                for (int i = 1; i < end - 1;)
                {
                    int j = buffer.AsSpan(i, end - 1 - i).IndexOf((byte)'f');
                    if (j < 0) break;
                    i += j;
                    byte before = buffer[i - 1], after = buffer[i + 1];
                    if ((before == '<' || before == ':') && after is (byte)' ' or (byte)'\t' or (byte)'\r' or (byte)'\n' or (byte)'>' or (byte)'/')
                        return true;
                    i++;
                }
                if (n == 0) return false;
                if (end >= 2)
                {
                    buffer[0] = buffer[end - 2];
                    buffer[1] = buffer[end - 1];
                    kept = 2;
                }
                else kept = end;
            }
        }
    }
}
