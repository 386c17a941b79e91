// The index of one sheet's formulas by the cells they read, through which an edit finds its readers.
using System;
using System.Collections.Generic;
using Orlask.SheetVellum.Formats;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// The formulas of one sheet by the cells they read: for a cell of any sheet, the formula
    /// cells of this sheet whose references hold it. Each range a formula reads is filed in
    /// the blocks of a grid that it spans; the grid's blocks are 16, 256, 4,096, 65,536 or all
    /// rows tall and as many columns wide, the finest in each direction in which the range
    /// spans at most two, so a range lies in at most four blocks, and a lookup reads only the
    /// ranges filed in the blocks around its cell (one per size in use), whatever the sheet
    /// holds elsewhere. What a formula reads comes from the formula's form as read
    /// (<see cref="ParsedFormula.References"/>), filed when it is set and taken out by the same
    /// form when it changes. A range many formulas read, filed for each one after another or
    /// nearly so (formulas filled down columns), is filed once with the set of its readers, so that a
    /// lookup costs the ranges around its cell, not the formulas reading them. The formulas
    /// naming what may be defined names
    /// are kept apart, their names resolved through the workbook at each lookup. Kept by its
    /// sheet while its contents are loaded.
    /// </summary>
    internal sealed class FormulaIndex
    {
        private static readonly int[] Shifts = { 4, 8, 12, 16, 20 };

        /// <summary>One range a formula reads and the formula's cell, or <see cref="Shared"/>:
        /// the range's readers are <see cref="Grid.Readers"/> of it.</summary>
        private readonly record struct Entry(int Row1, int Col1, int Row2, int Col2, long Formula)
        {
            public bool Holds(int row, int col) => row >= Row1 && row <= Row2 && col >= Col1 && col <= Col2;

            public bool Is((int, int, int, int) range) => (Row1, Col1, Row2, Col2) == range;
        }

        private const long Shared = -1;

        /// <summary>How many of the ranges filed last in a block are looked at for the same range.</summary>
        private const int Lately = 8;

        /// <summary>The ranges naming one sheet: the blocks by (sizes, block row, block column),
        /// how many ranges of each of the 25 pairs of sizes are filed, and the readers of the
        /// ranges several formulas read.</summary>
        private sealed class Grid
        {
            public readonly Dictionary<long, List<Entry>> Blocks = new Dictionary<long, List<Entry>>();
            public readonly int[] InUse = new int[Shifts.Length * Shifts.Length];
            public Dictionary<(int, int, int, int), HashSet<long>>? Readers;
        }

        // The ranges of the formulas, by the sheet they name ("" for the formula's own).
        private readonly Dictionary<string, Grid> _grids = new Dictionary<string, Grid>(StringComparer.OrdinalIgnoreCase);

        /// <summary>The formula cells naming one name that may be a defined name, as they spell
        /// it: the sheet qualifying it (null: none) and the name.</summary>
        private sealed record Named(string? Scope, string Name, HashSet<long> Cells);

        // The formulas naming what may be defined names, by the name ("Sheet!NAME", the name in
        // capitals, as names compare regardless of case). What a name reads is the workbook's
        // to say and may change apart from the formulas, so it is not filed in the grids: a
        // lookup resolves each name named here once, which costs the names the sheet's
        // formulas use, not the formulas or the workbook.
        private readonly Dictionary<string, Named> _named = new Dictionary<string, Named>(StringComparer.Ordinal);

        private static long Key(int row, int col) => ((long)row << 14) | (uint)col;

        public static (int Row, int Col) Cell(long key) => ((int)(key >> 14), (int)(key & 0x3FFF));

        public FormulaIndex(IEnumerable<KeyValuePair<(int Row, int Col), ParsedFormula>> formulas)
        {
            foreach (var kv in formulas) Set(kv.Key.Row, kv.Key.Col, null, kv.Value);
        }

        /// <summary>Files the formula of a cell in place of the one it had, <paramref name="old"/>
        /// (null: none then; <paramref name="formula"/> null: none now).</summary>
        public void Set(int row, int col, ParsedFormula? old, ParsedFormula? formula)
        {
            long cell = Key(row, col);
            if (old != null) Remove(cell, old);
            if (formula is null) return;
            foreach (var r in formula.References)
            {
                if (!_grids.TryGetValue(r.Sheet ?? "", out Grid? grid)) _grids.Add(r.Sheet ?? "", grid = new Grid());
                var range = (r.Row1, r.Col1, r.Row2, r.Col2);
                if (grid.Readers != null && grid.Readers.TryGetValue(range, out HashSet<long>? readers))
                {
                    readers.Add(cell);
                    continue;
                }
                var (sizes, rb1, cb1, rb2, cb2) = Blocks(r.Row1, r.Col1, r.Row2, r.Col2);
                // The range filed lately in its first block for another formula (formulas
                // filled down columns side by side alternate): both share it.
                long other = -1;
                if (grid.Blocks.TryGetValue(BlockKey(sizes, rb1, cb1), out List<Entry>? first))
                    for (int i = first.Count - 1; i >= Math.Max(0, first.Count - Lately) && other < 0; i--)
                        if (first[i].Is(range) && first[i].Formula != cell) other = first[i].Formula;
                if (other >= 0)
                {
                    (grid.Readers ??= new Dictionary<(int, int, int, int), HashSet<long>>()).Add(range, new HashSet<long> { other, cell });
                    for (int rb = rb1; rb <= rb2; rb++)
                        for (int cb = cb1; cb <= cb2; cb++)
                        {
                            List<Entry> block = grid.Blocks[BlockKey(sizes, rb, cb)];
                            int i = block.FindLastIndex(e => e.Formula == other && e.Is(range));
                            block[i] = block[i] with { Formula = Shared };
                        }
                    continue;
                }
                grid.InUse[sizes]++;
                for (int rb = rb1; rb <= rb2; rb++)
                    for (int cb = cb1; cb <= cb2; cb++)
                    {
                        long key = BlockKey(sizes, rb, cb);
                        if (!grid.Blocks.TryGetValue(key, out List<Entry>? block)) grid.Blocks.Add(key, block = new List<Entry>(2));
                        block.Add(new Entry(r.Row1, r.Col1, r.Row2, r.Col2, cell));
                    }
            }
            foreach (var (scope, name) in formula.Names)
            {
                string key = NameKey(scope, name);
                if (!_named.TryGetValue(key, out Named? named)) _named.Add(key, named = new Named(scope, name, new HashSet<long>()));
                named.Cells.Add(cell);
            }
        }

        private static string NameKey(string? scope, string name) => (scope is null ? "" : scope + "!") + name.ToUpperInvariant();

        private void Remove(long cell, ParsedFormula formula)
        {
            foreach (var r in formula.References)
            {
                if (!_grids.TryGetValue(r.Sheet ?? "", out Grid? grid)) continue;
                var range = (r.Row1, r.Col1, r.Row2, r.Col2);
                // A shared range goes once its last reader does.
                long whose = cell;
                if (grid.Readers != null && grid.Readers.TryGetValue(range, out HashSet<long>? readers) && readers.Remove(cell))
                {
                    if (readers.Count > 0) continue;
                    grid.Readers.Remove(range);
                    whose = Shared;
                }
                var (sizes, rb1, cb1, rb2, cb2) = Blocks(r.Row1, r.Col1, r.Row2, r.Col2);
                for (int rb = rb1; rb <= rb2; rb++)
                    for (int cb = cb1; cb <= cb2; cb++)
                    {
                        long key = BlockKey(sizes, rb, cb);
                        if (!grid.Blocks.TryGetValue(key, out List<Entry>? block)) continue;
                        // Each range filed puts one entry in its first block (a range read
                        // twice by the formula, two, both taken out at once).
                        int removed = block.RemoveAll(e => e.Formula == whose && e.Is(range));
                        if (rb == rb1 && cb == cb1) grid.InUse[sizes] = Math.Max(0, grid.InUse[sizes] - removed);
                        if (block.Count == 0) grid.Blocks.Remove(key);
                    }
                if (grid.Blocks.Count == 0) _grids.Remove(r.Sheet ?? "");
            }
            foreach (var (scope, name) in formula.Names)
            {
                string key = NameKey(scope, name);
                if (_named.TryGetValue(key, out Named? named) && named.Cells.Remove(cell) && named.Cells.Count == 0) _named.Remove(key);
            }
        }

        /// <summary>Adds to <paramref name="into"/> the formula cells that read (row, col) of the
        /// sheet named <paramref name="sheet"/>; <paramref name="own"/>: that sheet is this one,
        /// so references naming no sheet count too. A formula reading the cell twice may be added twice.</summary>
        public void Find(string sheet, bool own, int row, int col, List<(int Row, int Col)> into)
        {
            if (own && _grids.TryGetValue("", out Grid? mine)) Find(mine, row, col, into);
            if (_grids.TryGetValue(sheet, out Grid? named)) Find(named, row, col, into);
        }

        /// <summary>Adds to <paramref name="into"/> the formula cells of <paramref name="own"/>
        /// (the sheet of this index) that read (row, col) of <paramref name="sheet"/> through the
        /// defined names of <paramref name="book"/>, resolved as the engine resolves them: on the
        /// formula's sheet, names naming names followed to their end (deeper than the engine
        /// follows too: what it then cannot calculate is named); a name making its references
        /// as it runs may read any cell; a reference without "$" in a name is
        /// relative to the formula's cell, as A1 is to A1; a name the workbook does not define
        /// reads nothing.</summary>
        public void FindThroughNames(WorkbookData book, Sheet own, Sheet sheet, int row, int col, List<(int Row, int Col)> into)
        {
            if (_named.Count == 0 || book.Names.Count == 0) return;
            foreach (Named named in _named.Values)
            {
                bool? reads = ReadsThroughName(book, own, named.Scope, named.Name, sheet, row, col, null);
                if (reads == false) continue;
                foreach (long cell in named.Cells)
                    if (reads ?? ReadsThroughName(book, own, named.Scope, named.Name, sheet, row, col, Cell(cell)) == true) into.Add(Cell(cell));
            }
        }

        /// <summary>Whether the name read from the formula at <paramref name="at"/> reads the
        /// cell; null (<paramref name="at"/> not given) when that depends on the formula's cell.</summary>
        private static bool? ReadsThroughName(WorkbookData book, Sheet own, string? scope, string name, Sheet sheet, int row, int col, (int Row, int Col)? at) =>
            FormulaReach.ThroughName(book, own, scope, name, (text, next) =>
            {
                if (at is var (fr, fc)) text = Formulas.Shift(text, fr, fc);
                else if (Formulas.Shift(text, 1, 1) != text) return FormulaReach.NameRead.Depends;
                foreach (var r in Formulas.References(text, next))
                    if ((r.Sheet is null ? own == sheet : string.Equals(r.Sheet, sheet.Name, StringComparison.OrdinalIgnoreCase)) &&
                        row >= r.Row1 && row <= r.Row2 && col >= r.Col1 && col <= r.Col2)
                        return FormulaReach.NameRead.Reads;
                return FormulaReach.NameRead.Next;
            });

        private static void Find(Grid grid, int row, int col, List<(int Row, int Col)> into)
        {
            for (int sizes = 0; sizes < grid.InUse.Length; sizes++)
            {
                if (grid.InUse[sizes] == 0) continue;
                int rs = Shifts[sizes / Shifts.Length], cs = Shifts[sizes % Shifts.Length];
                if (!grid.Blocks.TryGetValue(BlockKey(sizes, row >> rs, col >> cs), out List<Entry>? block)) continue;
                Costs.RangesExamined += block.Count;
                foreach (Entry e in block)
                {
                    if (!e.Holds(row, col)) continue;
                    if (e.Formula != Shared) into.Add(Cell(e.Formula));
                    else
                        foreach (long cell in grid.Readers![(e.Row1, e.Col1, e.Row2, e.Col2)]) into.Add(Cell(cell));
                }
            }
        }

        /// <summary>The sizes of blocks a range is filed under and the blocks it spans.</summary>
        private static (int Sizes, int Rb1, int Cb1, int Rb2, int Cb2) Blocks(int row1, int col1, int row2, int col2)
        {
            int r = 0, c = 0;
            while ((row2 >> Shifts[r]) - (row1 >> Shifts[r]) > 1) r++;
            while ((col2 >> Shifts[c]) - (col1 >> Shifts[c]) > 1) c++;
            return (r * Shifts.Length + c, row1 >> Shifts[r], col1 >> Shifts[c], row2 >> Shifts[r], col2 >> Shifts[c]);
        }

        private static long BlockKey(int sizes, int rowBlock, int colBlock) => ((long)sizes << 40) | ((long)rowBlock << 16) | (uint)colBlock;
    }
}
