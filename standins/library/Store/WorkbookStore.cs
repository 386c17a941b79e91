// The store of open workbooks: which workbook each uid names, the contents it holds until the
// uid is closed or replaced, and what that costs once nobody holds the workbook's object. Such
// workbooks count against a budget; past it, the least recently used are packed in memory,
// then written to a spill file of the process's own (StoreFiles.cs), and read back at their
// next use.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Threading;

namespace Orlask.SheetVellum
{
    public partial class VellumWorkbook
    {
        private static readonly object StoreGate = new object();
        private static readonly Dictionary<string, OpenEntry> OpenWorkbooks = new Dictionary<string, OpenEntry>(StringComparer.Ordinal);
        private static int _sweepStarted;

        /// <summary>A uid's place in the store: the contents of its workbook (sheets, pictures and
        /// objects, source, settings), held until the uid is closed or replaced, and the object
        /// over them, held only weakly, so that its owners decide how long it lives. While no
        /// object is alive the contents count against <see cref="DroppedStore"/>'s budget, which
        /// may pack the loaded sheets (<see cref="PackedSheet"/>) and write them to the store's
        /// spill file; a lookup makes a new object over the same contents, reading them back.</summary>
        private sealed class OpenEntry
        {
            private readonly WeakReference<VellumWorkbook> _object;  // also the lock of the entry
            private volatile bool _closed;
            private Dictionary<Sheet, PackedPlace>? _packed;  // the sheets the store packed, by where their bytes are
            private SpillRegion? _region;                     // the spill file's blocks holding some of them, if any
            private string? _lost;                            // why they could not be read back: lost
            private bool _unwritable;                         // a write failed: kept in memory
            private HashSet<Sheet>? _unpackable;              // failed to pack (or read): kept as they are

            // Kept under DroppedStore's gate: the entry's place among the dropped and what it counts there.
            internal LinkedListNode<OpenEntry>? Node;
            internal long Charge;

            public OpenEntry(VellumWorkbook wb)
            {
                Data = wb._data;
                Source = wb._source;
                Settings = wb._settings;
                _object = new WeakReference<VellumWorkbook>(wb);
            }

            public WorkbookData Data { get; }
            public WorkbookSource Source { get; }
            public WeftWorkbookSettings? Settings { get; set; }

            /// <summary>Out of the store: no longer packed or written. Cheap, so that it can be
            /// called under the store's gate; <see cref="Retire"/> does the rest after it.</summary>
            public void Close() => _closed = true;

            public bool IsClosed => _closed;

            /// <summary>After <see cref="Close"/>: out of the budget, and its spill file region
            /// given up, its bytes back in memory for a sheet a caller may still hold.</summary>
            public void Retire()
            {
                DroppedStore.Forget(this);
                lock (_object) ReadBack();
            }

            /// <summary>The object over the contents: the one that is alive, else a new one, the
            /// contents read back from the spill file first. Either way it is the entry in use.
            /// Contents that could not be read back as written raise, naming the uid.</summary>
            public VellumWorkbook Workbook()
            {
                VellumWorkbook? wb;
                lock (_object)
                {
                    if (!_object.TryGetTarget(out wb))
                    {
                        ReadBack();
                        if (_lost != null)
                            throw new IOException($"The workbook '{Source.Uid}' cannot be read back: its contents were lost ({_lost})");
                        wb = new VellumWorkbook(this);
                        _object.SetTarget(wb);
                    }
                }
                DroppedStore.Reached(this);
                return wb;
            }

            /// <summary>What the contents take while no object is alive: the loaded sheets, the
            /// packed ones held in memory, the file a sheet not yet read came from, pictures and
            /// objects; -1 when the entry is closed or an object is alive.</summary>
            public long Weigh()
            {
                lock (_object) return Dropped() ? Weight() : -1;
            }

            private bool Dropped() => !_closed && !_object.TryGetTarget(out _);

