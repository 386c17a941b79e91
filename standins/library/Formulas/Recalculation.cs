// Calculating again after an edit: every formula reading a changed cell, in order, with what
// was left old and the circular references named.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text.Json;
using Orlask.SheetVellum.Formats;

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
        // The number calculated last, as the object the sheet holds.
        private object? _lastNumber;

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
            Graph graph = Graph.Take();
            try
            {
                Follow(book, changed, engine, graph);
            }
            finally
            {
                graph.Give();
            }
        }

        private void Follow(WorkbookData book, IEnumerable<(Sheet Sheet, int Row, int Col)> changed, WeftAbstractCalculationEngine? engine, Graph graph)
        {
            foreach (var c in changed) graph.Node(c.Sheet, c.Row, c.Col, reached: false);
            if (graph.Count == 0) return;
            List<(int Row, int Col)> found = graph.Found;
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
            for (int n = 0; n < graph.Count; n++)
            {
                var (sheet, row, col) = graph.Cell(n);
                if (!readersOf.TryGetValue(sheet, out List<Sheet>? readers)) readersOf.Add(sheet, readers = ReadersOf(book, sheet));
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
            bool[] stale = graph.Marks();
            // At most every cell reached changes: room for them made once.
            if (Changed.Capacity < graph.Count) Changed.Capacity = graph.Count;
            int calculated = 0;
            var (members, starts) = graph.Order();
            // The parts come readers first: each is calculated after the parts it reads.
            for (int p = starts.Count - 1; p >= 0; p--)
            {
                int from = starts[p], to = p + 1 < starts.Count ? starts[p + 1] : graph.Count;
                bool circular = to - from > 1 || graph.ReadsItself(members[from]);
                for (int i = from; i < to; i++)
                {
                    int n = members[i];
                    if (!graph.Reached(n)) continue;
                    if (FailAfter is int limit && calculated++ >= limit) throw new OutOfMemoryException("The calculation failed part-way.");
                    var (sheet, row, col) = graph.Cell(n);
                    bool current;
                    if (circular)
                    {
                        Circular.Add((sheet, row, col));
                        current = Calculate(book, sheet, row, col, circular, engine);
                    }
                    else if (stale[n] || graph.RunTime(n)) current = Keep(sheet, row, col);
                    else current = Calculate(book, sheet, row, col, circular, engine);
                    if (!current) graph.MarkReaders(n, stale);
                }
            }
        }

        /// <summary>The sheets whose formulas can read <paramref name="sheet"/>.</summary>
        private static List<Sheet> ReadersOf(WorkbookData book, Sheet sheet) => book.Sheets.FindAll(s => s.MayRead(book, sheet));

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
            if (sheet.FormulaAt(row, col) is not ParsedFormula formula) return true;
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
                    // Formulas giving the same number share its object, which the sheet keeps.
                    if (value is double d && _lastNumber is double last && BitConverter.DoubleToInt64Bits(d) == BitConverter.DoubleToInt64Bits(last))
                        value = _lastNumber;
                    else if (value is double) _lastNumber = value;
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

        /// <summary>The answer's lists, written where they stand: [{"sheet","cell","value"}] of
        /// the cells an edit of (row, col) changed besides that one, those of <paramref name="held"/>
        /// (what the edit's area held before) it emptied first, then those calculated; and
        /// [{"sheet","cell"}] of those not calculated and of the circular ones.</summary>
        public Action<Utf8JsonWriter> ChangedCells(Sheet edited, int row, int col, IEnumerable<KeyValuePair<(int Row, int Col), object>> held) => w =>
        {
            var names = new SheetNames();
            w.WriteStartArray();
            foreach (var kv in held)
                if (kv.Key != (row, col) && edited[kv.Key.Row, kv.Key.Col] is null)
                    WriteCell(w, ref names, edited, kv.Key.Row, kv.Key.Col, true, null);
            foreach (var c in Changed)
                if (c.Sheet != edited || c.Row != row || c.Col != col)
                    WriteCell(w, ref names, c.Sheet, c.Row, c.Col, true, c.Value);
            w.WriteEndArray();
        };

        public static Action<Utf8JsonWriter> Cells(List<(Sheet Sheet, int Row, int Col)> cells) => w =>
        {
            var names = new SheetNames();
            w.WriteStartArray();
            foreach (var (sheet, row, col) in cells) WriteCell(w, ref names, sheet, row, col, false, null);
            w.WriteEndArray();
        };

        private static readonly JsonEncodedText SheetKey = JsonEncodedText.Encode("sheet"),
                                                 CellKey = JsonEncodedText.Encode("cell"),
                                                 ValueKey = JsonEncodedText.Encode("value");

        /// <summary>The name of the sheet written last, encoded once for the cells after it.</summary>
        private struct SheetNames
        {
            private Sheet? _sheet;
            private JsonEncodedText _name;

            public JsonEncodedText Of(Sheet sheet)
            {
                if (!ReferenceEquals(sheet, _sheet)) (_sheet, _name) = (sheet, JsonEncodedText.Encode(sheet.Name));
                return _name;
            }
        }

        /// <summary>Writes {"sheet","cell"} or {"sheet","cell","value"} of a cell, its name
        /// ("B12") made in place.</summary>
        private static void WriteCell(Utf8JsonWriter w, ref SheetNames names, Sheet sheet, int row, int col, bool withValue, object? value)
        {
            if (row < 0 || row >= CellRef.MaxRows) throw new ArgumentOutOfRangeException(nameof(row));
            if (col < 0 || col >= CellRef.MaxColumns) throw new ArgumentOutOfRangeException(nameof(col));
            Span<char> a1 = stackalloc char[16];
            int letters = 0;
            for (int n = col + 1; n > 0; n = (n - 1) / 26) letters++;
            for (int n = col + 1, i = letters - 1; n > 0; n = (n - 1) / 26, i--) a1[i] = (char)('A' + (n - 1) % 26);
            (row + 1).TryFormat(a1.Slice(letters), out int digits, default, CultureInfo.InvariantCulture);
            w.WriteStartObject();
            w.WriteString(SheetKey, names.Of(sheet));
            w.WriteString(CellKey, a1.Slice(0, letters + digits));
            if (withValue)
            {
                w.WritePropertyName(ValueKey);
                Json.Value(w, value);
            }
            w.WriteEndObject();
        }

        /// <summary>The cells reached and which reads which, and its strongly connected parts:
        /// the cells in an array by number, found by (sheet, row, column) packed into one key,
        /// and each cell's readers as a list linked through one array of links, in the order
        /// added, so that a graph of many cells takes a few arrays, not objects per cell.</summary>
        private sealed class Graph
        {
            private struct Vertex
            {
                public int Sheet, Row, Col, First, Last;
                public bool Reached, RunTime;
            }

            private struct Link
            {
                public int To, Next;
            }

            // The sheets of the cells, numbered as met.
            private readonly List<Sheet> _sheets = new List<Sheet>();
            private readonly Dictionary<Sheet, int> _sheetIds = new Dictionary<Sheet, int>();
            private readonly Dictionary<long, int> _ids = new Dictionary<long, int>();
            private Vertex[] _nodes = new Vertex[16];
            private Link[] _links = new Link[16];
            private int _linkCount;

            public int Count { get; private set; }

            // The arrays of the last ordering and marks, kept for the next.
            private int[] _index = Array.Empty<int>(), _low = Array.Empty<int>(), _stack = Array.Empty<int>(),
                          _members = Array.Empty<int>(), _pathNode = Array.Empty<int>(), _pathLink = Array.Empty<int>();
            private bool[] _onStack = Array.Empty<bool>(), _marks = Array.Empty<bool>();
            private readonly List<int> _starts = new List<int>();

            /// <summary>A list for the readers found of a cell.</summary>
            public List<(int Row, int Col)> Found { get; } = new List<(int Row, int Col)>();

            // Graphs of past calculations, emptied, for the next: an edit beside many formulas
            // makes its arrays once, not at every edit. A few for the whole process (as many
            // as calculations that commonly run at once), each kept only while the last
            // calculation that used it filled a quarter of it, so what they hold follows the
            // edits being made, not the number of workbooks.
            private const int MaxSpares = 4;
            private static readonly Stack<Graph> Spares = new Stack<Graph>(MaxSpares);

            /// <summary>A spare graph, taken (no other calculation uses it meanwhile), or a new one.</summary>
            public static Graph Take()
            {
                lock (Spares)
                    if (Spares.Count > 0) return Spares.Pop();
                return new Graph();
            }

            /// <summary>Empties the graph and keeps it as a spare, unless it is more than four
            /// times the size last used or enough are kept.</summary>
            public void Give()
            {
                bool keep = Count >= _nodes.Length / 4;
                _sheets.Clear();
                _sheetIds.Clear();
                _ids.Clear();
                Count = _linkCount = 0;
                Found.Clear();
                if (keep)
                    lock (Spares)
                        if (Spares.Count < MaxSpares) Spares.Push(this);
            }

            /// <summary>A mark per cell, all clear.</summary>
            public bool[] Marks()
            {
                if (_marks.Length < Count) _marks = new bool[_nodes.Length];
                else Array.Clear(_marks, 0, Count);
                return _marks;
            }

            private static int[] Reuse(ref int[] array, int count) => array.Length >= count ? array : array = new int[Math.Max(count, array.Length * 2)];

            private long Key(Sheet sheet, int row, int col, bool add)
            {
                if (!_sheetIds.TryGetValue(sheet, out int id))
                {
                    if (!add) return -1;
                    _sheetIds.Add(sheet, id = _sheets.Count);
                    _sheets.Add(sheet);
                }
                // Rows below 2^20, columns below 2^14.
                return ((long)id << 34) | ((long)row << 14) | (uint)col;
            }

            public (Sheet Sheet, int Row, int Col) Cell(int n) => (_sheets[_nodes[n].Sheet], _nodes[n].Row, _nodes[n].Col);

            /// <summary>Whether a cell was reached as a reader of another (not only changed).</summary>
            public bool Reached(int n) => _nodes[n].Reached;

            /// <summary>Whether a cell is a formula making its references as it runs.</summary>
            public bool RunTime(int n) => _nodes[n].RunTime;

            public bool Contains(Sheet sheet, int row, int col)
            {
                long key = Key(sheet, row, col, false);
                return key >= 0 && _ids.ContainsKey(key);
            }

            public int Node(Sheet sheet, int row, int col, bool reached, bool runTime = false)
            {
                long key = Key(sheet, row, col, true);
                if (!_ids.TryGetValue(key, out int id))
                {
                    _ids.Add(key, id = Count++);
                    if (id == _nodes.Length) Array.Resize(ref _nodes, id * 2);
                    _nodes[id] = new Vertex { Sheet = (int)(key >> 34), Row = row, Col = col, First = -1, Last = -1, RunTime = runTime };
                }
                if (reached) _nodes[id].Reached = true;
                return id;
            }

            /// <summary>Adds <paramref name="to"/> to the readers of <paramref name="from"/>, after those added before.</summary>
            public void Edge(int from, int to)
            {
                if (_linkCount == _links.Length) Array.Resize(ref _links, _linkCount * 2);
                _links[_linkCount] = new Link { To = to, Next = -1 };
                ref Vertex node = ref _nodes[from];
                if (node.Last < 0) node.First = _linkCount;
                else _links[node.Last].Next = _linkCount;
                node.Last = _linkCount++;
            }

            /// <summary>Marks the readers of a cell in <paramref name="marks"/>.</summary>
            public void MarkReaders(int n, bool[] marks)
            {
                for (int e = _nodes[n].First; e >= 0; e = _links[e].Next) marks[_links[e].To] = true;
            }

            public bool ReadsItself(int n)
            {
                for (int e = _nodes[n].First; e >= 0; e = _links[e].Next)
                    if (_links[e].To == n) return true;
                return false;
            }

            /// <summary>The strongly connected parts (Tarjan's algorithm, with a stack of its
            /// own in place of recursion, so that a long chain of formulas cannot exhaust the
            /// thread's stack): their cells one part after another, and where each part
            /// starts. Each part comes after those it reaches: readers first.</summary>
            public (int[] Members, List<int> Starts) Order()
            {
                int count = Count, next = 0, top = 0, depth = 0;
                int[] index = Reuse(ref _index, count), low = Reuse(ref _low, count), stack = Reuse(ref _stack, count),
                      members = Reuse(ref _members, count), pathNode = Reuse(ref _pathNode, count), pathLink = Reuse(ref _pathLink, count);
                if (_onStack.Length < count) _onStack = new bool[index.Length];
                bool[] onStack = _onStack;
                Array.Clear(onStack, 0, count);
                Array.Fill(index, -1, 0, count);
                int placed = 0;
                List<int> starts = _starts;
                starts.Clear();
                // The path walked: each cell and the link of its readers to look at next
                // (Unvisited: the cell is yet to be numbered).
                const int Unvisited = -2;
                for (int root = 0; root < count; root++)
                {
                    if (index[root] >= 0) continue;
                    (pathNode[0], pathLink[0], depth) = (root, Unvisited, 1);
                    while (depth > 0)
                    {
                        depth--;
                        int v = pathNode[depth], e = pathLink[depth];
                        if (e == Unvisited)
                        {
                            index[v] = low[v] = next++;
                            stack[top++] = v;
                            onStack[v] = true;
                            e = _nodes[v].First;
                        }
                        bool descended = false;
                        while (e >= 0)
                        {
                            int w = _links[e].To;
                            e = _links[e].Next;
                            if (index[w] < 0)
                            {
                                (pathNode[depth], pathLink[depth]) = (v, e);
                                (pathNode[depth + 1], pathLink[depth + 1]) = (w, Unvisited);
                                depth += 2;
                                descended = true;
                                break;
                            }
                            if (onStack[w]) low[v] = Math.Min(low[v], index[w]);
                        }
                        if (descended) continue;
                        if (low[v] == index[v])
                        {
                            starts.Add(placed);
                            int w;
                            do
                            {
                                w = stack[--top];
                                onStack[w] = false;
                                members[placed++] = w;
                            } while (w != v);
                        }
                        if (depth > 0)
                        {
                            int parent = pathNode[depth - 1];
                            low[parent] = Math.Min(low[parent], low[v]);
                        }
                    }
                }
                return (members, starts);
            }
        }
    }
}
