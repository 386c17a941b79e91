// Calculating again after an edit: every formula reading a changed cell, in order, with what
// was left old and the circular references named.
using System;
using System.Collections.Generic;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// Calculates again, as spreadsheet applications do after an edit, every formula that reads
    /// a changed cell, directly or through other formulas, on any sheet of the workbook, each
    /// after the formulas it reads. Only the sheets whose formulas can read a changed sheet
    /// (<see cref="Sheet.MayRead"/>: a sheet holding none, or none naming it, is not loaded,
    /// unpacked or searched) are asked for their readers, through their <see cref="FormulaIndex"/>,
    /// so the work follows the formulas reached, not the size of the workbook. A formula the
    /// engine cannot calculate (or an array formula, or any formula while no engine is set)
    /// keeps its value, is named in <see cref="NotCalculated"/> and marks its sheet
    /// <see cref="Sheet.NeedsCalculation"/>; so is every formula reading one (its value would
    /// come from an old one), and every formula making its references as it runs (INDIRECT,
    /// OFFSET), which may read any cell. The formulas of a circular reference get 0, what
    /// applications show for one while iterative calculation is off, and are named in
    /// <see cref="Circular"/>. A calculation that fails part-way puts back what it changed.
    /// </summary>
    internal sealed class Recalculation
    {
        private Recalculation() { }

        // The sheets this calculation marked as needing one on opening.
        private readonly List<Sheet> _marked = new List<Sheet>();

        /// <summary>Tests: the calculation on the current thread fails after this many formulas
        /// (null: never), as when memory runs out part-way.</summary>
        [ThreadStatic] internal static int? FailAfter;

        /// <summary>The formula cells whose value changed, in the order calculated, with the
        /// value they had and the one they have.</summary>
        public List<(Sheet Sheet, int Row, int Col, object? Old, object? Value)> Changed { get; } =
            new List<(Sheet, int, int, object?, object?)>();

        /// <summary>The formula cells reading a change that keep their value: the engine could
        /// not calculate them, they read one it could not, or they make their references as they run.</summary>
        public List<(Sheet Sheet, int Row, int Col)> NotCalculated { get; } = new List<(Sheet, int, int)>();

        /// <summary>The formula cells of circular references met.</summary>
        public List<(Sheet Sheet, int Row, int Col)> Circular { get; } = new List<(Sheet, int, int)>();

        /// <summary>Calculates the formulas reading the changed cells <paramref name="changed"/>
        /// (not those cells themselves, unless they read one another or themselves). When it
        /// throws, the workbook is as it was before.</summary>
        public static Recalculation Run(WorkbookData book, IEnumerable<(Sheet Sheet, int Row, int Col)> changed, WeftAbstractCalculationEngine? engine)
        {
            var run = new Recalculation();
            try
            {
                run.Follow(book, changed, engine);
            }
            catch
            {
                run.Undo();
                throw;
            }
            return run;
        }

        private void Follow(WorkbookData book, IEnumerable<(Sheet Sheet, int Row, int Col)> changed, WeftAbstractCalculationEngine? engine)
        {
            var graph = new Graph();
            foreach (var c in changed) graph.Node(c.Sheet, c.Row, c.Col, reached: false);
            if (graph.Cells.Count == 0) return;
            var found = new List<(int Row, int Col)>();
            // Formulas making their references as they run may read any cell: each is reached,
            // and named (below) unless it is one of the cells changed.
            // Names doing so are looked for only when the workbook has one.
            bool runTimeNames = book.Names.Exists(n => FormulaReach.MakesReferences(n.Text));
            foreach (Sheet reader in book.Sheets)
            {
                found.Clear();
                if (!TryFind(book, reader, null, 0, 0, runTimeNames, found)) continue;
                foreach (var (r, c) in found)
                    if (!graph.Contains(reader, r, c)) graph.Node(reader, r, c, reached: true, runTime: true);
            }
            // The sheets whose formulas can read each sheet reached, asked once per sheet, and
            // those whose part cannot be read, tried once.
            var readersOf = new Dictionary<Sheet, List<Sheet>>();
            HashSet<Sheet>? unreadable = null;
            // Breadth first from the changed cells: each cell's readers, on the sheets that can read it.
            for (int n = 0; n < graph.Cells.Count; n++)
            {
                var (sheet, row, col) = graph.Cells[n];
                if (!readersOf.TryGetValue(sheet, out List<Sheet>? readers))
                    readersOf.Add(sheet, readers = book.Sheets.FindAll(s => s.MayRead(book, sheet)));
                foreach (Sheet reader in readers)
                {
                    found.Clear();
                    if (unreadable?.Contains(reader) == true) continue;
                    if (!TryFind(book, reader, sheet, row, col, false, found))
                    {
                        (unreadable ??= new HashSet<Sheet>()).Add(reader);
                        continue;
                    }
                    foreach (var (r, c) in found) graph.Edge(n, graph.Node(reader, r, c, reached: true));
                }
            }
            // Whether a cell's value may come from an old one: it reads a formula not calculated.
            var stale = new bool[graph.Cells.Count];
            int calculated = 0;
            foreach (List<int> group in graph.Order())
            {
                bool circular = group.Count > 1 || graph.ReadsItself(group[0]);
                foreach (int n in group)
                {
                    if (!graph.Reached[n]) continue;
                    if (FailAfter is int limit && calculated++ >= limit) throw new OutOfMemoryException("The calculation failed part-way.");
                    var (sheet, row, col) = graph.Cells[n];
                    bool current;
                    if (circular)
                    {
                        Circular.Add((sheet, row, col));
                        current = Calculate(book, sheet, row, col, circular, engine);
                    }
                    else if (stale[n] || graph.RunTime[n]) current = Keep(sheet, row, col);
                    else current = Calculate(book, sheet, row, col, circular, engine);
                    if (!current) graph.ForEachReader(n, m => stale[m] = true);
                }
            }
        }

        /// <summary>Adds to <paramref name="found"/> the formulas of <paramref name="reader"/> that
        /// read (row, col) of <paramref name="sheet"/> (null: those making their references as
        /// they run, through the names too when <paramref name="names"/>); false when the sheet is not loaded and its part cannot be read: it keeps
        /// its formulas, as it did, and its use says why.</summary>
        private static bool TryFind(WorkbookData book, Sheet reader, Sheet? sheet, int row, int col, bool names, List<(int Row, int Col)> found)
        {
            try
            {
                if (sheet is null) reader.FindRunTimeReaders(book, names, found);
                else reader.FindReaders(book, sheet, row, col, found);
                return true;
            }
            catch (Exception) when (!reader.IsLoaded)
            {
                return false;
            }
        }

        /// <summary>Calculates a formula; false when it keeps its value, named in <see cref="NotCalculated"/>.</summary>
        private bool Calculate(WorkbookData book, Sheet sheet, int row, int col, bool circular, WeftAbstractCalculationEngine? engine)
        {
            if (!sheet.Formulas.TryGetValue((row, col), out string? formula)) return true;
            object? old = sheet[row, col];
            object? value = 0.0;
            if (!circular)
            {
                try
                {
                    // An array formula fills its range, which no engine here calculates.
                    if (engine is null || sheet.Arrays.ContainsKey((row, col))) throw new NotSupportedException();
                    WeftCalculationData data = WeftCalculationData.ForFormula(book, sheet, row, col, formula);
                    engine.Calculate(data);
                    value = CellValues.Normalize(data.CalculatedValue);
                }
                catch (Exception)
                {
                    // The edit stands; this formula keeps its value until an application calculates it.
                    return Keep(sheet, row, col);
                }
            }
            if (Equals(old, value)) return true;
            sheet.SetCell(row, col, value);
            Changed.Add((sheet, row, col, old, value));
            return true;
        }

        /// <summary>Leaves a formula with its value, named, its sheet marked as needing a calculation on opening.</summary>
        private bool Keep(Sheet sheet, int row, int col)
        {
            if (!sheet.Formulas.ContainsKey((row, col))) return true;
            NotCalculated.Add((sheet, row, col));
            if (!sheet.NeedsCalculation) _marked.Add(sheet);
            sheet.NeedsCalculation = true;
            return false;
        }

        /// <summary>Puts back the values the calculation changed, last first, and the sheets' marks.</summary>
        public void Undo()
        {
            foreach (Sheet sheet in _marked) sheet.NeedsCalculation = false;
            for (int i = Changed.Count - 1; i >= 0; i--)
            {
                var c = Changed[i];
                c.Sheet.SetCell(c.Row, c.Col, c.Old);
            }
        }

        /// <summary>The answer's lists: [{"sheet","cell","value"}] of the cells an edit of
        /// (row, col) changed besides that one, those of <paramref name="held"/> (what the edit's
        /// area held before) it emptied first, then those calculated; and [{"sheet","cell"}] of
        /// those not calculated and of the circular ones.</summary>
        public (string, object?)[][] ChangedCells(Sheet edited, int row, int col, IEnumerable<KeyValuePair<(int Row, int Col), object>> held)
        {
            var cells = new List<(string, object?)[]>();
            foreach (var kv in held)
                if (kv.Key != (row, col) && edited[kv.Key.Row, kv.Key.Col] is null)
                    cells.Add(new (string, object?)[] { ("sheet", edited.Name), ("cell", CellRef.ToA1(kv.Key.Row, kv.Key.Col)), ("value", null) });
            foreach (var c in Changed)
                if (c.Sheet != edited || c.Row != row || c.Col != col)
                    cells.Add(new (string, object?)[] { ("sheet", c.Sheet.Name), ("cell", CellRef.ToA1(c.Row, c.Col)), ("value", c.Value) });
            return cells.ToArray();
        }

        public static (string, object?)[][] Cells(List<(Sheet Sheet, int Row, int Col)> cells) =>
            cells.ConvertAll(c => new (string, object?)[] { ("sheet", c.Sheet.Name), ("cell", CellRef.ToA1(c.Row, c.Col)) }).ToArray();

        /// <summary>The cells reached and which reads which, and its strongly connected parts.</summary>
        private sealed class Graph
        {
            private readonly Dictionary<(Sheet, int, int), int> _ids = new Dictionary<(Sheet, int, int), int>();
            private readonly List<List<int>?> _readers = new List<List<int>?>();

            public List<(Sheet Sheet, int Row, int Col)> Cells { get; } = new List<(Sheet, int, int)>();

            /// <summary>Whether a cell was reached as a reader of another (not only changed).</summary>
            public List<bool> Reached { get; } = new List<bool>();

            /// <summary>Whether a cell is a formula making its references as it runs.</summary>
            public List<bool> RunTime { get; } = new List<bool>();

            public bool Contains(Sheet sheet, int row, int col) => _ids.ContainsKey((sheet, row, col));

            public int Node(Sheet sheet, int row, int col, bool reached, bool runTime = false)
            {
                if (!_ids.TryGetValue((sheet, row, col), out int id))
                {
                    _ids.Add((sheet, row, col), id = Cells.Count);
                    Cells.Add((sheet, row, col));
                    Reached.Add(false);
                    RunTime.Add(runTime);
                    _readers.Add(null);
                }
                if (reached) Reached[id] = true;
                return id;
            }

            public void Edge(int from, int to) => (_readers[from] ??= new List<int>()).Add(to);

            public void ForEachReader(int n, Action<int> act)
            {
                if (_readers[n] is List<int> readers)
                    foreach (int m in readers) act(m);
            }

            public bool ReadsItself(int n) => _readers[n]?.Contains(n) == true;

            /// <summary>The strongly connected parts, each before the parts reading it (Tarjan's
            /// algorithm, with a stack of its own in place of recursion, so that a long chain
            /// of formulas cannot exhaust the thread's stack).</summary>
            public List<List<int>> Order()
            {
                int count = Cells.Count, next = 0;
                var index = new int[count];
                var low = new int[count];
                var onStack = new bool[count];
                Array.Fill(index, -1);
                var stack = new Stack<int>();
                var parts = new List<List<int>>();
                var work = new Stack<(int Node, int Edge)>();
                for (int root = 0; root < count; root++)
                {
                    if (index[root] >= 0) continue;
                    work.Push((root, 0));
                    while (work.Count > 0)
                    {
                        var (v, e) = work.Pop();
                        if (e == 0)
                        {
                            index[v] = low[v] = next++;
                            stack.Push(v);
                            onStack[v] = true;
                        }
                        List<int>? edges = _readers[v];
                        bool descended = false;
                        while (edges != null && e < edges.Count)
                        {
                            int w = edges[e++];
                            if (index[w] < 0)
                            {
                                work.Push((v, e));
                                work.Push((w, 0));
                                descended = true;
                                break;
                            }
                            if (onStack[w]) low[v] = Math.Min(low[v], index[w]);
                        }
                        if (descended) continue;
                        if (low[v] == index[v])
                        {
                            var part = new List<int>();
                            int w;
                            do
                            {
                                w = stack.Pop();
                                onStack[w] = false;
                                part.Add(w);
                            } while (w != v);
                            parts.Add(part);
                        }
                        if (work.Count > 0)
                        {
                            int parent = work.Peek().Node;
                            low[parent] = Math.Min(low[parent], low[v]);
                        }
                    }
                }
                // Tarjan's algorithm gives each part after those it reaches: readers first.
                parts.Reverse();
                return parts;
            }
        }
    }
}
