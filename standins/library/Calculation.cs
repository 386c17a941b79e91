// The calculation hooks: the engine base class and the data of one formula to calculate, with
// the snapshot of the areas it reads.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text.RegularExpressions;
using Orlask.SheetVellum.Formats;

namespace Orlask.SheetVellum
{
    /// <summary>A calculation engine: computes <see cref="WeftCalculationData.CalculatedValue"/>.</summary>
    public abstract class WeftAbstractCalculationEngine
    {
        public abstract void Calculate(WeftCalculationData data);
    }

    /// <summary>
    /// One formula to calculate. A formula of the form "=NAME(arg, ...)" has the function name
    /// and one parameter per argument: a number, a quoted text, the value of a cell ("B2",
    /// "Sheet1!B2") or a <see cref="WeftReferredArea"/> of a range ("B2:B4"). Any other formula
    /// has no function name and no parameters.
    /// </summary>
    public class WeftCalculationData
    {
        // The parameters; null until first asked for when the formula is read directly (below).
        private object?[]? _params;
        private readonly List<string>? _paramTexts;
        // For a formula of a sheet: the form it was read into (the texts of its arguments lie
        // in the formula), and, where its arguments are literals and references alone, the
        // workbook and sheet they are read from when they are asked for.
        private readonly ParsedFormula? _parsed;
        private readonly WorkbookData? _book;
        private readonly Sheet? _sheet;

        public WeftCalculationData(string sheetName, int row, int column, string formula, object? value,
                                   string? functionName, IList<object?> parameters, IList<string> parameterTexts)
        {
            SheetName = sheetName;
            Row = row;
            Column = column;
            Formula = formula;
            Value = value;
            FunctionName = functionName;
            _params = new object?[parameters.Count];
            parameters.CopyTo(_params, 0);
            _paramTexts = new List<string>(parameterTexts);
        }

        private WeftCalculationData(Sheet sheet, int row, int column, ParsedFormula formula, object?[]? parameters, WorkbookData? book)
        {
            SheetName = sheet.Name;
            Row = row;
            Column = column;
            Formula = formula.Text;
            Value = sheet[row, column];
            FunctionName = formula.Function;
            _parsed = formula;
            _params = parameters;
            if (parameters is null) (_book, _sheet) = (book, sheet);
        }

        public int Row { get; }
        public int Column { get; }
        public string SheetName { get; }
        public string? FunctionName { get; }
        public string Formula { get; }
        public object? Value { get; }
        public string StringValue => CellValues.Text(Value);
        public int ParamCount => _parsed?.Arguments.Length ?? _params!.Length;
        public object? CalculatedValue { get; set; }

        public object? GetParamValue(int index)
        {
            if (index < 0 || index >= ParamCount) throw new ArgumentOutOfRangeException(nameof(index));
            return (_params ??= Values(_book!, _sheet!, Row, Column, _parsed!))[index];
        }

        public string GetParamText(int index)
        {
            if (_parsed is null)
            {
                if (index < 0 || index >= _paramTexts!.Count) throw new ArgumentOutOfRangeException(nameof(index));
                return _paramTexts[index];
            }
            if (index < 0 || index >= _parsed.Arguments.Length) throw new ArgumentOutOfRangeException(nameof(index));
            ParsedFormula.Argument arg = _parsed.Arguments[index];
            return Formula.Substring(arg.Start, arg.Length);
        }

        /// <summary>
        /// Builds the data of a formula set at (row, col) of a sheet of the workbook. The ranges
        /// a formula names on one sheet share one copy of the cells the sheet stores inside them,
        /// so a formula costs what its ranges hold, however large they are or however often it
        /// names them. A formula past the limits of <see cref="Formulas.CheckLimits"/> is refused
        /// before it is read. The formula the cell holds, when it is this one, is read as it
        /// was read before; another text is read now.
        /// </summary>
        public static WeftCalculationData ForFormula(WorkbookData book, Sheet sheet, int row, int col, string formula)
        {
            ParsedFormula? held = sheet.FormulaAt(row, col);
            return ForFormula(book, sheet, row, col, held != null && held.Text == formula ? held : new ParsedFormula(formula));
        }

        /// <summary>Builds the data of a formula from the form it was read into. A formula whose
        /// arguments are literals and references to sheets the workbook has gets its parameters
        /// when they are first asked for, and the basic engine reads them from the sheets
        /// without making them; any other has them now (and is refused now, as before, where one
        /// cannot be read).</summary>
        internal static WeftCalculationData ForFormula(WorkbookData book, Sheet sheet, int row, int col, ParsedFormula formula)
        {
            bool direct = true;
            foreach (ParsedFormula.Argument arg in formula.Arguments)
                direct &= arg.Kind == ParsedFormula.ArgumentKind.Literal ||
                          (arg.Kind == ParsedFormula.ArgumentKind.Reference && (arg.Sheet is null || book.FindSheet(arg.Sheet) != null));
            return new WeftCalculationData(sheet, row, col, formula, direct ? null : Values(book, sheet, row, col, formula), book);
        }

