using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text.RegularExpressions;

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
    /// "Sheet1!B2") or the values of a range ("B2:B4") as an object?[] in row-major order.
    /// Any other formula has no function name and no parameters.
    /// </summary>
    public class WeftCalculationData
    {
        /// <summary>Most cells a reference may name: whole columns of the largest sheet
        /// (1,048,576 rows) up to 16 of them; a larger range is refused rather than copied.</summary>
        internal const long MaxRangeCells = 16L * 1_048_576;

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

        /// <summary>Builds the data of a formula set at (row, col) of a sheet of the workbook.</summary>
        public static WeftCalculationData ForFormula(WorkbookData book, Sheet sheet, int row, int col, string formula)
        {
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
                    foreach (string raw in args.Split(','))
                    {
                        string a = raw.Trim();
                        texts.Add(a);
                        values.Add(Argument(book, sheet, a));
                    }
                }
            }
            return new WeftCalculationData(sheet.Name, row, col, formula, sheet[row, col], name, values, texts);
        }

        private static object? Argument(WorkbookData book, Sheet sheet, string a)
        {
            if (a.Length >= 2 && a[0] == '"' && a[^1] == '"') return a.Substring(1, a.Length - 2).Replace("\"\"", "\"");
            if (double.TryParse(a, NumberStyles.Float, CultureInfo.InvariantCulture, out double d)) return d;
            if (a.Equals("TRUE", StringComparison.OrdinalIgnoreCase)) return true;
            if (a.Equals("FALSE", StringComparison.OrdinalIgnoreCase)) return false;
            Sheet target = sheet;
            string refText = a;
            int bang = a.LastIndexOf('!');
            if (bang > 0)
            {
                string sheetName = a.Substring(0, bang).Trim('\'');
                target = book.FindSheet(sheetName) ?? throw new ArgumentException($"The formula refers to a sheet '{sheetName}' that does not exist.");
                refText = a.Substring(bang + 1);
            }
            int colon = refText.IndexOf(':');
            var (r1, c1) = CellRef.Parse(colon < 0 ? refText : refText.Substring(0, colon));
            var (r2, c2) = colon < 0 ? (r1, c1) : CellRef.Parse(refText.Substring(colon + 1));
            if (r2 < r1) (r1, r2) = (r2, r1);
            if (c2 < c1) (c1, c2) = (c2, c1);
            long count = (long)(r2 - r1 + 1) * (c2 - c1 + 1);
            if (count > MaxRangeCells) throw new NotSupportedException($"The range {refText} is too large for the basic engine.");
            var values = new object?[r2 - r1 + 1, c2 - c1 + 1];
            for (int r = r1; r <= r2; r++)
                for (int c = c1; c <= c2; c++)
                    values[r - r1, c - c1] = target[r, c];
            return new WeftReferredArea(target.Name, r1, c1, r2, c2, values);
        }
    }

    /// <summary>The default engine: SUM, AVERAGE, MIN, MAX and COUNT over numbers, cells and
    /// ranges (texts, booleans and empty cells in ranges are skipped, as spreadsheets do).</summary>
    public sealed class BasicCalculationEngine : WeftAbstractCalculationEngine, IDisposable
    {
        public void Dispose() { }

        public int Calculations { get; private set; }

        public override void Calculate(WeftCalculationData data)
        {
            if (data is null) throw new ArgumentNullException(nameof(data));
            var numbers = new List<double>();
            for (int i = 0; i < data.ParamCount; i++) Collect(data.GetParamValue(i), numbers);
            data.CalculatedValue = data.FunctionName switch
            {
                "SUM" => Sum(numbers),
                "AVERAGE" => numbers.Count == 0 ? "#DIV/0!" : Sum(numbers) / numbers.Count,
                "MIN" => numbers.Count == 0 ? 0.0 : Fold(numbers, Math.Min),
                "MAX" => numbers.Count == 0 ? 0.0 : Fold(numbers, Math.Max),
                "COUNT" => (double)numbers.Count,
                _ => throw new NotSupportedException(
                    $"The formula '{data.Formula}' is not supported by the basic calculation engine " +
                    "(only SUM, AVERAGE, MIN, MAX and COUNT of numbers, cells and ranges)."),
            };
            Calculations++;
        }

        private static void Collect(object? value, List<double> into)
        {
            switch (value)
            {
                case double d:
                    into.Add(d);
                    break;
                case WeftReferredArea area when !area.IsArea:
                    // A single cell counts as its value.
                    Collect(area.GetValue(0, 0), into);
                    break;
                case WeftReferredArea area:
                    for (int r = 0; r <= area.EndRow - area.StartRow; r++)
                        for (int c = 0; c <= area.EndColumn - area.StartColumn; c++)
                            if (area.GetValue(r, c) is double x) into.Add(x);
                    break;
            }
        }

        private static double Sum(List<double> xs)
        {
            double s = 0;
            foreach (double x in xs) s += x;
            return s;
        }

        private static double Fold(List<double> xs, Func<double, double, double> f)
        {
            double acc = xs[0];
            for (int i = 1; i < xs.Count; i++) acc = f(acc, xs[i]);
            return acc;
        }

        public override string ToString() => $"BasicCalculationEngine(calculations={Calculations})";
    }
}
