using System;
using System.Collections.Generic;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// Calculates again, as spreadsheet applications do after an edit, every formula that reads
    /// a changed cell, directly or through other formulas, on any sheet of the workbook, each
    /// after the formulas it reads. The formulas reached are found through each sheet's
    /// <see cref="FormulaIndex"/>, so the work follows them, not the size of the workbook.
    /// A formula the engine cannot calculate (or an array formula, or any formula while no
    /// engine is set) keeps its value, is named in <see cref="NotCalculated"/> and marks its
    /// sheet <see cref="Sheet.NeedsCalculation"/>. The formulas of a circular reference get 0,
    /// what applications show for one while iterative calculation is off, and are named in
    /// <see cref="Circular"/>.
    /// </summary>
    internal sealed class Recalculation
    {
        private Recalculation() { }

        // The sheets this calculation marked as needing one on opening.
        private readonly List<Sheet> _marked = new List<Sheet>();

        /// <summary>The formula cells whose value changed, in the order calculated, with the
        /// value they had and the one they have.</summary>
        public List<(Sheet Sheet, int Row, int Col, object? Old, object? Value)> Changed { get; } =
            new List<(Sheet, int, int, object?, object?)>();

        /// <summary>The formula cells reading a change that keep their value: the engine could not calculate them.</summary>
        public List<(Sheet Sheet, int Row, int Col)> NotCalculated { get; } = new List<(Sheet, int, int)>();

        /// <summary>The formula cells of circular references met.</summary>
        public List<(Sheet Sheet, int Row, int Col)> Circular { get; } = new List<(Sheet, int, int)>();

        /// <summary>Calculates the formulas reading the changed cells <paramref name="changed"/>
        /// (not those cells themselves, unless they read one another or themselves).</summary>
        public static Recalculation Run(WorkbookData book, IEnumerable<(Sheet Sheet, int Row, int Col)> changed, WeftAbstractCalculationEngine? engine)
        {
            var run = new Recalculation();
            var graph = new Graph();
            foreach (var c in changed) graph.Node(c.Sheet, c.Row, c.Col, reached: false);
            var found = new List<(int Row, int Col)>();
            // Breadth first from the changed cells: each cell's readers, on every sheet.
            for (int n = 0; n < graph.Cells.Count; n++)
            {
                var (sheet, row, col) = graph.Cells[n];
                foreach (Sheet reader in book.Sheets)
                {
                    found.Clear();
                    try
                    {
                        reader.FindReaders(book, sheet, row, col, found);
                    }
                    catch (Exception) when (!reader.IsLoaded)
                    {
                        // A sheet whose part cannot be read keeps its formulas, as it did; its
                        // use says why, as before.
                        continue;
                    }
                    foreach (var (r, c) in found) graph.Edge(n, graph.Node(reader, r, c, reached: true));
                }
            }
            foreach (List<int> group in graph.Order())
            {
                bool circular = group.Count > 1 || graph.ReadsItself(group[0]);
                foreach (int n in group)
                {
                    if (!graph.Reached[n]) continue;
                    var (sheet, row, col) = graph.Cells[n];
                    if (circular) run.Circular.Add((sheet, row, col));
                    run.Calculate(book, sheet, row, col, circular, engine);
                }
            }
            return run;
        }

        private void Calculate(WorkbookData book, Sheet sheet, int row, int col, bool circular, WeftAbstractCalculationEngine? engine)
        {
            if (!sheet.Formulas.TryGetValue((row, col), out string? formula)) return;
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
                    NotCalculated.Add((sheet, row, col));
                    if (!sheet.NeedsCalculation) _marked.Add(sheet);
                    sheet.NeedsCalculation = true;
                    return;
                }
            }
            if (Equals(old, value)) return;
            sheet.SetCell(row, col, value);
            Changed.Add((sheet, row, col, old, value));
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

            public int Node(Sheet sheet, int row, int col, bool reached)
            {
                if (!_ids.TryGetValue((sheet, row, col), out int id))
                {
                    _ids.Add((sheet, row, col), id = Cells.Count);
                    Cells.Add((sheet, row, col));
                    Reached.Add(false);
                    _readers.Add(null);
                }
                if (reached) Reached[id] = true;
                return id;
            }

            public void Edge(int from, int to) => (_readers[from] ??= new List<int>()).Add(to);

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