            private long Weight()
            {
                long n = 0;
                bool waiting = false;
                foreach (Sheet sheet in Data.Sheets)
                {
                    if (sheet.IsLoaded) n += sheet.LoadedBytes;
                    else if (_packed != null && _packed.TryGetValue(sheet, out PackedPlace? place)) n += place.InMemory?.Length ?? 0;
                    else waiting = true;
                }
                if (waiting) n += Data.PackageBytes;
                return n + Data.AttachedBytes();
            }

            /// <summary>Packs the sheets while no object is over them, a sheet still waiting for
            /// its file read first; answers what the entry weighs then (-1: not dropped). A sheet
            /// that cannot be packed (or read) stays as it is.</summary>
            public long Pack()
            {
                lock (_object)
                {
                    if (!Dropped()) return -1;
                    foreach (Sheet sheet in Data.Sheets)
                    {
                        if ((!sheet.IsLoaded && _packed != null && _packed.ContainsKey(sheet)) || _unpackable?.Contains(sheet) == true) continue;
                        try
                        {
                            if (!sheet.IsLoaded) _ = sheet.Cells;
                            if (PackedSheet.Pack(sheet) is { } place)
                            {
                                (_packed ??= new Dictionary<Sheet, PackedPlace>(ReferenceEqualityComparer.Instance))[sheet] = place;
                                Interlocked.Increment(ref DroppedStore.SheetsPacked);
                            }
                        }
                        catch (Exception)
                        {
                            // Kept as it is: it costs memory, but nothing is lost.
                            (_unpackable ??= new HashSet<Sheet>(ReferenceEqualityComparer.Instance)).Add(sheet);
                        }
                    }
                    return Weight();
                }
            }

            /// <summary>Writes the packed sheets held in memory into one region of the store's
            /// spill file, while no object is over them; answers what the entry weighs then (-1:
            /// not dropped). A write that fails keeps them in memory, for good; once the process
            /// is ending, nothing is written.</summary>
            public long Write()
            {
                lock (_object)
                {
                    if (!Dropped()) return -1;
                    if (_unwritable || _packed is null) return Weight();
                    ReadBack();   // all of them in one region, the ones read back since included
                    var places = new List<PackedPlace>();
                    var parts = new List<byte[]>();
                    foreach (KeyValuePair<Sheet, PackedPlace> kv in _packed)
                        if (!kv.Key.IsLoaded && kv.Value.InMemory is { } bytes)
                        {
                            places.Add(kv.Value);
                            parts.Add(bytes);
                        }
                    if (places.Count == 0) return Weight();
                    SpillRegion? region = null;
                    try
                    {
                        while (region is null)
                        {
                            if (StoreFiles.Current() is not { } spill) return Weight();
                            region = spill.Write(parts);
                        }
                    }
                    catch (Exception e)
                    {
                        // Whatever the file system or the folder's name does: no exception
                        // leaves the store's pool thread.
                        _unwritable = true;
                        StoreFiles.WarnOnce(e);
                        return Weight();
                    }
                    long offset = 0;
                    foreach (PackedPlace place in places)
                    {
                        place.MovedTo(region, offset);
                        offset += place.Length;
                    }
                    _region = region;
                    Interlocked.Increment(ref DroppedStore.FilesWritten);
                    return Weight();
                }
            }

            /// <summary>Under the entry's lock: the sheets in the spill file back in memory, and
            /// their region given up. Those that cannot be read as written are lost: the entry
            /// says why from now on, and so does such a sheet at its use.</summary>
            private void ReadBack()
            {
                if (_region is null) return;
                foreach (PackedPlace place in _packed!.Values)
                    if (place.MoveBackFrom(_region) is { } lost) _lost ??= lost;
                _region.Free();
                _region = null;
            }

            /// <summary>The sheets in the spill file back in memory (for tests).</summary>
            internal void ReadBackNow()
            {
                lock (_object) ReadBack();
            }

            /// <summary>The region of the spill file holding packed sheets, if any (for tests).</summary>
            internal SpillRegion? Region
            {
                get { lock (_object) return _region; }
            }
        }

