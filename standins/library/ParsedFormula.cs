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
    /// use and kept, the call the basic engine calculates (<see cref="Call"/>) and what the
    /// formula reads (<see cref="Reads"/>), which the index of readers files. Cells of a sheet
    /// set one after another with the same text share one (see <see cref="Sheet.SetFormula"/>).
    /// </summary>
    internal sealed class ParsedFormula
    {
        public ParsedFormula(string text) => Text = text;

        public string Text { get; }

        private CallForm? _call;
        private ReadForm? _reads;

        /// <summary>About what the formula takes in memory: its object and text, and what
        /// reading it keeps (a few dozen bytes an argument or reference), by its length.</summary>
        public long Bytes => 64 + 2L * Text.Length + 96 + 8L * Text.Length;

        /// <summary>The formula as the engine calculates it; a formula past the limits of
        /// <see cref="Formulas.CheckLimits"/> is refused (its text read no further).</summary>
        public CallForm Call
        {
            get
            {
                CallForm? call = Volatile.Read(ref _call);
                if (call is null)
                {
                    call = Interlocked.CompareExchange(ref _call, CallForm.Read(Text), null) ?? _call!;
                }
                if (call.Refusal != null) throw new NotSupportedException(call.Refusal);
                return call;
            }
        }

        /// <summary>What the formula reads by reference and the names it may read through.</summary>
        public ReadForm Reads
        {
            get
            {
                ReadForm? reads = Volatile.Read(ref _reads);
                if (reads is null)
                {
                    reads = Interlocked.CompareExchange(ref _reads, ReadForm.Read(Text), null) ?? _reads!;
                }
                return reads;
            }
        }

        /// <summary>The references (corners in order, the sheet named: null for the formula's
        /// own) and the names that may be defined names (the sheet qualifying them: null for
        /// none), as <see cref="Formulas.References"/> finds them.</summary>
        internal sealed class ReadForm
        {
            private static readonly ReadForm None = new ReadForm(
                Array.Empty<(string?, int, int, int, int)>(), Array.Empty<(string?, string)>());

            public readonly (string? Sheet, int Row1, int Col1, int Row2, int Col2)[] References;
            public readonly (string? Sheet, string Name)[] Names;

            private ReadForm((string?, int, int, int, int)[] references, (string?, string)[] names)
            {
                References = references;
                Names = names;
            }

            public static ReadForm Read(string text)
            {
                var names = new List<(string? Sheet, string Name)>();
                var references = Formulas.References(text, names);
                return references.Count == 0 && names.Count == 0 ? None : new ReadForm(references.ToArray(), names.ToArray());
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

        /// <summary>One argument of a call: where its text lies in the formula, and what it is.</summary>
        internal readonly struct Argument
        {
            public readonly int Start, Length;
            public readonly ArgumentKind Kind;
            public readonly object? Value;
            public readonly string? Sheet;
            public readonly int Row1, Col1, Row2, Col2;

            public Argument(int start, int length, ArgumentKind kind, object? value = null, string? sheet = null,
                            int row1 = 0, int col1 = 0, int row2 = 0, int col2 = 0)
            {
                (Start, Length, Kind, Value, Sheet) = (start, length, kind, value, sheet);
                (Row1, Col1, Row2, Col2) = (row1, col1, row2, col2);
            }
        }

        /// <summary>A formula of the form "=NAME(arg, ...)": the function's name in capitals and
        /// its arguments; any other formula has no name and no arguments. A formula past the
        /// limits has its refusal alone.</summary>
        internal sealed class CallForm
        {
            private static readonly Regex Pattern = new Regex(@"^=\s*([A-Za-z][A-Za-z0-9.]*)\s*\((.*)\)\s*$", RegexOptions.Compiled);
                        private static readonly CallForm NoCall = new CallForm(null, null, Array.Empty<Argument>());
            private static readonly object True = true, False = false;

            public readonly string? Refusal;
            public readonly string? Function;
            public readonly Argument[] Arguments;

            private CallForm(string? refusal, string? function, Argument[] arguments)
            {
                Refusal = refusal;
                Function = function;
                Arguments = arguments;
            }

            public static CallForm Read(string text)
            {
                try
                {
                    Formulas.CheckLimits(text);
                }
                catch (NotSupportedException e)
                {
                    return new CallForm(e.Message, null, Array.Empty<Argument>());
                }
                Match m = Pattern.Match(text);
                if (!m.Success) return NoCall;
                string name = m.Groups[1].Value.ToUpperInvariant();
                // The engine's own names are kept once, not once per formula.
                name = name switch { "SUM" => "SUM", "AVERAGE" => "AVERAGE", "MIN" => "MIN", "MAX" => "MAX", "COUNT" => "COUNT", _ => name };
                Group group = m.Groups[2];
                int from = group.Index, to = group.Index + group.Length;
                while (from < to && char.IsWhiteSpace(text[from])) from++;
                while (to > from && char.IsWhiteSpace(text[to - 1])) to--;
                if (from == to) return new CallForm(null, name, Array.Empty<Argument>());
                List<(int Start, int Length)> spans = Formulas.ArgumentSpans(text.Substring(from, to - from));
                var arguments = new Argument[spans.Count];
                for (int i = 0; i < spans.Count; i++)
                    arguments[i] = Classify(text.Substring(from + spans[i].Start, spans[i].Length), from + spans[i].Start);
                return new CallForm(null, name, arguments);
            }

            /// <summary>What an argument is, tested in the order the engine reads it: a quoted
            /// text, a number, TRUE or FALSE, what may be a defined name, a reference.</summary>
            private static Argument Classify(string a, int start)
            {
                if (a.Length >= 2 && a[0] == '"' && a[^1] == '"')
                    return new Argument(start, a.Length, ArgumentKind.Literal, a.Substring(1, a.Length - 2).Replace("\"\"", "\""));
                if (double.TryParse(a, NumberStyles.Float, CultureInfo.InvariantCulture, out double d))
                    return new Argument(start, a.Length, ArgumentKind.Literal, d);
                if (a.Equals("TRUE", StringComparison.OrdinalIgnoreCase)) return new Argument(start, a.Length, ArgumentKind.Literal, True);
                if (a.Equals("FALSE", StringComparison.OrdinalIgnoreCase)) return new Argument(start, a.Length, ArgumentKind.Literal, False);
                int bang = a.LastIndexOf('!');
                string last = a.Substring(bang + 1);
                if (WeftCalculationData.NamePattern.IsMatch(last) && !CellRef.TryParse(last, out _, out _))
                    return new Argument(start, a.Length, ArgumentKind.Name, sheet: bang < 0 ? null : a.Substring(0, bang).Trim('\''));
                string? sheetName = null;
                if (bang > 0)
                {
                    sheetName = a.Substring(0, bang);
                    if (sheetName.Length >= 2 && sheetName[0] == '\'' && sheetName[^1] == '\'')
                        sheetName = sheetName.Substring(1, sheetName.Length - 2).Replace("''", "'");
                    else sheetName = sheetName.Trim('\'');
                }
                if (Formulas.Area(last) is not { } area) return new Argument(start, a.Length, ArgumentKind.Other);
                return new Argument(start, a.Length, ArgumentKind.Reference, sheet: sheetName,
                                    row1: area.Row1, col1: area.Col1, row2: area.Row2, col2: area.Col2);
            }

            /// <summary>The name part of a <see cref="ArgumentKind.Name"/> argument of a formula.</summary>
            public static string NameOf(string text, Argument arg)
            {
                int bang = text.LastIndexOf('!', arg.Start + arg.Length - 1, arg.Length);
                int from = bang < 0 ? arg.Start : bang + 1;
                return text.Substring(from, arg.Start + arg.Length - from);
            }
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

        /// <summary>Formula texts scanned for their references or split into arguments (<see cref="Formulas"/>).</summary>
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
