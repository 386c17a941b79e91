using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the hook and service classes: objects Python cannot construct, handed
    /// out through write row 1 (so the type registry types them), and hooks that record what
    /// they are told. Not part of the module's contract.
    /// </summary>
    public static unsafe class HookProbes
    {
        /// <summary>Kinds of <see cref="Make"/>.</summary>
        public const int KindData = 0, KindArea = 1, KindCellError = 2, KindCellErrorGap = 3, KindService = 4,
            KindUnregisteredArea = 5, KindDataWithUnregistered = 6, KindSingleCell = 7, KindErrorArea = 8;

        private static readonly ProbeLog Log = new ProbeLog();

        internal static void Record(string line) => Log.Record(line);

        /// <summary>
        /// 0: calculation data of "=SUM(B1:C3, 7, \"txt\")" at row 4, column 2 of "Sheet1" (its
        /// parameters an area, 7.0 and "txt"); 1: an area of "book2.xlsx", sheet "Data", rows
        /// 3-5, columns 1-2, whose values are "r{row offset}c{col offset}"; 2: a cell error of
        /// code IO, "disk gone"; 3: one of code 9, which no member names; 4: a service; 5: an
        /// area of a subtype no wrapper type is registered for; 6: data whose parameter is
        /// such an area; 7: the single cell "Data!B4"; 8: the area "Data!A1:B1" holding the
        /// error value #N/A and 1.0. Handed out through write row 1: the
        /// new reference it returned, or null with its exception pending.
        /// </summary>
        [UnmanagedCallersOnly]
        public static IntPtr Make(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    KindData => Data(Area()),
                    KindArea => Area(),
                    KindCellError => new WeftCellException(WeftExceptionType.IO, "disk gone"),
                    KindCellErrorGap => new WeftCellException((WeftExceptionType)9, "gap code"),
                    KindService => new VellumService(),
                    KindUnregisteredArea => new ProbeReferredArea(),
                    KindDataWithUnregistered => Data(new ProbeReferredArea()),
                    KindSingleCell => new WeftReferredArea("Data", 3, 1, 3, 1, new object?[,] { { 2.5 } }),
                    KindErrorArea => new WeftReferredArea("Data", 0, 0, 0, 1, new object?[,] { { new CellError("#N/A"), 1.0 } }),
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown hook probe kind."),
                };
                return PyRows.WriteObject(Handles.Add(obj), TypeIds.OfObject(obj));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        internal static WeftReferredArea Area()
        {
            var values = new object?[3, 2];
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 2; c++)
                    values[r, c] = $"r{r}c{c}";
            return new WeftReferredArea("Data", 3, 1, 5, 2, values, "book2.xlsx");
        }

        private static WeftCalculationData Data(WeftReferredArea area) =>
            new WeftCalculationData("Sheet1", 4, 2, "=SUM(B1:C3, 7, \"txt\")", 1.5, "SUM",
                                    new List<object?> { area, 7.0, "txt" }, new List<string> { "B1:C3", "7", "\"txt\"" });

        /// <summary>Installs recording hooks in VellumWorkbook: 0 the engine, 1 the monitor,
        /// 2 the echo cache.</summary>
        [UnmanagedCallersOnly]
        public static void Install(int which)
        {
            try
            {
                switch (which)
                {
                    case 0: VellumWorkbook.CalculateEngine = new RecordingEngine(); break;
                    case 1: VellumWorkbook.UpdateMonitor = new RecordingMonitor(); break;
                    case 2: VellumWorkbook.CacheImp = new EchoCacheForStream(); break;
                    default: throw new ArgumentOutOfRangeException(nameof(which), which, "Unknown hook.");
                }
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>The recorded lines joined by newlines (a new str), and the record emptied.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr TakeLog() => Log.Take();

        /// <summary>Releases the Python objects every echo cache holds; the number released.</summary>
        [UnmanagedCallersOnly]
        public static int ReleaseEchoes() => EchoCacheForStream.ReleaseAll();
    }

    /// <summary>An area of a type that no wrapper type is registered for.</summary>
    public sealed class ProbeReferredArea : WeftReferredArea
    {
        public ProbeReferredArea() : base("Probe", 0, 0, 0, 0, new object?[,] { { "p" } }) { }
    }

    /// <summary>Records each calculation and sets the calculated value "calc:" + the function name.</summary>
    public sealed class RecordingEngine : WeftAbstractCalculationEngine, IDisposable
    {
        public override void Calculate(WeftCalculationData data)
        {
            HookProbes.Record(data is null ? "calculate null" : $"calculate {data.SheetName}!{data.Row},{data.Column} {data.Formula}");
            if (data != null) data.CalculatedValue = "calc:" + data.FunctionName;
        }

        public void Dispose() { }

        public override string ToString() => "RecordingEngine";
    }

    /// <summary>Records each update: "after_update op uid [cells]".</summary>
    public sealed class RecordingMonitor : WeftUpdateMonitor, IDisposable
    {
        public override void AfterUpdate(string? op, string? uid, ArrayList? cells)
        {
            var items = new List<string>();
            if (cells != null)
                foreach (object? c in cells) items.Add(c is null ? "null" : c.GetType().Name + ":" + c);
            HookProbes.Record($"after_update {op ?? "null"} {uid ?? "null"} {(cells is null ? "null" : "[" + string.Join(",", items) + "]")}");
        }

        public void Dispose() { }

        public override string ToString() => "RecordingMonitor";
    }

    /// <summary>
    /// A cache that keeps a Python file object handed in (kind 2) and hands that same object
    /// back. It holds one reference to each stored object, taken when saved and released by
    /// <see cref="ReleaseAll"/> or when replaced; loading lends the object (the module takes
    /// its own reference). Managed streams are copied as bytes.
    /// </summary>
    public sealed class EchoCacheForStream : WeftCacheForStream, IDisposable
    {
        private static readonly List<EchoCacheForStream> All = new List<EchoCacheForStream>();
        private readonly Dictionary<string, object> _items = new Dictionary<string, object>(StringComparer.Ordinal);

        public EchoCacheForStream()
        {
            lock (All) All.Add(this);
        }

        public override void SaveStream(Stream s, string uid)
        {
            if (s is null) throw new ArgumentNullException(nameof(s));
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            object item;
            if (s is PyRawIoStream py)
            {
                PyApi.IncRef(py.File);
                item = new PyRawIoStream(py.File);
            }
            else
            {
                var ms = new MemoryStream();
                s.CopyTo(ms);
                item = ms.ToArray();
            }
            Drop(uid);
            _items[uid] = item;
            HookProbes.Record($"save_stream {uid} {(item is PyRawIoStream ? "python" : "managed")}");
        }

        public override Stream? LoadStream(string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            if (!_items.TryGetValue(uid, out object? item)) return null;
            return item as PyRawIoStream ?? (Stream)new MemoryStream((byte[])item, writable: false);
        }

        public override bool IsExisted(string uid) => _items.ContainsKey(uid ?? throw new ArgumentNullException(nameof(uid)));

        public override string? GetFileUrl(string uid) => IsExisted(uid) ? "echo://" + uid : null;

        private void Drop(string uid)
        {
            if (_items.TryGetValue(uid, out object? old) && old is PyRawIoStream py) PyApi.DecRef(py.File);
            _items.Remove(uid);
        }

        /// <summary>Releases every stored Python object of every echo cache.</summary>
        public static int ReleaseAll()
        {
            int n = 0;
            lock (All)
            {
                foreach (EchoCacheForStream c in All)
                {
                    foreach (string uid in new List<string>(c._items.Keys))
                    {
                        if (c._items[uid] is PyRawIoStream) n++;
                        c.Drop(uid);
                    }
                }
            }
            return n;
        }

        public void Dispose() { }

        public override string ToString() => $"EchoCacheForStream(items={_items.Count})";
    }
}