        /// <summary>Held by a workbook object alone, so it is finalized once the object is
        /// collected; it only hands the object's entry, while open, to <see cref="DroppedStore"/>,
        /// which weighs it on a pool thread.</summary>
        private sealed class DropWatch
        {
            public OpenEntry? Entry;

            ~DropWatch()
            {
                if (Entry is { IsClosed: false } entry) DroppedStore.Add(entry);
            }
        }

        /// <summary>
        /// The workbooks of the store whose objects are gone, least recently used first, and the
        /// budget they share (<see cref="Budget"/>). Within it nothing is packed or written; past
        /// it, the least recently used are packed, and once all are packed, written to the spill file,
        /// until the budget holds again. The workbook last reached by uid is left as it is, even
        /// past the budget, so that work on it by uid never packs and unpacks it at each call.
        /// </summary>
        private static class DroppedStore
        {
            /// <summary>The budget when nothing sets one: 256 MiB.</summary>
            internal const long DefaultBudget = 256L << 20;
            internal const string BudgetVariable = "SHEETVELLUM_STORE_BUDGET_MB";

            private static readonly ConcurrentQueue<OpenEntry> Handed = new ConcurrentQueue<OpenEntry>();
            private static readonly object WorkGate = new object();   // one pass over the store at a time
            private static readonly object Gate = new object();       // the lists and the counts
            // The dropped entries by what is left to do, each least recently used first: sheets
            // to pack; packed sheets to write; nothing (written, or a write failed).
            private static readonly LinkedList<OpenEntry> Loaded = new LinkedList<OpenEntry>();
            private static readonly LinkedList<OpenEntry> Packed = new LinkedList<OpenEntry>();
            private static readonly LinkedList<OpenEntry> Settled = new LinkedList<OpenEntry>();
            private static long _total;
            private static OpenEntry? _lastReached;
            private static int _scheduled;

            internal static long SheetsPacked, FilesWritten;

            internal static long Budget { get; set; } = BudgetFromEnvironment();

            internal static long Total
            {
                get { lock (Gate) return _total; }
            }

            /// <summary>The budget the variable gives in MiB (a whole number, 0 or more), read
            /// once; the default when it is unset, and when it is not such a number (said once on
            /// standard error).</summary>
            private static long BudgetFromEnvironment()
            {
                string? text = Environment.GetEnvironmentVariable(BudgetVariable);
                if (string.IsNullOrWhiteSpace(text)) return DefaultBudget;
                if (long.TryParse(text.Trim(), NumberStyles.None, CultureInfo.InvariantCulture, out long mib) && mib <= long.MaxValue >> 20)
                    return mib << 20;
                Console.Error.WriteLine($"warning: {BudgetVariable}='{text}' is not a whole number of MiB; the store of open workbooks keeps its budget of {DefaultBudget >> 20} MiB.");
                return DefaultBudget;
            }

            /// <summary>An entry whose object was collected: weighed and fitted into the budget on a pool thread.</summary>
            public static void Add(OpenEntry entry)
            {
                Handed.Enqueue(entry);
                if (Interlocked.Exchange(ref _scheduled, 1) == 0)
                    ThreadPool.UnsafeQueueUserWorkItem(_ =>
                    {
                        Volatile.Write(ref _scheduled, 0);
                        try
                        {
                            Settle();
                        }
                        catch (Exception e)
                        {
                            // Nothing on a pool thread may end the process: what was not
                            // packed or written stays in memory.
                            StoreFiles.WarnOnce(e);
                        }
                    }, null);
            }

            /// <summary>An entry in use again: out of the dropped ones, and the last reached.</summary>
            public static void Reached(OpenEntry entry)
            {
                lock (Gate)
                {
                    _lastReached = entry;
                    Remove(entry);
                }
            }

            /// <summary>An entry closed: out of the dropped ones.</summary>
            public static void Forget(OpenEntry entry)
            {
                lock (Gate)
                {
                    if (_lastReached == entry) _lastReached = null;
                    Remove(entry);
                }
            }

