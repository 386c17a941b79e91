using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics.CodeAnalysis;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// The cells of a sheet by (row, column), enumerated in row-major order. A hash map for
    /// look-ups plus a key list that stays sorted while cells arrive in order (as readers add
    /// them) and is sorted again only when an enumeration follows out-of-order changes.
    /// </summary>
    internal sealed class CellMap<T> : IReadOnlyDictionary<(int Row, int Col), T> where T : class
    {
        private readonly Dictionary<(int, int), T> _map = new Dictionary<(int, int), T>();
        private List<(int Row, int Col)> _order = new List<(int, int)>();
        private bool _sorted = true;
        private bool _stale;

        public void Set((int Row, int Col) key, T value)
        {
            if (!_map.TryAdd(key, value))
            {
                _map[key] = value;
                return;
            }
            if (_stale) return;
            if (_order.Count > 0 && Compare(key, _order[^1]) < 0) _sorted = false;
            _order.Add(key);
        }

        public bool Remove((int Row, int Col) key)
        {
            if (!_map.Remove(key)) return false;
            if (_order.Count > 0 && _order[^1] == key) _order.RemoveAt(_order.Count - 1);
            else _stale = true;
            return true;
        }

        private static int Compare((int Row, int Col) a, (int Row, int Col) b) =>
            a.Row != b.Row ? a.Row.CompareTo(b.Row) : a.Col.CompareTo(b.Col);

        private List<(int Row, int Col)> Order()
        {
            if (_stale)
            {
                _order = new List<(int, int)>(_map.Keys);
                _stale = false;
                _sorted = false;
            }
            if (!_sorted)
            {
                _order.Sort(Compare);
                _sorted = true;
            }
            return _order;
        }

        public T this[(int Row, int Col) key] => _map[key];

        public IEnumerable<(int Row, int Col)> Keys => Order();

        public IEnumerable<T> Values
        {
            get
            {
                foreach (var key in Order()) yield return _map[key];
            }
        }

        public int Count => _map.Count;

        public bool ContainsKey((int Row, int Col) key) => _map.ContainsKey(key);

        public bool TryGetValue((int Row, int Col) key, [MaybeNullWhen(false)] out T value) => _map.TryGetValue(key, out value);

        public IEnumerator<KeyValuePair<(int Row, int Col), T>> GetEnumerator()
        {
            List<(int Row, int Col)> order = Order();
            foreach (var key in order) yield return new KeyValuePair<(int Row, int Col), T>(key, _map[key]);
        }

        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();
    }
}
