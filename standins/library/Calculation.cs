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
        private readonly List<object?> _params;
        private readonly List<string> _paramTexts;

        public WeftCalculationData(string sheetName, int row, int column, string formula, object? value,
                                   string? functionName, IList<object?> parameters, IList<string> parameterTexts)
        {
            SheetName = sheetName;
            Row = row;
            Column = column;
            Formula = formula;
            Value = value;
            FunctionName = functionName;
            _params = new List<object?>(parameters);
            _paramTexts = new List<string>(parameterTexts);
        }

        public int Row { get; }
        public int Column { get; }
        public string SheetName { get; }
        public string? FunctionName { get; }
        public string Formula { get; }
        public object? Value { get; }
        public string StringValue => CellValues.Text(Value);
        public int ParamCount => _params.Count;
        public object? CalculatedValue { get; set; }

        public object? GetParamValue(int index)
        {
            if (index < 0 || index >= _params.Count) throw new ArgumentOutOfRangeException(nameof(index));
            return _params[index];
        }

        public string GetParamText(int index)
        {
            if (index < 0 || index >= _paramTexts.Count) throw new ArgumentOutOfRangeException(nameof(index));
            return _paramTexts[index];
        }

        /// <summary>
        /// Builds the data of a formula set at (row, col) of a sheet of the workbook. The ranges
        /// a formula names on one sheet share one copy of the cells the sheet stores inside them,
        /// so a formula costs what its ranges hold, however large they are or however often it
        /// names them. A formula past the limits of <see cref="Formulas.CheckLimits"/> is refused
        /// before it is read.
        /// </summary>
        public static WeftCalculationData ForFormula(WorkbookData book, Sheet sheet, int row, int col, string formula)
        {
            Formulas.CheckLimits(formula);
            var values = new List<object?>();
            var texts = new List<string>();
            string? name = null;
            Match m = Regex.Match(formula, @"^=\s*([A-Za-z][A-Za-z0-9.]*)\s*\((.*)\)\s*$");
            if (m.Success)
            {
                name = m.Groups[1].Value.ToUpperInvariant();
                string args = m.Groups[2].Value.Trim();
                if (args.Length > 0)
                {
                    var ranges = new List<(int Index, Range Range)>();
                    foreach (string a in Formulas.Arguments(args))
                    {
                        texts.Add(a);
                        object? v = Argument(book, sheet, row, col, a, out Range? range);
                        if (range is Range r) ranges.Add((values.Count, r));
                        values.Add(v);
                    }
                    Snapshot(ranges, values);
                }
            }
            return new WeftCalculationData(sheet.Name, row, col, formula, sheet[row, col], name, values, texts);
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
                target = book.FindSheet(sheetName) ?? throw new ArgumentException($"The formula refers to a sheet '{Formulas.Head(sheetName)}' that does not exist.");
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
            if (r1 == r2 && c1 == c2) return new WeftReferredArea(target.Name, r1, c1, r1, c1, new object?[,] { { target[r1, c1] } });
            range = new Range(target, r1, c1, r2, c2);
            return null;
        }

        /// <summary>How deep names naming names are followed (a name naming itself is refused there).</summary>
        internal const int MaxNameDepth = 16;

        private static readonly Regex NamePattern = new Regex(@"^[\p{L}_\\][\p{L}\p{N}_.\\]*$", RegexOptions.CultureInvariant);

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
        private static void Snapshot(List<(int Index, Range Range)> ranges, List<object?> values)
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

    /// <summary>The default engine: SUM, AVERAGE, MIN, MAX and COUNT over numbers, cells and
    /// ranges (texts, booleans and empty cells in ranges are skipped, as spreadsheets do). A
    /// range is read through the cells it stores, in row-major order, and once however often
    /// the formula names it. SUM, AVERAGE, MIN and MAX give the first error value they meet
    /// (in the order of their arguments, a range's cells row by row); COUNT skips errors.</summary>
    public sealed class BasicCalculationEngine : WeftAbstractCalculationEngine, IDisposable
    {
        public void Dispose() { }

        public int Calculations { get; private set; }

        public override void Calculate(WeftCalculationData data)
        {
            if (data is null) throw new ArgumentNullException(nameof(data));
            string? name = data.FunctionName;
            if (name is not ("SUM" or "AVERAGE" or "MIN" or "MAX" or "COUNT"))
                throw new NotSupportedException(
                    $"The formula '{Formulas.Head(data.Formula)}' is not supported by the basic calculation engine " +
                    "(only SUM, AVERAGE, MIN, MAX and COUNT of numbers, cells and ranges).");
            bool count = name == "COUNT";
            var numbers = new Numbers();
            // What each range gave, by its cells and bounds, so that a range named again is
            // added without being read again.
            Dictionary<(object, int, int, int, int), Numbers>? ranges = null;
            for (int i = 0; i < data.ParamCount && (count || numbers.Error is null); i++)
            {
                object? value = data.GetParamValue(i);
                if (value is WeftReferredArea area && area.IsArea)
                {
                    var key = (area.Source, area.StartRow, area.StartColumn, area.EndRow, area.EndColumn);
                    ranges ??= new Dictionary<(object, int, int, int, int), Numbers>();
                    if (ranges.TryGetValue(key, out Numbers seen)) numbers.Add(seen);
                    else ranges.Add(key, Read(area, ref numbers, count));
                }
                else Collect(value, ref numbers);
            }
            // An average of nothing is #DIV/0! and a result past the double range #NUM!, as
            // error values (not texts), as spreadsheets give them.
            object result = !count && numbers.Error is CellError error ? error : name switch
            {
                "SUM" => numbers.Sum,
                "AVERAGE" => numbers.Count == 0 ? new CellError("#DIV/0!") : numbers.Sum / numbers.Count,
                "MIN" => numbers.Count == 0 ? 0.0 : numbers.Min,
                "MAX" => numbers.Count == 0 ? 0.0 : numbers.Max,
                _ => (double)numbers.Count,
            };
            data.CalculatedValue = result is double d && !double.IsFinite(d) ? new CellError("#NUM!") : result;
            Calculations++;
        }

        /// <summary>The running sum, count, least and greatest of the numbers seen, in the
        /// order seen, and the first error value seen.</summary>
        private struct Numbers
        {
            public double Sum, Min, Max;
            public long Count;
            public CellError? Error;

            public void Add(double x)
            {
                Sum += x;
                Min = Count == 0 ? x : Math.Min(Min, x);
                Max = Count == 0 ? x : Math.Max(Max, x);
                Count++;
            }

            /// <summary>Adds what a range gave.</summary>
            public void Add(in Numbers range)
            {
                Error ??= range.Error;
                if (range.Count == 0) return;
                Sum += range.Sum;
                Min = Count == 0 ? range.Min : Math.Min(Min, range.Min);
                Max = Count == 0 ? range.Max : Math.Max(Max, range.Max);
                Count += range.Count;
            }
        }

        private static void Collect(object? value, ref Numbers into)
        {
            switch (value)
            {
                case double d:
                    into.Add(d);
                    break;
                case CellError e:
                    into.Error ??= e;
                    break;
                case WeftReferredArea area when !area.IsArea:
                    // A single cell counts as its value.
                    Collect(area.GetValue(0, 0), ref into);
                    break;
            }
        }

        /// <summary>Adds the numbers and the first error of a range's cells, row by row, and
        /// answers what the range alone gave; unless <paramref name="pastErrors"/>, the reading
        /// stops at the first error.</summary>
        private static Numbers Read(WeftReferredArea area, ref Numbers into, bool pastErrors)
        {
            var own = new Numbers();
            foreach (object v in area.StoredValues())
            {
                if (v is double x)
                {
                    into.Add(x);
                    own.Add(x);
                }
                else if (v is CellError e && own.Error is null)
                {
                    own.Error = e;
                    into.Error ??= e;
                    if (!pastErrors) break;
                }
            }
            return own;
        }

        public override string ToString() => $"BasicCalculationEngine(calculations={Calculations})";
    }
}
