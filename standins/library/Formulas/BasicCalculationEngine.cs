// The default calculation engine: SUM, AVERAGE, MIN, MAX and COUNT over numbers, cells and ranges.
using System;
using System.Collections.Generic;
using Orlask.SheetVellum.Formats;

namespace Orlask.SheetVellum
{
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
                if (data.IsRange(i, out object? value, out var key))
                {
                    ranges ??= new Dictionary<(object, int, int, int, int), Numbers>();
                    if (ranges.TryGetValue(key, out Numbers seen)) numbers.Add(seen);
                    else ranges.Add(key, Read(data.RangeCells(i), ref numbers, count));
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
            }
        }

        /// <summary>Adds the numbers and the first error of a range's cells, row by row, and
        /// answers what the range alone gave; unless <paramref name="pastErrors"/>, the reading
        /// stops at the first error.</summary>
        private static Numbers Read(IEnumerable<object> cells, ref Numbers into, bool pastErrors)
        {
            var own = new Numbers();
            foreach (object v in cells)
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