            private static void Remove(OpenEntry entry)
            {
                if (entry.Node is null) return;
                entry.Node.List!.Remove(entry.Node);
                entry.Node = null;
                _total -= entry.Charge;
                entry.Charge = 0;
            }

            /// <summary>Puts the entry, weighing so much, at the end of the list of what is left to do for it.</summary>
            private static void Place(OpenEntry entry, long weight, LinkedList<OpenEntry> list)
            {
                if (entry.Node != null) entry.Node.List!.Remove(entry.Node);
                entry.Node = list.AddLast(entry);
                _total += weight - entry.Charge;
                entry.Charge = weight;
            }

            /// <summary>Weighs every entry handed in so far, most recently dropped last, and
            /// brings the store within its budget; when it returns, those handed in before the
            /// call are counted and the budget holds, as far as packing and writing can make it.</summary>
            public static void Settle()
            {
                StoreFiles.SweepDue();   // before any lock of the store's is taken
                lock (WorkGate)
                {
                    while (Handed.TryDequeue(out OpenEntry? entry))
                    {
                        long weight = entry.Weigh();
                        lock (Gate)
                        {
                            Remove(entry);
                            if (weight >= 0) Place(entry, weight, Loaded);
                        }
                    }
                    if (Shrink(Loaded, Packed, e => e.Pack())) Shrink(Packed, Settled, e => e.Write());
                }
            }

            /// <summary>Takes the entries of the list, least recently used first, while the total
            /// is past the budget, packing (or writing) each and putting it in the next list;
            /// whether the total is still past the budget.</summary>
            private static bool Shrink(LinkedList<OpenEntry> list, LinkedList<OpenEntry> next, Func<OpenEntry, long> shrink)
            {
                LinkedListNode<OpenEntry>? node;
                lock (Gate) node = list.First;
                while (true)
                {
                    OpenEntry entry;
                    lock (Gate)
                    {
                        if (_total <= Budget) return false;
                        // The last reached keeps its place; from an entry that left the list
                        // meanwhile, the walk starts again at the list's first.
                        if (node != null && node.List != list) node = list.First;
                        while (node != null && node.Value == _lastReached) node = node.Next;
                        if (node is null) return true;
                        entry = node.Value;
                        node = node.Next;
                    }
                    long weight = shrink(entry);
                    lock (Gate)
                    {
                        if (entry.Node is null || entry.Node.List != list) continue;
                        if (weight < 0) Remove(entry);
                        else Place(entry, weight, next);
                    }
                }
            }
        }

        /// <summary>Fits now every workbook whose object was collected (the finalizers having
        /// run) into the store's budget, as the pool thread does anyway.</summary>
        internal static void PackDropped() => DroppedStore.Settle();

        /// <summary>For tests: the budget of the dropped workbooks, in bytes.</summary>
        internal static long StoreBudget
        {
            get => DroppedStore.Budget;
            set => DroppedStore.Budget = value;
        }

        /// <summary>For tests: what the dropped workbooks count against the budget, the sheets
        /// packed and the files written so far.</summary>
        internal static (long Total, long SheetsPacked, long FilesWritten) StoreCounts =>
            (DroppedStore.Total, Interlocked.Read(ref DroppedStore.SheetsPacked), Interlocked.Read(ref DroppedStore.FilesWritten));

        /// <summary>For tests: whether packed sheets of the uid's workbook are in the spill file.</summary>
        internal static bool StoreWritten(string uid) => StoreRegionOf(uid) != null;

        /// <summary>For tests: the spill file holding packed sheets of the uid's workbook, and
        /// where in it they start.</summary>
        internal static (SpillFile File, long Offset)? StoreRegionOf(string uid)
        {
            OpenEntry? entry;
            lock (StoreGate)
                if (!OpenWorkbooks.TryGetValue(uid, out entry)) return null;
            return entry.Region is { } region ? (region.File, region.Offset) : null;
        }