        /// <summary>The parameters of a call: literals, cells' values, and areas over a copy of
        /// the cells of the ranges.</summary>
        private static object?[] Values(WorkbookData book, Sheet sheet, int row, int col, ParsedFormula formula)
        {
            ParsedFormula.Argument[] arguments = formula.Arguments;
            string text = formula.Text;
            var values = arguments.Length == 0 ? Array.Empty<object?>() : new object?[arguments.Length];
            List<(int Index, Range Range)>? ranges = null;
            for (int i = 0; i < values.Length; i++)
            {
                ParsedFormula.Argument arg = arguments[i];
                object? v;
                Range? range = null;
                switch (arg.Kind)
                {
                    case ParsedFormula.ArgumentKind.Literal:
                        v = arg.Value;
                        break;
                    case ParsedFormula.ArgumentKind.Reference:
                        v = Area(Target(book, sheet, arg), arg.Row1, arg.Col1, arg.Row2, arg.Col2, out range);
                        break;
                    case ParsedFormula.ArgumentKind.Name when book.Names.Count > 0 &&
                                                        book.FindName(arg.Sheet, formula.NameOf(arg), sheet) is DefinedName named:
                        v = Argument(book, sheet, row, col, Formulas.Shift(named.Text.Trim(), row, col), out range, 1);
                        break;
                    default:
                        // Not a name the workbook defines, or no reference: read as text, which says why.
                        v = Argument(book, sheet, row, col, text.Substring(arg.Start, arg.Length), out range);
                        break;
                }
                if (range is Range r) (ranges ??= new List<(int, Range)>()).Add((i, r));
                values[i] = v;
            }
            if (ranges != null) Snapshot(ranges, values);
            return values;
        }

        private static Sheet Target(WorkbookData book, Sheet sheet, in ParsedFormula.Argument arg) =>
            arg.Sheet is null ? sheet : book.FindSheet(arg.Sheet) ?? throw NoSheet(arg.Sheet);

        /// <summary>Parameter <paramref name="index"/> as the basic engine reads it: false and
        /// its value, or true and what tells the range it names apart from others,
        /// <paramref name="range"/> (whose cells <see cref="RangeCells"/> gives). Read from the
        /// sheets themselves where the parameters were not made.</summary>
        internal bool IsRange(int index, out object? value, out (object Source, int, int, int, int) range)
        {
            range = default;
            value = null;
            if (_params is null)
            {
                ParsedFormula.Argument arg = _parsed!.Arguments[index];
                if (arg.Kind == ParsedFormula.ArgumentKind.Literal) value = arg.Value;
                else if (arg.Row1 == arg.Row2 && arg.Col1 == arg.Col2) value = Target(_book!, _sheet!, arg)[arg.Row1, arg.Col1];
                else
                {
                    range = (Target(_book!, _sheet!, arg), arg.Row1, arg.Col1, arg.Row2, arg.Col2);
                    return true;
                }
                return false;
            }
            value = _params[index];
            if (value is not WeftReferredArea area) return false;
            if (!area.IsArea)
            {
                // A single cell counts as its value.
                value = area.GetValue(0, 0);
                return false;
            }
            range = (area.Source, area.StartRow, area.StartColumn, area.EndRow, area.EndColumn);
            value = null;
            return true;
        }

        /// <summary>The stored values of the range parameter <paramref name="index"/> names, in row-major order.</summary>
        internal IEnumerable<object> RangeCells(int index)
        {
            if (_params != null) return ((WeftReferredArea)_params[index]!).StoredValues();
            ParsedFormula.Argument arg = _parsed!.Arguments[index];
            return Target(_book!, _sheet!, arg).CellsIn(arg.Row1, arg.Col1, arg.Row2, arg.Col2);
        }

        /// <summary>A range of more than one cell, its corners in order.</summary>
        private readonly record struct Range(Sheet Sheet, int Row1, int Col1, int Row2, int Col2);

