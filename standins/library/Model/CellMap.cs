// The cells of a sheet by (row, column), in row-major order, with reads of areas that cost the
// cells they hold.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics.CodeAnalysis;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// The cells of a sheet by (row, column), enumerated in row-major order: parallel arrays
    /// sorted by key, appended to while cells arrive in order (as readers add them); cells
    /// that arrive out of order wait in a hash map and are merged in at the next enumeration.
    /// An area a few columns wide among many other cells is read through the rows each of
    /// its columns holds (<see cref="ColumnRows"/>, built at the first such read and kept
    /// since), so that it costs the cells it holds, not the rows of the sheet.
    /// </summary>
    internal sealed class CellMap<T> : IReadOnlyDictionary<(int Row, int Col), T> where T : class
    {
        private long[] _keys = Array.Empty<long>();
        private T[] _values = Array.Empty<T>();
        private int _count;
        private Dictionary<long, T>? _pending;
        private int _version;
        // Where the last two cells looked up were found: calculating a formula reads its cell
        // and the cell it reads, each several times, and formulas in order (or in reverse, as
        // readers of one cell are calculated) read cells in order.
        private int _hint, _hint2;
        private long _valueBytes;   // what the values themselves take, about (see Weigh)
        // The rows holding a cell, by column: null until an area is first read by columns,
        // then kept with every cell added or removed (RemoveArea drops it, to be built again).
        private Dictionary<int, ColumnRows>? _columns;

        private static long Key((int Row, int Col) k) => ((long)k.Row << 14) | (uint)k.Col;

        private static (int Row, int Col) Cell(long key) => ((int)(key >> 14), (int)(key & 0x3FFF));

        public void Set((int Row, int Col) cell, T value)
        {
            long key = Key(cell);
            _version++;
            _valueBytes += Weigh(value);
            if (_pending != null && _pending.TryGetValue(key, out T? was))
            {
                _valueBytes -= Weigh(was);
                _pending[key] = value;
                return;
            }
            if (_count == 0 || key > _keys[_count - 1])
            {
                if (_count == _keys.Length)
                {
                    int size = Math.Max(16, _count * 2);
                    Array.Resize(ref _keys, size);
                    Array.Resize(ref _values, size);
                }
                _keys[_count] = key;
                _values[_count++] = value;
                ColumnOf(cell.Col)?.Add(cell.Row);
                return;
            }
            int i = IndexOf(key);
            if (i >= 0)
            {
                _valueBytes -= Weigh(_values[i]);
                _values[i] = value;
                return;
            }
            (_pending ??= new Dictionary<long, T>())[key] = value;
            ColumnOf(cell.Col)?.Add(cell.Row);
        }

        private void RemoveRow((int Row, int Col) cell)
        {
            if (_columns != null && _columns.TryGetValue(cell.Col, out ColumnRows? rows)) rows.Remove(cell.Row);
        }

        /// <summary>The rows of a column, when the columns are kept (made for a column new to them).</summary>
        private ColumnRows? ColumnOf(int col)
        {
            if (_columns is null) return null;
            if (!_columns.TryGetValue(col, out ColumnRows? rows)) _columns.Add(col, rows = new ColumnRows());
            return rows;
        }

        public bool Remove((int Row, int Col) cell)
        {
            long key = Key(cell);
            if (_pending != null && _pending.Remove(key, out T? was))
            {
                _version++;
                _valueBytes -= Weigh(was);
                RemoveRow(cell);
                return true;
            }
            int i = Array.BinarySearch(_keys, 0, _count, key);
            if (i < 0) return false;
            _version++;
            RemoveRow(cell);
            _valueBytes -= Weigh(_values[i]);
            Array.Copy(_keys, i + 1, _keys, i, _count - i - 1);
            Array.Copy(_values, i + 1, _values, i, _count - i - 1);
            _values[--_count] = null!;
            return true;
        }

        /// <summary>Removes the cells inside rows <paramref name="row1"/>..<paramref name="row2"/>
        /// and columns <paramref name="col1"/>..<paramref name="col2"/> but <paramref name="keep"/>,
        /// in one pass over the cells from the area's first to its last (the ones after it move
        /// once); the number removed.</summary>
        public int RemoveArea(int row1, int col1, int row2, int col2, (int Row, int Col)? keep = null)
        {
            Merge();
            long last = Key((row2, col2));
            long kept = keep is { } k ? Key(k) : -1;
            int from = LowerBound(Key((row1, col1)), 0), to = from, i = from;
            for (; i < _count && _keys[i] <= last; i++)
            {
                var (_, col) = Cell(_keys[i]);
                if (col >= col1 && col <= col2 && _keys[i] != kept)
                {
                    _valueBytes -= Weigh(_values[i]);
                    continue;
                }
                _keys[to] = _keys[i];
                _values[to++] = _values[i];
            }
            int removed = i - to;
            if (removed == 0) return 0;
            Array.Copy(_keys, i, _keys, to, _count - i);
            Array.Copy(_values, i, _values, to, _count - i);
            Array.Clear(_values, _count - removed, removed);
            _count -= removed;
            _version++;
            _columns = null;
            return removed;
        }

        /// <summary>About what the map takes in memory: its arrays as allocated, the cells
        /// waiting to be merged, and its values, each counted as if no other cell shared it
        /// (a text as its characters), so that it errs on the high side.</summary>
        public long Bytes => (long)_keys.Length * 16 + (_pending?.Count ?? 0) * 48L + _valueBytes + ColumnBytes();

        private long ColumnBytes()
        {
            if (_columns is null) return 0;
            long n = 0;
            foreach (ColumnRows rows in _columns.Values) n += rows.Bytes;
            return n;
        }

        /// <summary>A value's own size: a text's object with its characters, any other object's header and fields.</summary>
        private static long Weigh(T value) => value switch
        {
            string s => 22 + 2L * s.Length,
            ParsedFormula f => f.Bytes,
            _ => 32,
        };

        /// <summary>Merges the cells that arrived out of order into the sorted arrays.</summary>
        internal void Merge()
        {
            if (_pending is null || _pending.Count == 0) return;
            var extra = new long[_pending.Count];
            _pending.Keys.CopyTo(extra, 0);
            Array.Sort(extra);
            int n = _count + extra.Length;
            var keys = new long[Math.Max(16, n)];
            var values = new T[keys.Length];
            int a = 0, b = 0;
            for (int k = 0; k < n; k++)
            {
                if (b == extra.Length || (a < _count && _keys[a] < extra[b]))
                {
                    keys[k] = _keys[a];
                    values[k] = _values[a++];
                }
                else
                {
                    keys[k] = extra[b];
                    values[k] = _pending[extra[b++]];
                }
            }
            _keys = keys;
            _values = values;
            _count = n;
            _pending = null;
        }

        public T this[(int Row, int Col) key] =>
            TryGetValue(key, out T? value) ? value : throw new KeyNotFoundException($"No cell at {key}.");

        public IEnumerable<(int Row, int Col)> Keys
        {
            get
            {
                foreach (var kv in this) yield return kv.Key;
            }
        }

        public IEnumerable<T> Values
        {
            get
            {
                foreach (var kv in this) yield return kv.Value;
            }
        }

        public int Count => _count + (_pending?.Count ?? 0);

        public bool ContainsKey((int Row, int Col) key) => TryGetValue(key, out _);

        public bool TryGetValue((int Row, int Col) cell, [MaybeNullWhen(false)] out T value)
        {
            long key = Key(cell);
            int i = IndexOf(key);
            if (i >= 0)
            {
                value = _values[i];
                return true;
            }
            if (_pending != null) return _pending.TryGetValue(key, out value);
            value = null;
            return false;
        }

        /// <summary>
        /// The cells inside rows <paramref name="row1"/>..<paramref name="row2"/> and columns
        /// <paramref name="col1"/>..<paramref name="col2"/>, in row-major order. Only stored
        /// cells are visited: where the area's rows hold few cells, row by row, a row's cells
        /// left of or right of the columns skipped by a binary search; else, where the area's
        /// columns that hold cells are few, through the rows of each, merged row by row. So
        /// the cost follows the cells the area holds, not its size or the sheet's other cells.
        /// </summary>
        public IEnumerable<KeyValuePair<(int Row, int Col), T>> InArea(int row1, int col1, int row2, int col2)
        {
            Merge();
            int from = LowerBound(Key((row1, col1)), 0);
            // The cells of the area's rows, the most a row-major walk looks at.
            int span = LowerBound(Key((row2, col2)) + 1, from) - from;
            List<int>? columns = span > ColumnWalkFrom ? ColumnsIn(col1, col2) : null;
            foreach (var kv in columns is null ? RowMajor(from, col1, row2, col2) : ByColumns(columns, row1, row2)) yield return kv;
        }

        /// <summary>How many cells an area's rows hold before it is read by columns.</summary>
        private const int ColumnWalkFrom = 64;

        /// <summary>Most columns holding cells an area read by columns may span: each cell of
        /// it is chosen among the next cells of that many columns.</summary>
        private const int ColumnWalkWidth = 64;

        private IEnumerable<KeyValuePair<(int Row, int Col), T>> RowMajor(int i, int col1, int row2, int col2)
        {
            int version = _version;
            long last = Key((row2, col2));
            while (i < _count && _keys[i] <= last)
            {
                if (version != _version) throw new InvalidOperationException("The cells changed while they were enumerated.");
                Costs.CellsVisited++;
                var (row, col) = Cell(_keys[i]);
                if (col < col1)
                {
                    i = LowerBound(Key((row, col1)), i);
                    continue;
                }
                if (col > col2)
                {
                    i = LowerBound(Key((row + 1, col1)), i);
                    continue;
                }
                yield return new KeyValuePair<(int Row, int Col), T>((row, col), _values[i]);
                i++;
            }
        }

        /// <summary>The columns from <paramref name="col1"/> to <paramref name="col2"/> that
        /// hold cells, in order, building the rows by column first if need be; null when
        /// there are more than <see cref="ColumnWalkWidth"/>.</summary>
        private List<int>? ColumnsIn(int col1, int col2)
        {
            if (_columns is null)
            {
                _columns = new Dictionary<int, ColumnRows>();
                // Row-major order gives each column its rows in order: every one appends.
                for (int i = 0; i < _count; i++)
                {
                    var (row, col) = Cell(_keys[i]);
                    ColumnOf(col)!.Add(row);
                }
            }
            var found = new List<int>();
            if ((long)col2 - col1 + 1 <= _columns.Count)
            {
                for (int c = col1; c <= col2; c++)
                    if (_columns.TryGetValue(c, out ColumnRows? rows) && rows.Count > 0 && found.Count <= ColumnWalkWidth) found.Add(c);
            }
            else
            {
                foreach (var kv in _columns)
                    if (kv.Key >= col1 && kv.Key <= col2 && kv.Value.Count > 0 && found.Count <= ColumnWalkWidth) found.Add(kv.Key);
                found.Sort();
            }
            return found.Count <= ColumnWalkWidth ? found : null;
        }

        /// <summary>The cells of rows <paramref name="row1"/>..<paramref name="row2"/> of the
        /// columns, in row-major order: each next cell is the one of the lowest row (then
        /// column) among the next cells of the columns.</summary>
        private IEnumerable<KeyValuePair<(int Row, int Col), T>> ByColumns(List<int> columns, int row1, int row2)
        {
            int version = _version;
            var rows = new ColumnRows[columns.Count];
            var at = new int[columns.Count];
            for (int k = 0; k < columns.Count; k++)
            {
                rows[k] = _columns![columns[k]];
                rows[k].Merge();
                at[k] = rows[k].LowerBound(row1);
                Costs.CellsVisited++;
            }
            while (true)
            {
                if (version != _version) throw new InvalidOperationException("The cells changed while they were enumerated.");
                int next = -1, nextRow = int.MaxValue;
                for (int k = 0; k < rows.Length; k++)
                {
                    if (at[k] >= rows[k].Count) continue;
                    int row = rows[k].Rows[at[k]];
                    if (row <= row2 && row < nextRow) (next, nextRow) = (k, row);
                }
                if (next < 0) yield break;
                Costs.CellsVisited++;
                at[next]++;
                var cell = (nextRow, columns[next]);
                int i = Array.BinarySearch(_keys, 0, _count, Key(cell));
                yield return new KeyValuePair<(int Row, int Col), T>(cell, _values[i]);
            }
        }

        /// <summary>The rows of one column that hold a cell: a sorted array appended to while
        /// rows arrive in order, the others waiting in a set until the next read.</summary>
        private sealed class ColumnRows
        {
            public int[] Rows = Array.Empty<int>();
            public int Count;
            private HashSet<int>? _pending;

            public long Bytes => 40 + Rows.Length * 4L + (_pending?.Count ?? 0) * 24L;

            public void Add(int row)
            {
                if (Count == 0 || row > Rows[Count - 1])
                {
                    if (Count == Rows.Length) Array.Resize(ref Rows, Math.Max(4, Count * 2));
                    Rows[Count++] = row;
                }
                else if (Array.BinarySearch(Rows, 0, Count, row) < 0) (_pending ??= new HashSet<int>()).Add(row);
            }

            public void Remove(int row)
            {
                if (_pending != null && _pending.Remove(row)) return;
                int i = Array.BinarySearch(Rows, 0, Count, row);
                if (i < 0) return;
                Array.Copy(Rows, i + 1, Rows, i, Count - i - 1);
                Count--;
            }

            public void Merge()
            {
                if (_pending is null || _pending.Count == 0) return;
                var all = new int[Math.Max(4, Count + _pending.Count)];
                Array.Copy(Rows, all, Count);
                _pending.CopyTo(all, Count);
                Count += _pending.Count;
                Array.Sort(all, 0, Count);
                Rows = all;
                _pending = null;
            }

            public int LowerBound(int row)
            {
                int i = Array.BinarySearch(Rows, 0, Count, row);
                return i >= 0 ? i : ~i;
            }
        }

        /// <summary>The index of a key in the sorted arrays (negative: none), looked for first
        /// where the last two were found and just after them.</summary>
        private int IndexOf(long key)
        {
            long[] keys = _keys;
            int count = Math.Min(_count, keys.Length), hint = _hint, hint2 = _hint2;
            if (hint < count && keys[hint] == key) return hint;
            int i;
            if (hint2 < count && keys[hint2] == key) i = hint2;
            else if (hint + 1 < count && keys[hint + 1] == key) i = hint + 1;
            else if (hint2 + 1 < count && keys[hint2 + 1] == key) i = hint2 + 1;
            else if (hint > 0 && hint <= count && keys[hint - 1] == key) i = hint - 1;
            else if ((i = Array.BinarySearch(keys, 0, count, key)) < 0) return i;
            (_hint, _hint2) = (i, hint);
            return i;
        }

        /// <summary>The index of the first key not below <paramref name="key"/>, searching from <paramref name="from"/>.</summary>
        private int LowerBound(long key, int from)
        {
            int i = Array.BinarySearch(_keys, from, _count - from, key);
            return i >= 0 ? i : ~i;
        }

        public IEnumerator<KeyValuePair<(int Row, int Col), T>> GetEnumerator()
        {
            Merge();
            int version = _version;
            for (int i = 0; i < _count; i++)
            {
                if (version != _version) throw new InvalidOperationException("The cells changed while they were enumerated.");
                yield return new KeyValuePair<(int Row, int Col), T>(Cell(_keys[i]), _values[i]);
            }
        }

        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();
    }
}