        /// <summary>For tests: every open workbook's packed sheets back in memory.</summary>
        internal static void ReadBackAll()
        {
            List<OpenEntry> entries;
            lock (StoreGate) entries = new List<OpenEntry>(OpenWorkbooks.Values);
            foreach (OpenEntry entry in entries) entry.ReadBackNow();
        }

        public static VellumWorkbook? FindOpen(string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            OpenEntry? entry;
            lock (StoreGate)
            {
                if (!OpenWorkbooks.TryGetValue(uid, out entry)) return null;
            }
            return entry.Workbook();
        }

        /// <summary>Removes a workbook from the store; true when one was open under the id.</summary>
        public static bool CloseWorkbook(string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            OpenEntry? entry;
            lock (StoreGate)
            {
                if (!OpenWorkbooks.Remove(uid, out entry)) return false;
                entry.Close();
            }
            entry.Retire();
            return true;
        }

        public static IReadOnlyList<string> OpenUids
        {
            get { lock (StoreGate) return new List<string>(OpenWorkbooks.Keys); }
        }

        /// <summary>Opens this workbook under its uid, in place of the one it had before (when that
        /// still names this workbook). The store holds the contents of every workbook it opens,
        /// whoever made its uid, until it is closed or replaced: whether a uid names a workbook
        /// never depends on when the garbage collector runs.</summary>
        private void Register(string? previousUid)
        {
            OpenEntry? left = null, replaced = null;
            lock (StoreGate)
            {
                if (previousUid != null && previousUid != _source.Uid && _entry != null &&
                    OpenWorkbooks.TryGetValue(previousUid, out OpenEntry? old) && old == _entry)
                {
                    OpenWorkbooks.Remove(previousUid);
                    old.Close();
                    left = old;
                }
                _entry = null;
                if (_source.Uid != null)
                {
                    if (OpenWorkbooks.TryGetValue(_source.Uid, out replaced)) replaced.Close();
                    _entry = new OpenEntry(this);
                    OpenWorkbooks[_source.Uid] = _entry;
                }
                if (_entry != null && Interlocked.Exchange(ref _sweepStarted, 1) == 0) StoreFiles.SweepSoon();
                // The object's one watch follows it to its new entry, or hands on nothing.
                if (_entry != null) _dropWatch ??= new DropWatch();
                if (_dropWatch != null) _dropWatch.Entry = _entry;
            }
            left?.Retire();
            replaced?.Retire();
        }

        /// <summary>How every method taking a uid finds its workbook: <paramref name="own"/> (the
        /// workbook called, or a service's home) for its own uid, which another workbook may have
        /// been given too; else the open workbook with the uid; else null.</summary>
        internal static VellumWorkbook? Lookup(VellumWorkbook? own, string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            return own != null && uid == own._source.Uid ? own : FindOpen(uid);
        }

        /// <summary><see cref="Lookup"/>'s workbook, else the one the cache holds under the uid,
        /// opened under it; null when there is neither.</summary>
        internal static VellumWorkbook? LookupOrCached(VellumWorkbook? own, string uid)
        {
            VellumWorkbook? wb = Lookup(own, uid);
            if (wb != null) return wb;
            byte[] bytes;
            using (Stream? cached = CacheImp?.LoadStream(uid))
            {
                if (cached is null) return null;
                bytes = StreamBytes.ReadToEnd(cached);
            }
            (WorkbookData data, WorkbookSource source) = Read(bytes, WeftLoadFormat.Auto, uid, null, null, "Sheet1");
            return OpenUnlessOpen(data, source);
        }

        /// <summary>A new object over what was read, opened under its uid; but when another
        /// caller opened the uid while this one read it (and perhaps edited it since), the
        /// workbook open under it, so that opening a uid not open never replaces one that is.</summary>
        private static VellumWorkbook OpenUnlessOpen(WorkbookData data, WorkbookSource source)
        {
            var wb = new VellumWorkbook();
            OpenEntry? open;
            lock (StoreGate)
            {
                if (!OpenWorkbooks.TryGetValue(source.Uid!, out open)) wb.Adopt(data, source);
            }
            return open?.Workbook() ?? wb;
        }
    }
}