        /// <summary>A literal's value or a single cell's value; a range gives null and its
        /// bounds. A defined name stands for what its text gives (a name naming another,
        /// at most <see cref="MaxNameDepth"/> deep), its references without "$" relative to the
        /// formula's cell (row, col) as A1 is to A1, as spreadsheet applications read them.</summary>
        private static object? Argument(WorkbookData book, Sheet sheet, int row, int col, string a, out Range? range, int depth = 0)
        {
            range = null;
            if (a.Length >= 2 && a[0] == '"' && a[^1] == '"') return a.Substring(1, a.Length - 2).Replace("\"\"", "\"");
            if (double.TryParse(a, NumberStyles.Float, CultureInfo.InvariantCulture, out double d)) return d;
            if (a.Equals("TRUE", StringComparison.OrdinalIgnoreCase)) return true;
            if (a.Equals("FALSE", StringComparison.OrdinalIgnoreCase)) return false;
            if (NamedText(book, sheet, a) is string named)
            {
                if (depth >= MaxNameDepth)
                    throw new ArgumentException($"The name '{Formulas.Head(a)}' names other names more than {MaxNameDepth} deep.");
                return Argument(book, sheet, row, col, Formulas.Shift(named.Trim(), row, col), out range, depth + 1);
            }
            Sheet target = sheet;
            string refText = a;
            int bang = a.LastIndexOf('!');
            if (bang > 0)
            {
                string sheetName = a.Substring(0, bang);
                if (sheetName.Length >= 2 && sheetName[0] == '\'' && sheetName[^1] == '\'')
                    sheetName = sheetName.Substring(1, sheetName.Length - 2).Replace("''", "'");
                else sheetName = sheetName.Trim('\'');
                target = book.FindSheet(sheetName) ?? throw NoSheet(sheetName);
                refText = a.Substring(bang + 1);
            }
            int r1, c1, r2, c2;
            if (Formulas.Area(refText) is { } area) (r1, c1, r2, c2) = area;
            else
            {
                // Says which part is no reference, as before.
                int colon = refText.IndexOf(':');
                (r1, c1) = CellRef.Parse(colon < 0 ? refText : refText.Substring(0, colon));
                (r2, c2) = colon < 0 ? (r1, c1) : CellRef.Parse(refText.Substring(colon + 1));
                if (r2 < r1) (r1, r2) = (r2, r1);
                if (c2 < c1) (c1, c2) = (c2, c1);
            }
            return Area(target, r1, c1, r2, c2, out range);
        }

        /// <summary>A single cell's value as an area, or null and the range.</summary>
        private static object? Area(Sheet target, int r1, int c1, int r2, int c2, out Range? range)
        {
            range = null;
            if (r1 == r2 && c1 == c2) return new WeftReferredArea(target.Name, r1, c1, target[r1, c1]);
            range = new Range(target, r1, c1, r2, c2);
            return null;
        }

        private static ArgumentException NoSheet(string name) =>
            new ArgumentException($"The formula refers to a sheet '{Formulas.Head(name)}' that does not exist.");

        /// <summary>How deep names naming names are followed (a name naming itself is refused there).</summary>
        internal const int MaxNameDepth = 16;

        internal static readonly Regex NamePattern = new Regex(@"^[\p{L}_\\][\p{L}\p{N}_.\\]*$", RegexOptions.CultureInvariant);

        /// <summary>The text of the defined name an argument is, if it is one: a name alone is
        /// the one scoped to the formula's sheet, else the workbook's; "Sheet!Name" the one
        /// scoped to that sheet. Null when the argument is no name the workbook defines.</summary>
        private static string? NamedText(WorkbookData book, Sheet sheet, string a)
        {
            if (book.Names.Count == 0) return null;
            int bang = a.LastIndexOf('!');
            string name = a.Substring(bang + 1);
            if (!NamePattern.IsMatch(name) || CellRef.TryParse(name, out _, out _)) return null;
            return book.FindName(bang < 0 ? null : a.Substring(0, bang).Trim('\''), name, sheet)?.Text;
        }

        /// <summary>Copies, sheet by sheet, the stored cells of the ranges (a range named again
        /// is copied once) and puts an area over that copy in place of each range.</summary>
        private static void Snapshot(List<(int Index, Range Range)> ranges, IList<object?> values)
        {
            var copies = new Dictionary<Sheet, CellMap<object>>();
            var seen = new HashSet<Range>();
            foreach (var (_, r) in ranges)
            {
                if (!copies.TryGetValue(r.Sheet, out CellMap<object>? copy)) copies.Add(r.Sheet, copy = new CellMap<object>());
                if (seen.Add(r))
                    foreach (var kv in ((CellMap<object>)r.Sheet.Cells).InArea(r.Row1, r.Col1, r.Row2, r.Col2)) copy.Set(kv.Key, kv.Value);
            }
            // Sorted now, so the areas only ever read their copy.
            foreach (CellMap<object> copy in copies.Values) copy.Merge();
            foreach (var (index, r) in ranges)
                values[index] = new WeftReferredArea(r.Sheet.Name, r.Row1, r.Col1, r.Row2, r.Col2, copies[r.Sheet]);
        }
    }
}
