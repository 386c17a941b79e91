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
    /// </summary>
    internal sealed class CellMap<T> : IReadOnlyDictionary<(int Row, int Col), T> where T : class
    {
        private long[] _keys = Array.Empty<long>();
        private T[] _values = Array.Empty<T>();
        private int _count;
        private Dictionary<long, T>? _pending;
        private int _version;
        private long _valueBytes;   // what the values themselves take, about (see Weigh)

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
                return;
            }
            int i = Array.BinarySearch(_keys, 0, _count, key);
            if (i >= 0)
            {
                _valueBytes -= Weigh(_values[i]);
                _values[i] = value;
            }
            else (_pending ??= new Dictionary<long, T>())[key] = value;
        }

        public bool Remove((int Row, int Col) cell)
        {
            long key = Key(cell);
            if (_pending != null && _pending.Remove(key, out T? was))
            {
                _version++;
                _valueBytes -= Weigh(was);
                return true;
            }
            int i = Array.BinarySearch(_keys, 0, _count, key);
            if (i < 0) return false;
            _version++;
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
            return removed;
        }

        /// <summary>About what the map takes in memory: its arrays as allocated, the cells
        /// waiting to be merged, and its values, each counted as if no other cell shared it
        /// (a text as its characters), so that it errs on the high side.</summary>
        public long Bytes => (long)_keys.Length * 16 + (_pending?.Count ?? 0) * 48L + _valueBytes;

        /// <summary>A value's own size: a text's object with its characters, any other object's header and fields.</summary>
        private static long Weigh(T value) => value is string s ? 22 + 2L * s.Length : 32;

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
            int i = Array.BinarySearch(_keys, 0, _count, key);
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
        /// cells are visited: a row's cells left of or right of the columns are skipped by a
        /// binary search, so the cost follows the cells the area holds, not its size.
        /// </summary>
        public IEnumerable<KeyValuePair<(int Row, int Col), T>> InArea(int row1, int col1, int row2, int col2)
        {
            Merge();
            int version = _version;
            long last = Key((row2, col2));
            int i = LowerBound(Key((row1, col1)), 0);
            while (i < _count && _keys[i] <= last)
            {
                if (version != _version) throw new InvalidOperationException("The cells changed while they were enumerated.");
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
