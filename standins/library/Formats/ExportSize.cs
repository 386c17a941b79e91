// What an export writes at least, summed before it is written, so that one that could never
// be made is refused naming what repeats most.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// What an export writes at least, summed before anything is written (an xlsx package's
    /// texts, which it writes once each, as its sheets are written into memory): every
    /// character of a text it writes, once for each place it is written, pictures and embedded
    /// objects at their size (as base64 where the output carries them so). An export whose sum passes
    /// what its output can be (a .NET string for the JSON and html, a byte array for the pdf,
    /// what the reader takes back for an xlsx package) could never be made, so it is refused
    /// at the memory of the workbook, naming what repeats most in it; the sums never exceed
    /// what the writer writes, so an export that fits is made as before.
    /// </summary>
    internal static class ExportSize
    {
        /// <summary>The most characters one .NET string holds.</summary>
        internal const long MaxStringChars = 0x3FFFFFDF;

        /// <summary>The most bytes one byte array holds.</summary>
        internal static readonly long MaxArrayBytes = Array.MaxLength;

        /// <summary>The characters of <paramref name="bytes"/> bytes as base64.</summary>
        internal static long Base64(long bytes) => (bytes + 2) / 3 * 4;

        /// <summary>Refuses the export when <paramref name="least"/> passes
        /// <paramref name="limit"/>: "The workbook's JSON would take at least … characters, more
        /// than the … a string holds: the picture pic1 (…) is shown at 100000 places." The
        /// tally that names what repeats is only taken then, by <paramref name="tally"/>.</summary>
        internal static void Check(string output, long least, long limit, string unit, string holder, Action<Repeats> tally)
        {
            if (least <= limit) return;
            var repeats = new Repeats();
            tally(repeats);
            throw new InvalidOperationException(
                $"The workbook's {output} would take at least {least} {unit}, more than the {limit} {holder}: {repeats.Largest()}.");
        }

        /// <summary><see cref="Check"/> for an output made as one string.</summary>
        internal static void CheckString(string output, long least, Action<Repeats> tally) =>
            Check(output, least, MaxStringChars, "characters", "characters a string holds", tally);

        /// <summary>A text's characters that a pdf prints (line breaks, spaces and tabs may
        /// fall at the ends of its lines and go; a surrogate pair prints as one "?") and the
        /// lines its line breaks make at least.</summary>
        internal static (long Printed, long Lines) Printed(string s)
        {
            long printed = 0, lines = 1;
            for (int i = 0; i < s.Length; i++)
            {
                char c = s[i];
                if (c == '\n' || (c == '\r' && (i + 1 == s.Length || s[i + 1] != '\n'))) lines++;
                else if (c != ' ' && c != '\t' && c != '\r' && !(char.IsLowSurrogate(c) && i > 0 && char.IsHighSurrogate(s[i - 1]))) printed++;
            }
            return (printed, lines);
        }
    }

    /// <summary>What an export writes, by the object written (a text, a picture's bytes),
    /// with how often and at what size each time: the largest in all names what makes an
    /// export too large. Keyed by the object, so a text read once from a file and shown in
    /// many cells is one entry, found at no cost however long it is.</summary>
    internal sealed class Repeats
    {
        private sealed class Entry
        {
            public long Count, Size;
            public string Description = "", Where = "";
        }

        private readonly Dictionary<object, Entry> _by = new Dictionary<object, Entry>(ReferenceEqualityComparer.Instance);

        /// <summary>One more use of <paramref name="key"/>, written at <paramref name="size"/>
        /// units; <paramref name="where"/> says how its uses are counted ("is in {0} cell").
        /// Null when it was met before, else its new entry, to be described.</summary>
        private Entry? Add(object key, long size, string where)
        {
            if (_by.TryGetValue(key, out Entry? e))
            {
                e.Count++;
                return null;
            }
            _by.Add(key, e = new Entry { Count = 1, Size = size, Where = where });
            return e;
        }

        /// <summary>A cell's text or formula written at <paramref name="size"/> units.</summary>
        public void Text(string text, string kind, long size)
        {
            if (Add(text, size, "is in {0} cell") is Entry e) e.Description = $"the {kind} '{Head(text)}' ({text.Length} characters)";
        }

        public void Picture(WorkbookImage image, long size)
        {
            if (Add(image.Data, size, "is shown at {0} place") is Entry e)
                e.Description = $"the picture {image.PicId} ({image.ContentType}, {image.Data.Length} bytes)";
        }

        public void Object(OleObject ole, long size)
        {
            if (Add(ole.Data, size, "is written {0} time") is Entry e)
                e.Description = $"the embedded object {ole.Id} of sheet '{ole.Sheet}' ({ole.Data.Length} bytes)";
        }

        /// <summary>The entry taking most in all, and how often it is written: "the text '…'
        /// (32000 characters) is in 100000 cells".</summary>
        public string Largest()
        {
            Entry? top = null;
            foreach (Entry e in _by.Values)
                if (top is null || (double)e.Count * e.Size > (double)top.Count * top.Size) top = e;
            if (top is null) return "it holds nothing that repeats";
            return top.Description + " " + string.Format(CultureInfo.InvariantCulture, top.Where, top.Count) + (top.Count == 1 ? "" : "s");
        }

        /// <summary>The first 48 characters of a text, then "…", line breaks as spaces.</summary>
        private static string Head(string s) =>
            (s.Length <= 48 ? s : s.Substring(0, 48) + "…").Replace('\r', ' ').Replace('\n', ' ');
    }
}
