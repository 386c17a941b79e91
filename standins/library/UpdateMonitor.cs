// The update monitor hook and its default, a journal of the last updates.
using System;
using System.Collections;
using System.Collections.Generic;

namespace Orlask.SheetVellum
{
    /// <summary>Told after every update of a workbook.</summary>
    public abstract class WeftUpdateMonitor
    {
        /// <summary>The operation, the workbook's unique id and the cells touched (A1
        /// references qualified by sheet, such as "Sheet1!D3").</summary>
        public abstract void AfterUpdate(string? op, string? uid, ArrayList? cells);
    }

    /// <summary>The default monitor: keeps a record of the last <see cref="Capacity"/> updates
    /// it was told about; older ones are dropped, so a long-running process does not grow with
    /// every update.</summary>
    public sealed class JournalUpdateMonitor : WeftUpdateMonitor, IDisposable
    {
        public const int Capacity = 10_000;

        public void Dispose() { }

        private readonly object _gate = new object();
        private readonly Queue<string> _entries = new Queue<string>();

        public override void AfterUpdate(string? op, string? uid, ArrayList? cells)
        {
            string list = cells is null ? "null" : string.Join(",", ToStrings(cells));
            string entry = $"{op ?? "null"} {uid ?? "null"} [{list}]";
            lock (_gate)
            {
                if (_entries.Count == Capacity) _entries.Dequeue();
                _entries.Enqueue(entry);
            }
        }

        private static IEnumerable<string> ToStrings(ArrayList cells)
        {
            foreach (object? c in cells) yield return c?.ToString() ?? "null";
        }

        /// <summary>"op uid [cells]" per kept update, oldest first.</summary>
        public IReadOnlyList<string> Entries
        {
            get { lock (_gate) return _entries.ToArray(); }
        }

        /// <summary>The number of updates kept (at most <see cref="Capacity"/>).</summary>
        public int Count
        {
            get { lock (_gate) return _entries.Count; }
        }

        public override string ToString() => $"JournalUpdateMonitor(updates={Count})";
    }
}
