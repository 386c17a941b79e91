// What the formulas of one sheet can read (sheets, names, references made as they run), known
// without their cells.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Orlask.SheetVellum.Formats;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// What the formulas of one sheet can read, known without their cells: how many there
    /// are, the other sheets they name ("S!A1"), the names they use that may be defined names,
    /// and those making their references as they run (INDIRECT, OFFSET), which may read any
    /// cell. A sheet keeps it as its formulas change, and past letting go of its contents (or
    /// takes it from its file's part before reading it), so that an edit loads, unpacks and
    /// searches only the sheets whose formulas can read what it changed.
    /// </summary>
    internal sealed class FormulaReach
    {
        private int _formulas;
        private bool _anything;
        // Formulas by the sheet they name, and by the name ("Sheet!NAME" as they spell it, in
        // capitals) they use that may be a defined name: counts, so that a formula replaced
        // takes back what it added.
        private readonly Dictionary<string, int> _sheets = new Dictionary<string, int>(StringComparer.OrdinalIgnoreCase);
        private readonly Dictionary<string, (string? Scope, string Name, int Count)> _names = new Dictionary<string, (string?, string, int)>(StringComparer.Ordinal);
        // The formulas making references as they run, by cell (a part not yet read knows only how many).
        private readonly HashSet<long> _runTime = new HashSet<long>();
        private int _runTimeCount;

        /// <summary>What is known of formulas no one has looked at: they may read anything.</summary>
        public static FormulaReach Anything() => new FormulaReach { _anything = true };

        /// <summary>The reach of the formulas of a loaded sheet, from what each reads as read
        /// (<see cref="ParsedFormula.References"/>, <see cref="ParsedFormula.Names"/>), the
        /// reading the index of readers files: a formula's text is read once for both.</summary>
        public static FormulaReach Of(IEnumerable<KeyValuePair<(int Row, int Col), ParsedFormula>> formulas)
        {
            var reach = new FormulaReach();
            foreach (var kv in formulas) reach.Set(kv.Key.Row, kv.Key.Col, null, kv.Value);
            return reach;
        }

        /// <summary>Whether the sheet may hold a formula at all.</summary>
        public bool Any => _anything || _formulas > 0;

        /// <summary>Whether a formula of the sheet makes its references as it runs (or may).</summary>
        public bool RunTime => _anything || _runTimeCount > 0;

        /// <summary>The cells of the formulas making their references as they run.</summary>
        public IEnumerable<(int Row, int Col)> RunTimeCells
        {
            get
            {
                foreach (long cell in _runTime) yield return FormulaIndex.Cell(cell);
            }
        }

        private static long Key(int row, int col) => ((long)row << 14) | (uint)col;

        /// <summary>Counts the formula of a cell in place of the one it had (null: none).</summary>
        public void Set(int row, int col, ParsedFormula? old, ParsedFormula? formula)
        {
            if (old != null) Count(old, Key(row, col), -1);
            if (formula != null) Count(formula, Key(row, col), 1);
        }

        /// <summary>Counts a formula read from a file's part, whose cell is not known.</summary>
        public void Add(string formula)
        {
            Costs.Parses++;
            _formulas++;
            if (Scan(formula, this, 1)) _runTimeCount++;
        }

        /// <summary>Counts what a formula reads as read: the sheets it names, its references'
        /// and its names' qualifiers, and its names (keyed as <see cref="Scan"/> keys them).</summary>
        private void Count(ParsedFormula formula, long cell, int by)
        {
            _formulas += by;
            foreach (var r in formula.References)
                if (r.Sheet != null) Bump(_sheets, r.Sheet, by);
            foreach (var (scope, name) in formula.Names)
            {
                if (scope != null) Bump(_sheets, scope, by);
                CountName(scope, name, by);
            }
            if (!formula.MakesReferences) return;
            _runTimeCount += by;
            if (by > 0) _runTime.Add(cell);
            else _runTime.Remove(cell);
        }

        private void CountName(string? qualifier, string name, int by)
        {
            string key = (qualifier is null ? "" : qualifier + "!") + name.ToUpperInvariant();
            int n = (_names.TryGetValue(key, out var had) ? had.Count : 0) + by;
            if (n > 0) _names[key] = (qualifier, name, n);
            else _names.Remove(key);
        }

        /// <summary>Reads a formula (or a name's text) as the index of readers does, allocating
        /// only for the sheets and names it counts: the sheets it names (before a "!"), and,
        /// counted by <paramref name="by"/> into <paramref name="into"/>, the words that may be
        /// defined names (no function called, reference, TRUE or FALSE; a word looking like a
        /// reference past the sheet's edge is a name). Texts and bracketed parts name nothing.
        /// Answers whether it calls a function whose references are made as it runs.</summary>
        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static bool Scan(string f, FormulaReach? into, int by)
        {
            bool runTime = false;
            string? qualifier = null;   // the sheet named just before, for the word after its "!"
            int i = f.Length > 0 && f[0] == '=' ? 1 : 0;
            while (i < f.Length)
            {
                char ch = f[i];
                if (ch is '"' or '\'')
                {
                    int end = Formulas.QuotedEnd(f, i, ch);
                    if (ch == '\'' && end < f.Length && f[end] == '!')
                    {
                        qualifier = f.Substring(i + 1, end - i - 2).Replace("''", "'");
                        if (into != null) Bump(into._sheets, qualifier, by);
                        i = end + 1;
                        continue;
                    }
                    qualifier = null;
                    i = end;
                    continue;
                }
                if (ch == '[')
                {
                    int depth = 0, j = i;
                    for (; j < f.Length; j++)
                        if (f[j] == '[') depth++;
                        else if (f[j] == ']' && --depth == 0) break;
                    qualifier = null;
                    i = j + 1;
                    continue;
                }
                if (IsWordChar(ch))
                {
                    int j = i;
                    while (j < f.Length && IsWordChar(f[j])) j++;
                    ReadOnlySpan<char> word = f.AsSpan(i, j - i);
                    if (j < f.Length && f[j] == '!')
                    {
                        qualifier = word.ToString();
                        if (into != null) Bump(into._sheets, qualifier, by);
                        i = j + 1;
                        continue;
                    }
                    int k = j;
                    while (k < f.Length && char.IsWhiteSpace(f[k])) k++;
                    if (k < f.Length && f[k] == '(')
                        runTime |= word.Equals("INDIRECT", StringComparison.OrdinalIgnoreCase) || word.Equals("OFFSET", StringComparison.OrdinalIgnoreCase);
                    else if (into != null && MayBeName(f, i, j)) into.CountName(qualifier, word.ToString(), by);
                    qualifier = null;
                    i = j;
                    continue;
                }
                qualifier = null;
                i++;
            }
            return runTime;
        }

        private static bool IsWordChar(char c) => char.IsLetterOrDigit(c) || c is '_' or '.' or '\\' or '$';

        /// <summary>Whether the word from <paramref name="i"/> to <paramref name="j"/> may be a
        /// defined name: it starts as names do, is not TRUE or FALSE, no cell reference within
        /// the sheet, and no column of a range of columns (A:C).</summary>
        private static bool MayBeName(string f, int i, int j)
        {
            char first = f[i];
            if (!(char.IsLetter(first) || first is '_' or '\\')) return false;
            ReadOnlySpan<char> word = f.AsSpan(i, j - i);
            if (word.Equals("TRUE", StringComparison.OrdinalIgnoreCase) || word.Equals("FALSE", StringComparison.OrdinalIgnoreCase)) return false;
            // A cell: letters then digits, each part perhaps after a "$".
            int p = 0, col = 0, letters = 0;
            while (p < word.Length && char.IsAsciiLetter(word[p]) && letters < 4)
            {
                col = col * 26 + char.ToUpperInvariant(word[p]) - 'A' + 1;
                letters++;
                p++;
            }
            if (p < word.Length && word[p] == '$') p++;
            if (letters is > 0 and < 4 && p == word.Length) return !(i > 0 && f[i - 1] == ':' || j < f.Length && f[j] == ':');
            long row = 0;
            int digits = 0;
            while (p < word.Length && char.IsAsciiDigit(word[p]) && digits < 8)
            {
                row = row * 10 + word[p] - '0';
                digits++;
                p++;
            }
            bool cell = letters is > 0 and < 4 && digits > 0 && p == word.Length && col <= CellRef.MaxColumns && row >= 1 && row <= CellRef.MaxRows;
            return !cell;
        }

        private static void Bump(Dictionary<string, int> counts, string key, int by)
        {
            int n = (counts.TryGetValue(key, out int had) ? had : 0) + by;
            if (n > 0) counts[key] = n;
            else counts.Remove(key);
        }

        /// <summary>Whether a formula of <paramref name="own"/> (the sheet of this reach) may read
        /// a cell of <paramref name="sheet"/>: one of its own, one naming it, one making its
        /// references as it runs, or one using a defined name of <paramref name="book"/> that
        /// reads it (names naming names followed to their end).</summary>
        public bool MayRead(WorkbookData book, Sheet own, Sheet sheet)
        {
            if (_anything) return true;
            if (_formulas <= 0) return false;
            if (own == sheet || _runTimeCount > 0 || _sheets.ContainsKey(sheet.Name)) return true;
            if (book.Names.Count == 0) return false;
            foreach (var (scope, name, _) in _names.Values)
                if (NameMayRead(book, own, scope, name, sheet)) return true;
            return false;
        }

        /// <summary>Whether the defined name a formula of <paramref name="own"/> means by
        /// (<paramref name="scope"/>, <paramref name="name"/>) may read a cell of <paramref name="sheet"/>.</summary>
        private static bool NameMayRead(WorkbookData book, Sheet own, string? scope, string name, Sheet sheet) =>
            ThroughName(book, own, scope, name, (text, next) =>
            {
                if (MakesReferences(text)) return NameRead.Reads;
                foreach (var r in Formulas.References(text, next))
                    if (r.Sheet is null ? own == sheet : string.Equals(r.Sheet, sheet.Name, StringComparison.OrdinalIgnoreCase)) return NameRead.Reads;
                return NameRead.Next;
            }) == true;

        /// <summary>What <see cref="ThroughName"/> asks of each name's text: it reads the cell,
        /// it depends on the formula's cell, or the names it names (added) are to be followed.</summary>
        internal enum NameRead { Next, Reads, Depends }

        /// <summary>Follows the defined name a formula of <paramref name="own"/> means by
        /// (<paramref name="scope"/>, <paramref name="name"/>) to its end, each name once (so
        /// it ends), deeper than the engine follows too (then the engine cannot calculate the
        /// formula, which is named so): <paramref name="read"/> is asked of each name's text
        /// and adds the names it names. True when one reads, null when one depends on the
        /// formula's cell, false when none reads.</summary>
        internal static bool? ThroughName(WorkbookData book, Sheet own, string? scope, string name,
                                          Func<string, List<(string? Sheet, string Name)>, NameRead> read)
        {
            var names = new List<(string? Sheet, string Name)> { (scope, name) };
            var seen = new HashSet<DefinedName>();
            while (names.Count > 0)
            {
                var next = new List<(string? Sheet, string Name)>();
                foreach (var n in names)
                {
                    DefinedName? defined = book.FindName(n.Sheet, n.Name, own);
                    if (defined is null || !seen.Add(defined)) continue;
                    switch (read(defined.Text, next))
                    {
                        case NameRead.Reads:
                            return true;
                        case NameRead.Depends:
                            return null;
                    }
                }
                names = next;
            }
            return false;
        }

        /// <summary>The names (keys as counted) the formulas use whose text, or that of a name
        /// they name, makes its references as it runs: the formulas using them may read any
        /// cell. None when the workbook defines no names.</summary>
        public HashSet<string>? RunTimeNames(WorkbookData book, Sheet own)
        {
            if (book.Names.Count == 0) return null;
            HashSet<string>? found = null;
            foreach (var kv in _names)
                if (ThroughName(book, own, kv.Value.Scope, kv.Value.Name, MakesOrNext) == true) (found ??= new HashSet<string>(StringComparer.Ordinal)).Add(kv.Key);
            return found;

            static NameRead MakesOrNext(string text, List<(string? Sheet, string Name)> next)
            {
                if (MakesReferences(text)) return NameRead.Reads;
                Formulas.References(text, next);
                return NameRead.Next;
            }
        }

        /// <summary>Whether a formula uses one of <paramref name="names"/> (keys as counted).</summary>
        public static bool Uses(ParsedFormula formula, HashSet<string> names)
        {
            foreach (var (scope, name) in formula.Names)
                if (names.Contains((scope is null ? "" : scope + "!") + name.ToUpperInvariant())) return true;
            return false;
        }

        /// <summary>Whether a formula (or a name's text) calls a function whose references are
        /// made as it runs; texts, quoted sheet names and bracketed parts are passed over.</summary>
        public static bool MakesReferences(string formula) => Scan(formula, null, 0);
    }
}
