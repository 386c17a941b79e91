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

    /// <summary>The default monitor: keeps a list of the updates it was told about.</summary>
    public sealed class JournalUpdateMonitor : WeftUpdateMonitor, IDisposable
    {
        public void Dispose() { }

        private readonly object _gate = new object();
        private readonly List<string> _entries = new List<string>();

        public override void AfterUpdate(string? op, string? uid, ArrayList? cells)
        {
            string list = cells is null ? "null" : string.Join(",", ToStrings(cells));
            lock (_gate) _entries.Add($"{op ?? "null"} {uid ?? "null"} [{list}]");
        }

        private static IEnumerable<string> ToStrings(ArrayList cells)
        {
            foreach (object? c in cells) yield return c?.ToString() ?? "null";
        }

        /// <summary>"op uid [cells]" per update, oldest first.</summary>
        public IReadOnlyList<string> Entries
        {
            get { lock (_gate) return _entries.ToArray(); }
        }

        public int Count
        {
            get { lock (_gate) return _entries.Count; }
        }

        public override string ToString() => $"JournalUpdateMonitor(updates={Count})";
    }
}
