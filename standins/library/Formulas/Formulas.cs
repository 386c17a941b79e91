// Rewrites of formula text: references shifted as a formula is filled to another cell, and
// sheet names renamed where formulas name them.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using System.Text.RegularExpressions;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// Rewrites of A1 formula text (without its leading "="): references shifted as when a
    /// formula is filled to another cell, and sheet names replaced where a formula names them.
    /// String literals, quoted sheet names and bracketed parts are never rewritten.
    /// </summary>
    internal static class Formulas
    {
        // At a token start: a cell (A1, $A$1), a column range (A:C) or a row range (1:3).
        private static readonly Regex Reference = new Regex(
            @"\G(?:(?<c1>\$?)(?<col1>[A-Za-z]{1,3}):(?<c2>\$?)(?<col2>[A-Za-z]{1,3})" +
            @"|(?<r1>\$?)(?<row1>[0-9]+):(?<r2>\$?)(?<row2>[0-9]+)" +
            @"|(?<c1>\$?)(?<col1>[A-Za-z]{1,3})(?<r1>\$?)(?<row1>[0-9]+))" +
            @"(?![A-Za-z0-9_.(!\[])",
            RegexOptions.CultureInvariant | RegexOptions.Compiled);

        /// <summary>The formula of a cell <paramref name="rows"/> down and <paramref name="cols"/>
        /// right of the one holding <paramref name="formula"/>: relative parts move, $-absolute
        /// parts stay; a reference moved off the sheet becomes #REF!. A leading "=" stays.</summary>
        public static string Shift(string formula, int rows, int cols)
        {
            if (rows == 0 && cols == 0) return formula;
            var sb = new StringBuilder(formula.Length + 8);
            int i = 0;
            while (i < formula.Length)
            {
                char ch = formula[i];
                int skip = Opaque(formula, i);
                if (skip > i)
                {
                    sb.Append(formula, i, skip - i);
                    i = skip;
                    continue;
                }
                if (ch == '$' || char.IsAsciiLetterOrDigit(ch))
                {
                    Match m = Reference.Match(formula, i);
                    if (m.Success)
                    {
                        sb.Append(Moved(m, rows, cols));
                        i += m.Length;
                        continue;
                    }
                }
                if (IsNameChar(ch))
                {
                    int j = i;
                    while (j < formula.Length && IsNameChar(formula[j])) j++;
                    sb.Append(formula, i, j - i);
                    i = j;
                    continue;
                }
                sb.Append(ch);
                i++;
            }
            return sb.ToString();
        }

        /// <summary>The formula with every sheet name that <paramref name="rename"/> maps
        /// (returns non-null for) replaced, quoted as formulas quote sheet names.</summary>
        public static string RenameSheets(string formula, Func<string, string?> rename)
        {
            var sb = new StringBuilder(formula.Length + 8);
            int i = 0;
            while (i < formula.Length)
            {
                char ch = formula[i];
                if (ch == '\'')
                {
                    int end = QuotedEnd(formula, i, '\'');
                    if (end < formula.Length && formula[end] == '!')
                    {
                        string name = formula.Substring(i + 1, end - i - 2).Replace("''", "'");
                        string? to = rename(name);
                        if (to != null)
                        {
                            sb.Append(Quote(to));
                            i = end;
                            continue;
                        }
                    }
                    sb.Append(formula, i, end - i);
                    i = end;
                    continue;
                }
                int skip = Opaque(formula, i);
                if (skip > i)
                {
                    sb.Append(formula, i, skip - i);
                    i = skip;
                    continue;
                }
                if (IsNameChar(ch))
                {
                    int j = i;
                    while (j < formula.Length && IsNameChar(formula[j])) j++;
                    string? to = j < formula.Length && formula[j] == '!' ? rename(formula.Substring(i, j - i)) : null;
                    if (to != null) sb.Append(Quote(to));
                    else sb.Append(formula, i, j - i);
                    i = j;
                    continue;
                }
                sb.Append(ch);
                i++;
            }
            return sb.ToString();
        }

        /// <summary>The cells and ranges a formula reads, each with the sheet it names (null:
        /// the formula's own), corners in order: cells (A1, $A$1), ranges of cells (A1:B2),
        /// columns (A:C) and rows (1:3). Texts and bracketed parts name none; a name that only
        /// looks like a reference (past the last column or row) is none either, nor is one of
        /// another workbook ([1]Sheet1!A1). <paramref name="names"/>, if given, gets the names
        /// that may be defined names, each with the sheet it is qualified by (null: none): bare
        /// names that are no function called, reference, TRUE or FALSE (S!Name too; texts,
        /// quoted sheet names, brackets and another workbook's names are none).</summary>
        public static List<(string? Sheet, int Row1, int Col1, int Row2, int Col2)> References(
            string formula, List<(string? Sheet, string Name)>? names = null) => References(formula, names, out _);

        /// <summary><see cref="References"/>, and whether the formula calls a function whose
        /// references are made as it runs (INDIRECT, OFFSET), as <see cref="FormulaReach.MakesReferences"/>
        /// tells, in the same reading.</summary>
        public static List<(string? Sheet, int Row1, int Col1, int Row2, int Col2)> References(
            string formula, List<(string? Sheet, string Name)>? names, out bool makesReferences)
        {
            Costs.Parses++;
            makesReferences = false;
            var found = new List<(string?, int, int, int, int)>();
            string? sheet = null;   // the sheet named just before, for the reference after its '!'
            bool external = false;  // that sheet follows a bracket: it is another workbook's
            int i = formula.Length > 0 && formula[0] == '=' ? 1 : 0;
            while (i < formula.Length)
            {
                char ch = formula[i];
                if (ch == '\'')
                {
                    int end = QuotedEnd(formula, i, '\'');
                    bool named = end < formula.Length && formula[end] == '!';
                    sheet = named ? formula.Substring(i + 1, end - i - 2).Replace("''", "'") : null;
                    external = named && (external || sheet!.StartsWith('['));
                    i = named ? end + 1 : end;
                    continue;
                }
                int skip = Opaque(formula, i);
                if (skip > i)
                {
                    sheet = null;
                    external = ch == '[';
                    i = skip;
                    continue;
                }
                if (ch == '$' || char.IsAsciiLetterOrDigit(ch))
                {
                    int length = ReferenceAt(formula, i, out var area);
                    if (length > 0)
                    {
                        i += length;
                        if (!external) found.Add((sheet, area.Row1, area.Col1, area.Row2, area.Col2));
                        sheet = null;
                        external = false;
                        continue;
                    }
                }
                if (IsNameChar(ch))
                {
                    int j = i;
                    while (j < formula.Length && IsNameChar(formula[j])) j++;
                    bool named = j < formula.Length && formula[j] == '!';
                    makesReferences |= !named && MakesReferencesAt(formula, i, j);
                    if (!named && names != null && !external && MayBeName(formula, i, j)) names.Add((sheet, formula.Substring(i, j - i)));
                    sheet = named ? formula.Substring(i, j - i) : null;
                    external &= named;
                    i = named ? j + 1 : j;
                    continue;
                }
                sheet = null;
                external = false;
                i++;
            }
            return found;
        }

        /// <summary>Whether the name from <paramref name="i"/> to <paramref name="j"/> is INDIRECT
        /// or OFFSET called: a word of its own (no "$", letter or digit just before), a
        /// parenthesis after it, white space between.</summary>
        private static bool MakesReferencesAt(string f, int i, int j)
        {
            ReadOnlySpan<char> word = f.AsSpan(i, j - i);
            if (!word.Equals("INDIRECT", StringComparison.OrdinalIgnoreCase) && !word.Equals("OFFSET", StringComparison.OrdinalIgnoreCase)) return false;
            if (i > 0 && (IsNameChar(f[i - 1]) || f[i - 1] == '$')) return false;
            while (j < f.Length && char.IsWhiteSpace(f[j])) j++;
            return j < f.Length && f[j] == '(';
        }

        /// <summary>Whether the name from <paramref name="i"/> to <paramref name="j"/> may be a
        /// defined name: it starts as names do (not a number), is not TRUE or FALSE, and no
        /// parenthesis follows it (white space between, as the engine reads calls).</summary>
        private static bool MayBeName(string f, int i, int j)
        {
            if (!(char.IsLetter(f[i]) || f[i] == '_' || f[i] == '\\')) return false;
            ReadOnlySpan<char> word = f.AsSpan(i, j - i);
            if (word.Equals("TRUE", StringComparison.OrdinalIgnoreCase) || word.Equals("FALSE", StringComparison.OrdinalIgnoreCase)) return false;
            while (j < f.Length && char.IsWhiteSpace(f[j])) j++;
            return j == f.Length || f[j] != '(';
        }

        /// <summary>The 0-based corners of <paramref name="text"/> when it is one reference
        /// (A1, A1:B2, A:C or 1:3, with or without $), else null.</summary>
        public static (int Row1, int Col1, int Row2, int Col2)? Area(string text) =>
            text.Length > 0 && ReferenceAt(text, 0, out var area) == text.Length ? area : null;

        /// <summary>The length of the reference starting at <paramref name="i"/> (a cell, a range
        /// of two cells, columns or rows) and its corners in order; 0 when none starts there.</summary>
        private static int ReferenceAt(string f, int i, out (int Row1, int Col1, int Row2, int Col2) area)
        {
            area = default;
            Match m = Reference.Match(f, i);
            if (!m.Success || !Bounds(m, out int r1, out int c1, out int r2, out int c2)) return 0;
            int length = m.Length;
            // A range of two cells: A1:B2.
            if (m.Groups["col1"].Success && m.Groups["row1"].Success && i + length + 1 < f.Length && f[i + length] == ':')
            {
                Match to = Reference.Match(f, i + length + 1);
                if (to.Success && to.Groups["col1"].Success && to.Groups["row1"].Success && !to.Groups["col2"].Success &&
                    Bounds(to, out int r3, out int c3, out _, out _))
                {
                    (r1, r2) = (Math.Min(r1, r3), Math.Max(r1, r3));
                    (c1, c2) = (Math.Min(c1, c3), Math.Max(c1, c3));
                    length += 1 + to.Length;
                }
            }
            area = (r1, c1, r2, c2);
            return length;
        }

        /// <summary>The 0-based corners of a reference <see cref="Reference"/> matched; false for
        /// one past the sheet (a name, not a reference).</summary>
        private static bool Bounds(Match m, out int row1, out int col1, out int row2, out int col2)
        {
            Group col = m.Groups["col1"], row = m.Groups["row1"];
            row1 = col1 = 0;
            row2 = CellRef.MaxRows - 1;
            col2 = CellRef.MaxColumns - 1;
            if (col.Success)
            {
                col1 = Letters(col.Value) - 1;
                col2 = row.Success ? col1 : Letters(m.Groups["col2"].Value) - 1;
            }
            if (row.Success)
            {
                if (!int.TryParse(row.Value, NumberStyles.None, CultureInfo.InvariantCulture, out row1)) return false;
                row1--;
                if (!col.Success && !int.TryParse(m.Groups["row2"].Value, NumberStyles.None, CultureInfo.InvariantCulture, out row2)) return false;
                row2 = col.Success ? row1 : row2 - 1;
            }
            if (col1 > col2) (col1, col2) = (col2, col1);
            if (row1 > row2) (row1, row2) = (row2, row1);
            return row1 >= 0 && row2 < CellRef.MaxRows && col1 >= 0 && col2 < CellRef.MaxColumns;
        }

        /// <summary>Most characters of a formula after its "=" (the text a saved file holds).</summary>
        public const int MaxLength = 8192;
        /// <summary>Most arguments of one function.</summary>
        public const int MaxArguments = 255;
        /// <summary>Most functions nested inside one another.</summary>
        public const int MaxNesting = 64;
        /// <summary>Characters of a formula a message quotes.</summary>
        private const int HeadLength = 48;

        /// <summary>
        /// Refuses (<see cref="NotSupportedException"/>) a formula past what spreadsheet
        /// applications take: more than <see cref="MaxLength"/> characters, a function of more
        /// than <see cref="MaxArguments"/> arguments or functions nested more than
        /// <see cref="MaxNesting"/> deep. The length is checked first, so the scan that counts
        /// arguments and nesting reads at most <see cref="MaxLength"/> characters; commas and
        /// parentheses inside texts, quoted sheet names, brackets and array constants ({1,2})
        /// are not counted.
        /// </summary>
        public static void CheckLimits(string formula)
        {
            int start = formula.Length > 0 && formula[0] == '=' ? 1 : 0;
            if (formula.Length - start > MaxLength)
                throw new NotSupportedException(
                    $"The formula '{Head(formula)}' has {formula.Length - start} characters; a formula has at most {MaxLength}.");
            // One entry per open parenthesis or brace: the arguments of a function so far,
            // 0 for a parenthesis that only groups and -1 for an array constant.
            var open = new Stack<int>();
            int functions = 0;
            foreach (int i in Punctuation(formula, start))
            {
                switch (formula[i])
                {
                    case '(':
                        // A name before the parenthesis (white space between, as the engine reads
                        // them) makes it a call.
                        int before = i - 1;
                        while (before >= start && char.IsWhiteSpace(formula[before])) before--;
                        bool call = before >= start && IsNameChar(formula[before]);
                        open.Push(call ? 1 : 0);
                        if (call && ++functions > MaxNesting)
                            throw new NotSupportedException(
                                $"The formula '{Head(formula)}' nests functions more than {MaxNesting} levels deep.");
                        break;
                    case '{':
                        open.Push(-1);
                        break;
                    case ')':
                    case '}':
                        if (open.Count > 0 && open.Pop() > 0) functions--;
                        break;
                    case ',' when open.Count > 0 && open.Peek() > 0:
                        int args = open.Pop() + 1;
                        if (args > MaxArguments)
                            throw new NotSupportedException(
                                $"The formula '{Head(formula)}' gives a function more than {MaxArguments} arguments.");
                        open.Push(args);
                        break;
                }
            }
        }

        /// <summary>The places of the parentheses, braces and commas of a formula from
        /// <paramref name="start"/> on, those inside texts, quoted sheet names and brackets
        /// left out: the scan both the limits and the splitting of arguments read.</summary>
        private static IEnumerable<int> Punctuation(string formula, int start)
        {
            for (int i = start; i < formula.Length; i++)
            {
                int skip = Opaque(formula, i);
                if (skip > i)
                {
                    i = skip - 1;
                    continue;
                }
                if (formula[i] is '(' or ')' or '{' or '}' or ',') yield return i;
            }
        }

        /// <summary>The arguments of a function, its text between the parentheses split at the
        /// commas outside texts, quoted sheet names, brackets, array constants and nested
        /// parentheses, each trimmed.</summary>
        public static List<string> Arguments(string args) =>
            ArgumentSpans(args).ConvertAll(span => args.Substring(span.Start, span.Length));

        /// <summary>Where the <see cref="Arguments"/> of <paramref name="args"/> lie in it.</summary>
        public static List<(int Start, int Length)> ArgumentSpans(string args)
        {
            Costs.Parses++;
            var found = new List<(int Start, int Length)>();
            int depth = 0, from = 0;
            foreach (int i in Punctuation(args, 0))
            {
                switch (args[i])
                {
                    case '(':
                    case '{':
                        depth++;
                        break;
                    case ')':
                    case '}':
                        if (depth > 0) depth--;
                        break;
                    case ',' when depth == 0:
                        found.Add(Trimmed(args, from, i));
                        from = i + 1;
                        break;
                }
            }
            found.Add(Trimmed(args, from, args.Length));
            return found;

            static (int, int) Trimmed(string s, int from, int to)
            {
                while (from < to && char.IsWhiteSpace(s[from])) from++;
                while (to > from && char.IsWhiteSpace(s[to - 1])) to--;
                return (from, to - from);
            }
        }

        /// <summary>The start of a formula for a message: at most <see cref="HeadLength"/>
        /// characters, then "…" where it goes on (never splitting a surrogate pair).</summary>
        public static string Head(string formula)
        {
            if (formula.Length <= HeadLength) return formula;
            int n = char.IsHighSurrogate(formula[HeadLength - 1]) ? HeadLength - 1 : HeadLength;
            return formula.Substring(0, n) + "…";
        }

        public static string Quote(string sheetName) => "'" + sheetName.Replace("'", "''") + "'";

        private static bool IsNameChar(char c) => char.IsLetterOrDigit(c) || c == '_' || c == '.' || c == '\\';

        /// <summary>The end of a string literal, quoted sheet name or bracketed part that starts
        /// at <paramref name="i"/>, or <paramref name="i"/> when none starts there.</summary>
        private static int Opaque(string f, int i)
        {
            char ch = f[i];
            if (ch == '"' || ch == '\'') return QuotedEnd(f, i, ch);
            if (ch == '[')
            {
                int depth = 0;
                for (int j = i; j < f.Length; j++)
                {
                    if (f[j] == '[') depth++;
                    else if (f[j] == ']' && --depth == 0) return j + 1;
                }
                return f.Length;
            }
            return i;
        }

        internal static int QuotedEnd(string f, int start, char quote)
        {
            int j = start + 1;
            while (j < f.Length)
            {
                if (f[j] == quote)
                {
                    if (j + 1 < f.Length && f[j + 1] == quote)
                    {
                        j += 2;
                        continue;
                    }
                    return j + 1;
                }
                j++;
            }
            return f.Length;
        }

        private static string Moved(Match m, int rows, int cols)
        {
            var sb = new StringBuilder(m.Length + 4);
            Group col1 = m.Groups["col1"], row1 = m.Groups["row1"];
            if (col1.Success && row1.Success)
            {
                if (Letters(col1.Value) > CellRef.MaxColumns || !Row(new StringBuilder(), "$", row1.Value, 0))
                    return m.Value;   // a name that looks like a reference, not one
                bool inside = Column(sb, m.Groups["c1"].Value, col1.Value, cols) && Row(sb, m.Groups["r1"].Value, row1.Value, rows);
                return inside ? sb.ToString() : "#REF!";
            }
            if (col1.Success)
            {
                if (Letters(col1.Value) > CellRef.MaxColumns || Letters(m.Groups["col2"].Value) > CellRef.MaxColumns) return m.Value;
                bool ok = Column(sb, m.Groups["c1"].Value, col1.Value, cols);
                sb.Append(':');
                ok &= Column(sb, m.Groups["c2"].Value, m.Groups["col2"].Value, cols);
                return ok ? sb.ToString() : "#REF!";
            }
            bool fine = Row(sb, m.Groups["r1"].Value, row1.Value, rows);
            sb.Append(':');
            fine &= Row(sb, m.Groups["r2"].Value, m.Groups["row2"].Value, rows);
            return fine ? sb.ToString() : "#REF!";
        }

        private static int Letters(string letters)
        {
            int c = 0;
            foreach (char ch in letters) c = c * 26 + (char.ToUpperInvariant(ch) - 'A' + 1);
            return c;
        }

        private static bool Column(StringBuilder sb, string dollar, string letters, int delta)
        {
            int c = Letters(letters);
            if (c > CellRef.MaxColumns) return false;
            if (dollar.Length == 0) c += delta;
            if (c < 1 || c > CellRef.MaxColumns) return false;
            sb.Append(dollar).Append(CellRef.ColumnName(c - 1));
            return true;
        }

        private static bool Row(StringBuilder sb, string dollar, string digits, int delta)
        {
            if (!long.TryParse(digits, NumberStyles.None, CultureInfo.InvariantCulture, out long r) || r < 1 || r > CellRef.MaxRows) return false;
            if (dollar.Length == 0) r += delta;
            if (r < 1 || r > CellRef.MaxRows) return false;
            sb.Append(dollar).Append(r.ToString(CultureInfo.InvariantCulture));
            return true;
        }
    }
}
