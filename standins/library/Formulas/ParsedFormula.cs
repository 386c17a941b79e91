// A formula as a cell holds it, read once into the call the basic engine calculates and what
// it reads; the formula texts of a sheet as a dictionary; the counts of work tests compare.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics.CodeAnalysis;
using System.Globalization;
using System.Text.RegularExpressions;
using System.Threading;
using Orlask.SheetVellum.Formats;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// A formula as a cell holds it: its text and, each read from the text once at its first
    /// use and kept, the call the basic engine calculates (<see cref="Function"/>,
    /// <see cref="Arguments"/>) and what the formula reads (<see cref="References"/>,
    /// <see cref="Names"/>), which the index of readers files. Cells of a sheet set one after
    /// another with the same text share one (see <see cref="Sheet.SetFormula"/>). What reading
    /// keeps is about 60 bytes, 32 an argument and 24 a reference.
    /// </summary>
    internal sealed class ParsedFormula
    {
        private static readonly Regex Call = new Regex(@"^=\s*([A-Za-z][A-Za-z0-9.]*)\s*\((.*)\)\s*$", RegexOptions.Compiled);
        // Set as the arguments of a formula that is no call, and of one refused.
        private static readonly Argument[] NoCall = Array.Empty<Argument>(), Refused = new Argument[0];
        private static readonly (string?, string)[] NoNames = Array.Empty<(string?, string)>();
        // The numbers 0..255 as objects, which literals share.
        private static readonly object[] SmallNumbers = MakeSmallNumbers();

        public ParsedFormula(string text) => Text = text;

        public string Text { get; }

        // The function called (null: none), or the refusal where _arguments is Refused; both
        // set before _arguments, which is null until the formula is read.
        private string? _function;
        private Argument[]? _arguments;
        // What it reads: the names set before the references, which are null until read.
        private (string? Sheet, string Name)[] _names = NoNames;
        private (string? Sheet, int Row1, int Col1, int Row2, int Col2)[]? _references;
        private bool _makesReferences;

        /// <summary>About what the formula takes in memory: its object and text, and what
        /// reading it keeps, by its length (an argument or reference takes at least two characters).</summary>
        public long Bytes => 80 + 2L * Text.Length + 16L * Text.Length;

        /// <summary>The function called, in capitals; null when the formula is no call "=NAME(...)".</summary>
        public string? Function
        {
            get
            {
                _ = Arguments;
                return _function;
            }
        }

        /// <summary>The arguments of the call (none for a formula that is no call); a formula
        /// past the limits of <see cref="Formulas.CheckLimits"/> is refused (its text read no further).</summary>
        public Argument[] Arguments
        {
            get
            {
                Argument[]? arguments = Volatile.Read(ref _arguments);
                if (arguments is null)
                    lock (this)
                    {
                        if ((arguments = _arguments) is null)
                        {
                            arguments = ReadCall(Text, out _function);
                            Volatile.Write(ref _arguments, arguments);
                        }
                    }
                if (ReferenceEquals(arguments, Refused)) throw new NotSupportedException(_function);
                return arguments;
            }
        }

        /// <summary>The cells and ranges the formula reads, as <see cref="Formulas.References"/> finds them.</summary>
        public (string? Sheet, int Row1, int Col1, int Row2, int Col2)[] References
        {
            get
            {
                var references = Volatile.Read(ref _references);
                if (references is null)
                    lock (this)
                    {
                        if ((references = _references) is null)
                        {
                            var names = new List<(string? Sheet, string Name)>();
                            references = Formulas.References(Text, names, out _makesReferences).ToArray();
                            if (names.Count > 0) _names = names.ToArray();
                            Volatile.Write(ref _references, references);
                        }
                    }
                return references;
            }
        }

        /// <summary>Whether the formula calls a function whose references are made as it runs
        /// (INDIRECT, OFFSET), which may read any cell.</summary>
        public bool MakesReferences
        {
            get
            {
                _ = References;
                return _makesReferences;
            }
        }

        /// <summary>The names the formula may read through, with the sheet qualifying them (null: none).</summary>
        public (string? Sheet, string Name)[] Names
        {
            get
            {
                _ = References;
                return _names;
            }
        }

        /// <summary>What an argument is, as far as its text alone tells.</summary>
        internal enum ArgumentKind : byte
        {
            /// <summary>A text, number or boolean (<see cref="Argument.Value"/>).</summary>
            Literal,
            /// <summary>A cell or range (<see cref="Argument.Sheet"/>: the sheet named, unquoted).</summary>
            Reference,
            /// <summary>What may be a defined name (<see cref="Argument.Sheet"/>: its scope as written).</summary>
            Name,
            /// <summary>Anything else: read from its text at each use, which says what is wrong with it.</summary>
            Other,
        }

        /// <summary>One argument of a call: where its text lies in the formula (within the
        /// limits, at most 8,192 characters), what it is, and its value or sheet and corners.</summary>
        internal readonly struct Argument
        {
            private readonly object? _data;
            public readonly int Start;
            public readonly ushort Length;
            public readonly ArgumentKind Kind;
            public readonly int Row1, Col1, Row2, Col2;

            public Argument(int start, int length, ArgumentKind kind, object? data = null,
                            int row1 = 0, int col1 = 0, int row2 = 0, int col2 = 0)
            {
                (Start, Length, Kind, _data) = (start, checked((ushort)length), kind, data);
                (Row1, Col1, Row2, Col2) = (row1, col1, row2, col2);
            }

            /// <summary>A literal's value.</summary>
            public object? Value => _data;

            /// <summary>The sheet a reference names, or the scope a name is written with (null: none).</summary>
            public string? Sheet => (string?)_data;
        }

        private static Argument[] ReadCall(string text, out string? function)
        {
            try
            {
                Formulas.CheckLimits(text);
            }
            catch (NotSupportedException e)
            {
                function = e.Message;
                return Refused;
            }
            function = null;
            Match m = Call.Match(text);
            if (!m.Success) return NoCall;
            string name = m.Groups[1].Value.ToUpperInvariant();
            // The engine's own names are kept once, not once per formula.
            function = name switch { "SUM" => "SUM", "AVERAGE" => "AVERAGE", "MIN" => "MIN", "MAX" => "MAX", "COUNT" => "COUNT", _ => name };
            Group group = m.Groups[2];
            int from = group.Index, to = group.Index + group.Length;
            while (from < to && char.IsWhiteSpace(text[from])) from++;
            while (to > from && char.IsWhiteSpace(text[to - 1])) to--;
            if (from == to) return NoCall;
            List<(int Start, int Length)> spans = Formulas.ArgumentSpans(text.Substring(from, to - from));
            var arguments = new Argument[spans.Count];
            for (int i = 0; i < spans.Count; i++)
                arguments[i] = Classify(text.Substring(from + spans[i].Start, spans[i].Length), from + spans[i].Start);
            return arguments;
        }

        /// <summary>What an argument is, tested in the order the engine reads it: a quoted
        /// text, a number, TRUE or FALSE, what may be a defined name, a reference.</summary>
        private static Argument Classify(string a, int start)
        {
            if (a.Length >= 2 && a[0] == '"' && a[^1] == '"')
                return new Argument(start, a.Length, ArgumentKind.Literal, a.Substring(1, a.Length - 2).Replace("\"\"", "\""));
            if (double.TryParse(a, NumberStyles.Float, CultureInfo.InvariantCulture, out double d))
                return new Argument(start, a.Length, ArgumentKind.Literal,
                                    d >= 0 && d < SmallNumbers.Length && d == Math.Floor(d) && !double.IsNegative(d) ? SmallNumbers[(int)d] : d);
            if (a.Equals("TRUE", StringComparison.OrdinalIgnoreCase)) return new Argument(start, a.Length, ArgumentKind.Literal, BoxedTrue);
            if (a.Equals("FALSE", StringComparison.OrdinalIgnoreCase)) return new Argument(start, a.Length, ArgumentKind.Literal, BoxedFalse);
            int bang = a.LastIndexOf('!');
            string last = a.Substring(bang + 1);
            if (WeftCalculationData.NamePattern.IsMatch(last) && !CellRef.TryParse(last, out _, out _))
                return new Argument(start, a.Length, ArgumentKind.Name, bang < 0 ? null : a.Substring(0, bang).Trim('\''));
            string? sheetName = null;
            if (bang > 0)
            {
                sheetName = a.Substring(0, bang);
                if (sheetName.Length >= 2 && sheetName[0] == '\'' && sheetName[^1] == '\'')
                    sheetName = sheetName.Substring(1, sheetName.Length - 2).Replace("''", "'");
                else sheetName = sheetName.Trim('\'');
            }
            if (Formulas.Area(last) is not { } area) return new Argument(start, a.Length, ArgumentKind.Other);
            return new Argument(start, a.Length, ArgumentKind.Reference, sheetName, area.Row1, area.Col1, area.Row2, area.Col2);
        }

        private static readonly object BoxedTrue = true, BoxedFalse = false;

        private static object[] MakeSmallNumbers()
        {
            var numbers = new object[256];
            for (int i = 0; i < numbers.Length; i++) numbers[i] = (double)i;
            return numbers;
        }

        /// <summary>The name part of a <see cref="ArgumentKind.Name"/> argument of the formula.</summary>
        public string NameOf(in Argument arg)
        {
            int bang = Text.LastIndexOf('!', arg.Start + arg.Length - 1, arg.Length);
            int from = bang < 0 ? arg.Start : bang + 1;
            return Text.Substring(from, arg.Start + arg.Length - from);
        }
    }

    /// <summary>What the work of the calling thread has cost so far, counted where it is done,
    /// for tests to compare.</summary>
    internal static class Costs
    {
        /// <summary>Stored cells (and columns) looked at by reads of areas (<see cref="CellMap{T}.InArea"/>).</summary>
        [ThreadStatic] public static long CellsVisited;

        /// <summary>Ranges looked at by lookups of the formulas reading a cell (<see cref="FormulaIndex"/>).</summary>
        [ThreadStatic] public static long RangesExamined;

        /// <summary>Formula texts scanned for their references or split into arguments
        /// (<see cref="Formulas"/>), or for what they can read (<see cref="FormulaReach"/>).</summary>
        [ThreadStatic] public static long Parses;
    }

    /// <summary>The texts of a sheet's formulas by cell, over the formulas it holds.</summary>
    internal sealed class FormulaTexts : IReadOnlyDictionary<(int Row, int Col), string>
    {
        private readonly CellMap<ParsedFormula> _formulas;

        public FormulaTexts(CellMap<ParsedFormula> formulas) => _formulas = formulas;

        public string this[(int Row, int Col) key] => _formulas[key].Text;

        public IEnumerable<(int Row, int Col)> Keys => _formulas.Keys;

        public IEnumerable<string> Values
        {
            get
            {
                foreach (ParsedFormula f in _formulas.Values) yield return f.Text;
            }
        }

        public int Count => _formulas.Count;

        public bool ContainsKey((int Row, int Col) key) => _formulas.ContainsKey(key);

        public bool TryGetValue((int Row, int Col) key, [MaybeNullWhen(false)] out string value)
        {
            bool found = _formulas.TryGetValue(key, out ParsedFormula? f);
            value = f?.Text;
            return found;
        }

        public IEnumerator<KeyValuePair<(int Row, int Col), string>> GetEnumerator()
        {
            foreach (var kv in _formulas) yield return new KeyValuePair<(int Row, int Col), string>(kv.Key, kv.Value.Text);
        }

        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();
    }
}
