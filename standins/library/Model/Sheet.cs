// One worksheet: its cells, formulas, array formulas, number formats and layout, read from its
// package at first use and packed and unpacked by the store.
using System;
using System.Collections.Generic;
using System.Diagnostics.CodeAnalysis;
using System.Globalization;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// One worksheet: a sparse set of cells (string, double, bool or <see cref="CellError"/>;
    /// no entry = empty), the formulas of formula cells (their cells hold the calculated
    /// value), the ranges of array formulas and the number formats of cells that have one (a
    /// format code such as "yyyy-mm-dd"; none = General), and its layout: default row height
    /// and column width, and the columns and rows that have a size or state of their own. A
    /// sheet read from an xlsx package is parsed only when its cells or layout are first touched.
    /// </summary>
    public sealed class Sheet
    {
        private CellMap<object>? _cells;
        private CellMap<ParsedFormula>? _formulas;
        private FormulaTexts? _formulaTexts;
        // The formulas set last: a cell given the same text shares one, so a formula filled
        // down a column (or a few side by side) is read once.
        private readonly ParsedFormula?[] _lastFormulas = new ParsedFormula?[4];
        private int _nextLast;
        private CellMap<string>? _formats;
        private CellMap<ArrayRange>? _arrays;
        private CellMap<SavedFormatId>? _formatIds;
        private SheetLayout _layout = SheetLayout.Default;
        private List<ColumnLayout>? _columns;
        private CellMap<RowLayout>? _rows;
        private FormulaIndex? _index;   // built at the first lookup of the cells reading a cell
        private Action<Sheet>? _loader;
        // What the formulas can read: of the loaded ones, built at the first question and kept
        // as they change; of the contents waiting for their loader, taken when they were let go
        // of, or asked of the file's part (_scan) at the first question.
        private FormulaReach? _reach;
        private FormulaReach? _unloadedReach;
        private Func<FormulaReach>? _scan;
        // Held by every use of the contents, from loading them to the end of the use, and by
        // the store while it packs them: a sheet its workbook object let go of is packed on
        // another thread, perhaps while a caller that kept the sheet still uses it.
        private readonly object _gate = new object();
        // The most rows and columns any array formula set on the sheet spans: how far up and
        // left of a cell the one holding it can start.
        private int _arrayRows, _arrayCols;

        public Sheet(string name) : this(name, null) { }

        /// <summary>A sheet its <paramref name="loader"/> fills at its first use; <paramref
        /// name="scan"/> tells, until then, what its formulas can read.</summary>
        internal Sheet(string name, Action<Sheet>? loader, Func<FormulaReach>? scan = null)
        {
            Name = name ?? throw new ArgumentNullException(nameof(name));
            _loader = loader;
            _scan = loader is null ? null : scan;
            if (loader is null) NewMaps();
        }

        public string Name { get; set; }

        /// <summary>The <see cref="FormatId"/> of a cell whose format is a code its file defined
        /// itself (a numFmts entry from 164), also where a built-in id has the same code.</summary>
        internal const int OwnFormat = -1;

        /// <summary>False while the sheet still waits for its first use.</summary>
        public bool IsLoaded => _loader is null;

        private void EnsureLoaded()
        {
            if (_loader is null) return;
            Action<Sheet> load = _loader;
            _loader = null;
            NewMaps();
            try
            {
                load(this);
            }
            catch
            {
                // Stay unloaded, so the next use tries again and sees the same error.
                _loader = load;
                DropContents();
                throw;
            }
            // The file's part (which the scan holds) is no longer needed.
            _unloadedReach = null;
            _scan = null;
        }

        // What an unloaded sheet holds: nothing, until its loader runs again.
        private void DropContents()
        {
            _cells = null;
            _formulas = null;
            _formulaTexts = null;
            Array.Clear(_lastFormulas);
            _formats = null;
            _arrays = null;
            _formatIds = null;
            _layout = SheetLayout.Default;
            _columns = null;
            _rows = null;
            _index = null;
            _reach = null;
        }

        private void NewMaps()
        {
            _cells = new CellMap<object>();
            _formulas = new CellMap<ParsedFormula>();
            _formulaTexts = new FormulaTexts(_formulas);
            Array.Clear(_lastFormulas);
            _formats = new CellMap<string>();
            _arrays = new CellMap<ArrayRange>();
            _formatIds = null;
            _layout = SheetLayout.Default;
            _columns = new List<ColumnLayout>();
            _rows = new CellMap<RowLayout>();
            _index = null;
            _reach = null;
            _arrayRows = _arrayCols = 0;
        }

        /// <summary>The cells in row-major order.</summary>
        public IReadOnlyDictionary<(int Row, int Col), object> Cells
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _cells!;
                }
            }
        }

        /// <summary>The texts of the formulas, by cell in row-major order.</summary>
        public IReadOnlyDictionary<(int Row, int Col), string> Formulas
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _formulaTexts!;
                }
            }
        }

        /// <summary>The values of the cells stored in an area, in row-major order.</summary>
        internal IEnumerable<object> CellsIn(int row1, int col1, int row2, int col2)
        {
            foreach (var kv in ((CellMap<object>)Cells).InArea(row1, col1, row2, col2)) yield return kv.Value;
        }

        /// <summary>The formula of a cell as read (null: none).</summary>
        internal ParsedFormula? FormulaAt(int row, int col)
        {
            lock (_gate)
            {
                EnsureLoaded();
                return _formulas!.TryGetValue((row, col), out ParsedFormula? formula) ? formula : null;
            }
        }

        /// <summary>Number format codes by cell ("General" cells have none).</summary>
        public IReadOnlyDictionary<(int Row, int Col), string> Formats
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _formats!;
                }
            }
        }

        public object? this[int row, int col]
        {
            get => Cells.TryGetValue((row, col), out object? v) ? v : null;
            set => SetCell(row, col, value);
        }

        public void SetCell(int row, int col, object? value)
        {
            CheckCell(row, col);
            object? v = CellValues.Normalize(value);
            lock (_gate)
            {
                EnsureLoaded();
                if (v is null) _cells!.Remove((row, col));
                else _cells!.Set((row, col), v);
            }
        }

        internal static void CheckCell(int row, int col)
        {
            if (row < 0 || row >= CellRef.MaxRows) throw new ArgumentOutOfRangeException(nameof(row), $"Row {row} is outside the sheet.");
            if (col < 0 || col >= CellRef.MaxColumns) throw new ArgumentOutOfRangeException(nameof(col), $"Column {col} is outside the sheet.");
        }

        /// <summary>The array formulas by the cell holding them (the top-left cell of their range).</summary>
        public IReadOnlyDictionary<(int Row, int Col), ArrayRange> Arrays
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _arrays!;
                }
            }
        }

        /// <summary>Sets or (null) removes the formula of a cell; the text keeps its leading "=".
        /// A cell whose formula changes is no longer an array formula.</summary>
        public void SetFormula(int row, int col, string? formula)
        {
            if (!string.IsNullOrEmpty(formula) && formula[0] != '=') formula = "=" + formula;
            lock (_gate)
            {
                EnsureLoaded();
                bool had = _formulas!.TryGetValue((row, col), out ParsedFormula? old);
                if (had && old!.Text == formula) return;   // as it was, read as it was
                if (_arrays!.Count > 0) _arrays.Remove((row, col));
                ParsedFormula? now = string.IsNullOrEmpty(formula) ? null : Read(formula);
                if (now is null) _formulas!.Remove((row, col));
                else _formulas!.Set((row, col), now);
                _index?.Set(row, col, old, now);
                _reach?.Set(row, col, old, now);
            }
        }

        /// <summary>The formula of a text: one of those set last when it has this text, else a new one.</summary>
        private ParsedFormula Read(string formula)
        {
            foreach (ParsedFormula? last in _lastFormulas)
                if (last != null && last.Text == formula) return last;
            var read = new ParsedFormula(formula);
            _lastFormulas[_nextLast] = read;
            _nextLast = (_nextLast + 1) % _lastFormulas.Length;
            return read;
        }

        /// <summary>Adds to <paramref name="into"/> the formula cells of this sheet that read
        /// (row, col) of <paramref name="sheet"/>, directly or through the defined names of
        /// <paramref name="book"/>, through the sheet's <see cref="FormulaIndex"/>,
        /// which the first lookup builds and every change of a formula keeps.</summary>
        internal void FindReaders(WorkbookData book, Sheet sheet, int row, int col, List<(int Row, int Col)> into)
        {
            lock (_gate)
            {
                EnsureLoaded();
                _index ??= new FormulaIndex(_formulas!);
                _index.Find(sheet.Name, ReferenceEquals(sheet, this), row, col, into);
                _index.FindThroughNames(book, this, sheet, row, col, into);
            }
        }

        /// <summary>What the formulas of the sheet can read, loading nothing: those loaded, or
        /// those the contents waiting to be loaded hold (a file's part it cannot scan may read anything).</summary>
        private FormulaReach Reach()
        {
            lock (_gate)
            {
                if (_loader is null) return _reach ??= FormulaReach.Of(_formulas!);
                if (_unloadedReach is null)
                {
                    try
                    {
                        _unloadedReach = _scan?.Invoke() ?? FormulaReach.Anything();
                    }
                    catch (Exception)
                    {
                        // Its loading says why, if it is ever needed.
                        _unloadedReach = FormulaReach.Anything();
                    }
                }
                return _unloadedReach;
            }
        }

        /// <summary>Whether a formula of this sheet may read a cell of <paramref name="sheet"/>
        /// (see <see cref="FormulaReach.MayRead"/>), asked without loading or unpacking it.</summary>
        internal bool MayRead(WorkbookData book, Sheet sheet)
        {
            lock (_gate) return Reach().MayRead(book, this, sheet);
        }

        /// <summary>Adds to <paramref name="into"/> the formula cells whose references are made
        /// as they run (INDIRECT, OFFSET; or, <paramref name="names"/>, those of a defined name
        /// of <paramref name="book"/> they use), which may read any cell; a sheet holding none
        /// is not loaded.</summary>
        internal void FindRunTimeReaders(WorkbookData book, bool names, List<(int Row, int Col)> into)
        {
            lock (_gate)
            {
                bool loaded = _loader is null;
                FormulaReach reach = Reach();
                HashSet<string>? used = names ? reach.RunTimeNames(book, this) : null;
                if (!reach.RunTime && used is null) return;
                EnsureLoaded();
                reach = _reach ??= FormulaReach.Of(_formulas!);
                into.AddRange(reach.RunTimeCells);
                // Formulas using such a name are few: they are found by reading the formulas.
                if (names && !loaded) used = reach.RunTimeNames(book, this);
                if (used != null)
                    foreach (var kv in _formulas!)
                        if (FormulaReach.Uses(kv.Value, used) && !kv.Value.MakesReferences) into.Add(kv.Key);
            }
        }

        /// <summary>Set when a formula of the sheet that reads a changed cell could not be
        /// calculated again and keeps its earlier value: a saved file asks applications to
        /// calculate every formula when they open it.</summary>
        internal bool NeedsCalculation { get; set; }

        /// <summary>Sets an array formula at the top-left cell of its range, which ends at
        /// (lastRow, lastCol); the range's other cells keep their own (cached) values.</summary>
        public void SetArrayFormula(int row, int col, string formula, int lastRow, int lastCol, bool dynamic)
        {
            if (string.IsNullOrEmpty(formula)) throw new ArgumentException("An array formula needs its text.", nameof(formula));
            if (lastRow < row || lastRow >= CellRef.MaxRows || lastCol < col || lastCol >= CellRef.MaxColumns)
                throw new ArgumentOutOfRangeException(nameof(lastRow), $"The range of the array formula at {CellRef.ToA1(row, col)} must end within the sheet, at or after it.");
            lock (_gate)
            {
                SetFormula(row, col, formula);
                _arrays!.Set((row, col), new ArrayRange(lastRow, lastCol, dynamic));
                _arrayRows = Math.Max(_arrayRows, lastRow - row + 1);
                _arrayCols = Math.Max(_arrayCols, lastCol - col + 1);
            }
        }

        /// <summary>The array formula whose range holds the cell: the cell holding the formula
        /// (its range's top-left cell) and the range; false when the cell is in no array. Only
        /// the arrays that could reach the cell are looked at.</summary>
        internal bool TryGetArrayHolding(int row, int col, out (int Row, int Col) first, [MaybeNullWhen(false)] out ArrayRange range)
        {
            lock (_gate)
            {
                if (Arrays.Count > 0 && row >= 0 && col >= 0)
                    foreach (var kv in _arrays!.InArea(Math.Max(0, row - _arrayRows + 1), Math.Max(0, col - _arrayCols + 1), row, col))
                        if (kv.Value.LastRow >= row && kv.Value.LastCol >= col)
                        {
                            first = kv.Key;
                            range = kv.Value;
                            return true;
                        }
            }
            first = default;
            range = null;
            return false;
        }

        /// <summary>The text of an array's range, "D1:D3" (one cell: "D1").</summary>
        internal static string ArrayText((int Row, int Col) first, ArrayRange range) =>
            CellRef.ToA1(first.Row, first.Col) +
            (range.LastRow > first.Row || range.LastCol > first.Col ? ":" + CellRef.ToA1(range.LastRow, range.LastCol) : "");

        /// <summary>Ends the array formula held at (row, col) as replacing its first cell does in
        /// a spreadsheet: the cell stays as it is, a plain cell, and the range's other cells
        /// (the array's results) become empty (their number formats stay).</summary>
        internal void RemoveArray(int row, int col)
        {
            lock (_gate)
            {
                EnsureLoaded();
                if (!_arrays!.TryGetValue((row, col), out ArrayRange? range)) return;
                _arrays.Remove((row, col));
                _cells!.RemoveArea(row, col, range.LastRow, range.LastCol, keep: (row, col));
                Unindex(row, col, range.LastRow, range.LastCol, keep: (row, col));
                _formulas!.RemoveArea(row, col, range.LastRow, range.LastCol, keep: (row, col));
            }
        }

        /// <summary>What the area holds (values, formulas and array formulas starting in it),
        /// for <see cref="Restore"/> to put back exactly.</summary>
        internal AreaContent Save(int row1, int col1, int row2, int col2)
        {
            lock (_gate)
            {
                EnsureLoaded();
                var formulas = new List<KeyValuePair<(int Row, int Col), string>>();
                foreach (var kv in _formulas!.InArea(row1, col1, row2, col2))
                    formulas.Add(new KeyValuePair<(int Row, int Col), string>(kv.Key, kv.Value.Text));
                return new AreaContent(row1, col1, row2, col2, new List<KeyValuePair<(int Row, int Col), object>>(_cells!.InArea(row1, col1, row2, col2)),
                                       formulas,
                                       new List<KeyValuePair<(int Row, int Col), ArrayRange>>(_arrays!.InArea(row1, col1, row2, col2)));
            }
        }

        /// <summary>Puts back what <see cref="Save"/> found in its area, dropping whatever the
        /// area holds now.</summary>
        internal void Restore(AreaContent saved)
        {
            lock (_gate)
            {
                EnsureLoaded();
                _cells!.RemoveArea(saved.Row1, saved.Col1, saved.Row2, saved.Col2);
                Unindex(saved.Row1, saved.Col1, saved.Row2, saved.Col2, keep: null);
                _formulas!.RemoveArea(saved.Row1, saved.Col1, saved.Row2, saved.Col2);
                _arrays!.RemoveArea(saved.Row1, saved.Col1, saved.Row2, saved.Col2);
                foreach (var kv in saved.Cells) _cells.Set(kv.Key, kv.Value);
                foreach (var kv in saved.Formulas)
                {
                    ParsedFormula formula = Read(kv.Value);
                    _formulas.Set(kv.Key, formula);
                    _index?.Set(kv.Key.Row, kv.Key.Col, null, formula);
                    _reach?.Set(kv.Key.Row, kv.Key.Col, null, formula);
                }
                foreach (var kv in saved.Arrays) _arrays.Set(kv.Key, kv.Value);
            }
        }

        /// <summary>Takes the formulas of an area but <paramref name="keep"/> out of the index
        /// and the reach, if built.</summary>
        private void Unindex(int row1, int col1, int row2, int col2, (int Row, int Col)? keep)
        {
            if (_index is null && _reach is null) return;
            foreach (var kv in _formulas!.InArea(row1, col1, row2, col2))
                if (kv.Key != keep)
                {
                    _index?.Set(kv.Key.Row, kv.Key.Col, kv.Value, null);
                    _reach?.Set(kv.Key.Row, kv.Key.Col, kv.Value, null);
                }
        }

        /// <summary>The content of an area as <see cref="Save"/> found it.</summary>
        internal sealed record AreaContent(int Row1, int Col1, int Row2, int Col2,
                                           List<KeyValuePair<(int Row, int Col), object>> Cells,
                                           List<KeyValuePair<(int Row, int Col), string>> Formulas,
                                           List<KeyValuePair<(int Row, int Col), ArrayRange>> Arrays);

        /// <summary>Sets or (null, empty or "General") removes the number format of a cell.</summary>
        public void SetFormat(int row, int col, string? code)
        {
            lock (_gate)
            {
                EnsureLoaded();
                if (string.IsNullOrEmpty(code) || code.Equals("General", StringComparison.OrdinalIgnoreCase)) _formats!.Remove((row, col));
                else _formats!.Set((row, col), code);
                _formatIds?.Remove((row, col));
            }
        }

        /// <summary>Sets the number format of a cell as a file gave it: its code (null for one
        /// with no known code, shown as General) and the numFmt id it is saved with again
        /// (a built-in id, <see cref="OwnFormat"/>, or 0 to go by the code).</summary>
        internal void SetFormat(int row, int col, string? code, int id)
        {
            lock (_gate)
            {
                SetFormat(row, col, code);
                if (id != 0) (_formatIds ??= new CellMap<SavedFormatId>()).Set((row, col), SavedFormatId.Of(id));
            }
        }

        /// <summary>The cells whose format has a <see cref="FormatId"/>, with it.</summary>
        internal IEnumerable<KeyValuePair<(int Row, int Col), int>> FormatIds
        {
            get
            {
                CellMap<SavedFormatId>? formatIds;
                lock (_gate)
                {
                    EnsureLoaded();
                    formatIds = _formatIds;
                }
                return formatIds is null ? Array.Empty<KeyValuePair<(int Row, int Col), int>>() : IdsOf(formatIds);

                static IEnumerable<KeyValuePair<(int Row, int Col), int>> IdsOf(CellMap<SavedFormatId> ids)
                {
                    foreach (var kv in ids) yield return new KeyValuePair<(int Row, int Col), int>(kv.Key, kv.Value.Value);
                }
            }
        }

        /// <summary>About what the loaded contents take in memory (0 for a sheet not loaded),
        /// erring on the high side: how the store of open workbooks weighs a workbook nobody holds.</summary>
        internal long LoadedBytes
        {
            get
            {
                lock (_gate)
                {
                    if (_loader != null) return 0;
                    return _cells!.Bytes + _formulas!.Bytes + _formats!.Bytes + _arrays!.Bytes + (_formatIds?.Bytes ?? 0) +
                           _rows!.Bytes + _columns!.Count * 80L + 256;
                }
            }
        }

        /// <summary>What every use of the contents holds; whoever packs the contents holds it
        /// from reading them to <see cref="Unload"/>, so that no edit falls in between.</summary>
        internal object Gate => _gate;

        /// <summary>Lets go of the contents of a loaded sheet; the loader puts them back at the
        /// sheet's next use, as it does for a sheet read from a file.</summary>
        internal void Unload(Action<Sheet> loader)
        {
            if (loader is null) throw new ArgumentNullException(nameof(loader));
            lock (_gate)
            {
                if (_loader != null) throw new InvalidOperationException($"The sheet '{Name}' is not loaded.");
                // Kept, so that an edit asks its loader for nothing it cannot read.
                _unloadedReach = _reach ?? FormulaReach.Of(_formulas!);
                DropContents();
                _loader = loader;
            }
        }

        internal bool HasFormatIds
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _formatIds?.Count > 0;
                }
            }
        }

        /// <summary>The numFmt id a cell's format was read with: a built-in id (1-163), kept
        /// beside a file's own code that is the same, so each is saved as it was; <see
        /// cref="OwnFormat"/> for the file's own code; 0 when the code alone decides.</summary>
        internal int FormatId(int row, int col)
        {
            lock (_gate)
            {
                EnsureLoaded();
                return _formatIds != null && _formatIds.TryGetValue((row, col), out SavedFormatId? id) ? id.Value : 0;
            }
        }

        /// <summary>An id of <see cref="FormatId"/>, one shared instance per id.</summary>
        private sealed class SavedFormatId
        {
            private static readonly SavedFormatId[] Known = All();

            private static SavedFormatId[] All()
            {
                var all = new SavedFormatId[NumberFormats.FirstCustomId - OwnFormat];
                for (int i = 0; i < all.Length; i++) all[i] = new SavedFormatId(i + OwnFormat);
                return all;
            }

            private SavedFormatId(int value) => Value = value;

            public int Value { get; }

            public static SavedFormatId Of(int id) => Known[id - OwnFormat];
        }

        /// <summary>The sheet's default row height and column width, as its file gave them;
        /// a sheet made here (or read from a file that gave none) has the library's own.</summary>
        public SheetLayout Layout
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _layout;
                }
            }
            internal set
            {
                if (value is null) throw new ArgumentNullException(nameof(value));
                lock (_gate)
                {
                    EnsureLoaded();
                    _layout = value;
                }
            }
        }

        /// <summary>The column ranges that have a width or state of their own, in order, none overlapping.</summary>
        public IReadOnlyList<ColumnLayout> Columns
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _columns!;
                }
            }
        }

        /// <summary>Adds a column range after those there are; the part of it that overlaps
        /// them is dropped (a file lists its ranges in order, none overlapping).</summary>
        internal void AddColumns(ColumnLayout columns)
        {
            lock (_gate)
            {
                EnsureLoaded();
                int first = _columns!.Count > 0 ? Math.Max(columns.First, _columns[^1].Last + 1) : columns.First;
                if (first <= columns.Last) _columns.Add(first == columns.First ? columns : columns with { First = first });
            }
        }

        /// <summary>The rows that have a height or state of their own, by (row, 0), in order.</summary>
        internal IReadOnlyDictionary<(int Row, int Col), RowLayout> RowLayouts
        {
            get
            {
                lock (_gate)
                {
                    EnsureLoaded();
                    return _rows!;
                }
            }
        }

        /// <summary>The height and state of a row; null for a row of the default height, shown.</summary>
        public RowLayout? RowLayoutOf(int row) => RowLayouts.TryGetValue((row, 0), out RowLayout? r) ? r : null;

        /// <summary>Sets or (null) removes the height and state of a row.</summary>
        internal void SetRowLayout(int row, RowLayout? layout)
        {
            if (row < 0 || row >= CellRef.MaxRows) throw new ArgumentOutOfRangeException(nameof(row), $"Row {row} is outside the sheet.");
            lock (_gate)
            {
                EnsureLoaded();
                if (layout is null) _rows!.Remove((row, 0));
                else _rows!.Set((row, 0), layout);
            }
        }

        /// <summary>The text a cell shows: dates and times, and currency and accounting
        /// values (text ones too), by their number format, other values as <see
        /// cref="CellValues.Text"/> gives them.</summary>
        public string DisplayText(int row, int col, object? value, bool date1904) =>
            value is double or string && Formats is var formats && formats.Count > 0 && formats.TryGetValue((row, col), out string? code)
                ? value is double d ? NumberFormats.Text(d, code, date1904) : NumberFormats.Text((string)value, code)
                : CellValues.Text(value);

        /// <summary>The cells as dense rows: row r is a list up to its last non-empty cell.</summary>
        public List<List<object?>> ToRows()
        {
            var rows = new List<List<object?>>();
            foreach (var kv in Cells)
            {
                while (rows.Count <= kv.Key.Row) rows.Add(new List<object?>());
                List<object?> row = rows[kv.Key.Row];
                while (row.Count < kv.Key.Col) row.Add(null);
                row.Add(kv.Value);
            }
            return rows;
        }
    }
}
