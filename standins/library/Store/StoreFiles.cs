// Where the store of open workbooks writes what it packed: one spill file per process and
// root, removed from its folder as soon as it is made and held open, so that what was written
// stays readable whatever another program does to the folder's entries.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Runtime.Loader;
using System.Text.RegularExpressions;
using System.Threading;
using Microsoft.Win32.SafeHandles;

namespace Orlask.SheetVellum
{
    public partial class VellumWorkbook
    {
        /// <summary>
        /// The files of dropped workbooks, under <see cref="Config.FileCacheDirectory"/> when one
        /// is set, else under the system's temporary folder (the root). A process makes there a
        /// private folder of its own, named by its id and chance, holding its lock file (held
        /// open and locked for the life of the process) and, for a moment, its spill file: that
        /// is removed from the folder at once and kept open, and what the store writes goes into
        /// its blocks (<see cref="SpillFile"/>). The names go when the process ends; the spill
        /// file's blocks go with its last handle, so also when it is killed. Before its first
        /// write under a root, a process removes the folders there that processes now gone left
        /// (<see cref="RemoveStale"/>), never while it holds a workbook's lock or a gate of the
        /// store.
        /// </summary>
        internal static class StoreFiles
        {
            internal const string Prefix = "sheetvellum-store-";
            internal const string LockName = "owner.lock";

            /// <summary>The folder's name, <c>sheetvellum-store-&lt;pid&gt;-&lt;16 hex digits&gt;</c>:
            /// a sweep removes only folders of exactly this form.</summary>
            private static readonly Regex FolderName = new Regex(@"^sheetvellum-store-([1-9][0-9]{0,9})-[0-9a-f]{16}\z", RegexOptions.CultureInvariant);

            /// <summary>The names of the spill files, each there only while it is made.</summary>
            private static readonly Regex SpillName = new Regex(@"^[1-9][0-9]{0,18}\.packed\z", RegexOptions.CultureInvariant);

            private static readonly object Gate = new object();        // the spill files by root
            private static readonly object SweepGate = new object();   // one sweep at a time, the roots swept
            private static readonly Dictionary<string, SpillFile> Spills = new Dictionary<string, SpillFile>(StringComparer.Ordinal);
            private static readonly HashSet<string> Swept = new HashSet<string>(StringComparer.Ordinal);
            private const int SweptRoots = 1024;   // past it, the set starts again empty
            private static long _fileNumber;
            private static int _warned;
            private static bool _ending, _exitHooked;

            /// <summary>Where write failures are told (null: standard error).</summary>
            internal static TextWriter? WarningsTo;

            /// <summary>The root the store's folder goes under now.</summary>
            internal static string Root => Config.FileCacheDirectory is { Length: > 0 } cache ? cache : Path.GetTempPath();

            /// <summary>The spill file under the current root, made (with its folder) the first
            /// time; null once the process is ending, when nothing new is made.</summary>
            public static SpillFile? Current()
            {
                lock (Gate)
                {
                    if (_ending) return null;
                    string root = Root;
                    if (Spills.TryGetValue(root, out SpillFile? spill)) return spill;
                    spill = SpillFile.Make(root, Prefix + Environment.ProcessId.ToString(CultureInfo.InvariantCulture) + "-" +
                                                 Convert.ToHexStringLower(System.Security.Cryptography.RandomNumberGenerator.GetBytes(8)),
                                           Interlocked.Increment(ref _fileNumber).ToString(CultureInfo.InvariantCulture) + ".packed");
                    Spills[root] = spill;
                    if (!_exitHooked)
                    {
                        _exitHooked = true;
                        AppDomain.CurrentDomain.ProcessExit += (_, _) => RemoveOwn();
                        AssemblyLoadContext.GetLoadContext(typeof(StoreFiles).Assembly)!.Unloading += _ => RemoveOwn();
                    }
                    return spill;
                }
            }

            /// <summary>A spill file that holds nothing any more: closed, with its folder, unless
            /// it is the current root's (which the next write uses).</summary>
            internal static void Idle(SpillFile spill)
            {
                lock (Gate)
                {
                    if (spill.Root == Root || !Spills.TryGetValue(spill.Root, out SpillFile? known) || known != spill) return;
                    if (!spill.CloseIfEmpty()) return;
                    Spills.Remove(spill.Root);
                    spill.RemoveNames();
                }
            }

            /// <summary>At the process's end (or the library's unloading): the names the store
            /// made go, and nothing new is made after. The spill files stay open, so that a
            /// thread still at work reads what it wrote.</summary>
            internal static void RemoveOwn()
            {
                lock (Gate)
                {
                    _ending = true;
                    foreach (SpillFile spill in Spills.Values) spill.RemoveNames();
                }
            }

            /// <summary>For tests: after <see cref="RemoveOwn"/>, the store makes files again.</summary>
            internal static void Reopen()
            {
                lock (Gate)
                {
                    _ending = false;
                    Spills.Clear();
                }
            }

            /// <summary>Removes the folders under the current root that processes now gone left,
            /// the first time a root is met (and again after 1,024 others); never fails. Called
            /// holding no lock of the store's.</summary>
            public static void SweepDue()
            {
                try
                {
                    string root = Root;
                    lock (SweepGate)
                    {
                        if (Swept.Contains(root)) return;
                        if (Swept.Count >= SweptRoots) Swept.Clear();
                        Swept.Add(root);
                        RemoveStale(root);
                    }
                }
                catch (Exception)
                {
                    // Nothing is lost: what is left stays for a later sweep.
                }
            }

            /// <summary>Once the store holds a workbook: the current root swept on a pool thread.</summary>
            public static void SweepSoon() => ThreadPool.UnsafeQueueUserWorkItem(_ => SweepDue(), null);

            /// <summary>
            /// Removes the store folders under the root whose owner is gone. Only a name of
            /// exactly the store's form whose process id is not running, a real folder (not a
            /// link) of this user's that no other may write, holding nothing but the store's own
            /// names; its lock file, when there, a regular file of this user's (examined without
            /// following a link, opened without waiting) whose lock can be taken (a process of
            /// another pid namespace holds it while it lives); without one, untouched for a day
            /// (its owner died making it). Inside, only the store's own names are removed; the
            /// folder goes when nothing else is left. Anything else stays as it is.
            /// </summary>
            internal static void RemoveStale(string root)
            {
                var names = new List<string>();
                try
                {
                    foreach (string path in Directory.EnumerateFileSystemEntries(root, Prefix + "*", Search))
                        names.Add(Path.GetFileName(path));
                }
                catch (Exception e) when (e is IOException or UnauthorizedAccessException or ArgumentException)
                {
                    return;
                }
                if (names.Count == 0) return;
                using SafeFileHandle? top = OwnFiles.OpenAnyFolder(root);
                if (top is null) return;
                foreach (string name in names)
                {
                    Match m = FolderName.Match(name);
                    if (!m.Success || !int.TryParse(m.Groups[1].ValueSpan, NumberStyles.None, CultureInfo.InvariantCulture, out int pid) ||
                        OwnFiles.Running(pid))
                        continue;
                    try
                    {
                        RemoveIfStale(top, name);
                    }
                    catch (Exception e) when (e is IOException or UnauthorizedAccessException)
                    {
                        // Left as it is.
                    }
                }
            }

            private static void RemoveIfStale(SafeFileHandle root, string name)
            {
                using SafeFileHandle? folder = OwnFiles.OpenFolder(root, name);
                if (folder is null || OwnFiles.Of(folder) is not { } status || (status.Mode & 0x12) != 0) return;
                // The folder as opened, whatever its name names by now.
                string here = "/proc/self/fd/" + folder.DangerousGetHandle().ToString(CultureInfo.InvariantCulture);
                var inside = new List<string>();
                foreach (string path in Directory.EnumerateFileSystemEntries(here, "*", Search))
                {
                    string entry = Path.GetFileName(path);
                    if (entry != LockName && !SpillName.IsMatch(entry)) return;   // not the store's alone
                    inside.Add(entry);
                }
                SafeFileHandle? owner = null;
                try
                {
                    if (inside.Contains(LockName))
                    {
                        owner = OwnFiles.OpenRegular(folder, LockName, Path.Combine(here, LockName));
                        if (owner is null || !OwnFiles.TryLock(owner)) return;
                    }
                    else if (status.Modified > DateTime.UtcNow.AddDays(-1)) return;
                    foreach (string entry in inside)
                        if (entry != LockName && OwnFiles.Of(Path.Combine(here, entry)) is { OwnRegular: true })
                            OwnFiles.Remove(folder, entry);
                    if (owner != null) OwnFiles.Remove(folder, LockName);
                }
                finally
                {
                    owner?.Dispose();
                }
                OwnFiles.Remove(root, name, folder: true);   // only when empty
            }

            /// <summary>Hidden names included; what cannot be read is passed over.</summary>
            private static readonly EnumerationOptions Search = new EnumerationOptions
            {
                MatchType = MatchType.Simple,
                AttributesToSkip = 0,
                IgnoreInaccessible = true,
            };

            /// <summary>Says once per process that a dropped workbook could not be written, and why.</summary>
            public static void WarnOnce(Exception e)
            {
                if (Interlocked.Exchange(ref _warned, 1) != 0) return;
                (WarningsTo ?? Console.Error).WriteLine(
                    $"warning: a dropped workbook cannot be written under '{Root.Replace("\0", "\\0")}' ({e.Message}); it stays in memory, as do others that cannot be written.");
            }

            /// <summary>For tests: the next failure is said again.</summary>
            internal static void ResetWarning() => Volatile.Write(ref _warned, 0);

            /// <summary>For tests: the folder made under the root, if any.</summary>
            internal static string? FolderUnder(string root)
            {
                lock (Gate) return Spills.TryGetValue(root, out SpillFile? spill) ? spill.Folder : null;
            }

            /// <summary>For tests: the spill file under the root, if any.</summary>
            internal static SpillFile? SpillUnder(string root)
            {
                lock (Gate) return Spills.TryGetValue(root, out SpillFile? spill) ? spill : null;
            }
        }
    }

    /// <summary>
    /// A file of the store's, removed from its folder as soon as it is made and held open for
    /// as long as it holds anything: written and read through its handle alone, in blocks of
    /// 4 KiB. Each write takes free blocks (a given-up block first, else one past the end), so
    /// the file is never larger than the most the store held written at once; blocks given up
    /// are given back to the file system where it can (a hole punched), and the file is cut to
    /// nothing whenever it holds nothing.
    /// </summary>
    internal sealed class SpillFile
    {
        internal const int BlockSize = 4096;

        private readonly SafeFileHandle _owner, _data;
        private readonly object _gate = new object();   // the blocks
        private readonly Stack<int> _free = new Stack<int>();
        private int _blocks;     // blocks in the file
        private long _used;      // blocks in use
        private bool _closed;

        private SpillFile(string root, string folder, SafeFileHandle owner, SafeFileHandle data)
        {
            (Root, Folder, _owner, _data) = (root, folder, owner, data);
        }

        public string Root { get; }
        public string Folder { get; }

        /// <summary>For tests: the file's handle.</summary>
        internal SafeFileHandle Handle => _data;

        /// <summary>The process's folder under the root (made private, with the root if need
        /// be), its lock file, and the spill file, made there and removed at once.</summary>
        public static SpillFile Make(string root, string name, string spillName)
        {
            if (!OperatingSystem.IsLinux() || !OwnFiles.Supported) throw new PlatformNotSupportedException("The store writes its files on Linux only.");
            const UnixFileMode Private = UnixFileMode.UserRead | UnixFileMode.UserWrite | UnixFileMode.UserExecute;
            string folder = Path.Combine(root, name);
            Directory.CreateDirectory(folder, Private);
            using SafeFileHandle? dir = OwnFiles.OpenFolder(null, folder);
            // Made by another in between? Then neither private nor ours: not used.
            if (dir is null || OwnFiles.Of(dir) is not { Mode: (int)Private })
                throw new IOException($"The folder '{folder}' for dropped workbooks is not private as made.");
            SafeFileHandle? owner = null, data = null;
            try
            {
                owner = OwnFiles.Create(dir, VellumWorkbook.StoreFiles.LockName);
                _ = OwnFiles.TryLock(owner);   // where locks are kept; the process id says the rest
                data = OwnFiles.Create(dir, spillName);
                if (!OwnFiles.Remove(dir, spillName))
                    throw new IOException($"The file '{Path.Combine(folder, spillName)}' for dropped workbooks cannot be removed from its folder.");
                return new SpillFile(root, folder, owner, data);
            }
            catch
            {
                data?.Dispose();
                if (owner != null)
                {
                    owner.Dispose();
                    _ = OwnFiles.Remove(dir, VellumWorkbook.StoreFiles.LockName);
                }
                _ = OwnFiles.Remove(null, folder, folder: true);
                throw;
            }
        }

        /// <summary>The parts written one after another into free blocks; null when the file was
        /// closed meanwhile (nothing written).</summary>
        public SpillRegion? Write(IReadOnlyList<byte[]> parts)
        {
            long length = 0;
            foreach (byte[] p in parts) length += p.Length;
            int[]? blocks = Take((int)Math.Min(int.MaxValue, (length + BlockSize - 1) / BlockSize));
            if (blocks is null) return null;
            var region = new SpillRegion(this, blocks, length);
            try
            {
                var memory = new List<Memory<byte>>(parts.Count);
                foreach (byte[] p in parts) memory.Add(p);
                Transfer(blocks, 0, memory, write: true);
            }
            catch
            {
                region.Free();
                throw;
            }
            return region;
        }

        private int[]? Take(int n)
        {
            lock (_gate)
            {
                if (_closed) return null;
                if (_blocks > int.MaxValue - n) throw new IOException("The store's spill file is full.");
                var blocks = new int[n];
                for (int i = 0; i < n; i++) blocks[i] = _free.Count > 0 ? _free.Pop() : _blocks++;
                _used += n;
                return blocks;
            }
        }

        /// <summary>The blocks given up: their disk space given back where the file system can,
        /// and the file cut to nothing when it holds nothing.</summary>
        internal void Give(int[] blocks)
        {
            bool empty;
            lock (_gate)
            {
                if (_closed) return;
                ForRuns(blocks, 0, blocks.Length, (first, count) =>
                    OwnFiles.Release(_data, (long)first * BlockSize, (long)count * BlockSize));
                // Pushed last first, so that the next write takes them in order.
                for (int i = blocks.Length - 1; i >= 0; i--) _free.Push(blocks[i]);
                _used -= blocks.Length;
                empty = _used == 0;
                if (empty)
                {
                    _free.Clear();
                    _blocks = 0;
                    try { RandomAccess.SetLength(_data, 0); }
                    catch (IOException) { /* the holes are punched where they can be */ }
                }
            }
            if (empty) VellumWorkbook.StoreFiles.Idle(this);
        }

        /// <summary>Calls the action for each run of consecutive blocks among blocks[from..to).</summary>
        private static void ForRuns(int[] blocks, int from, int to, Action<int, int> run)
        {
            for (int i = from; i < to;)
            {
                int j = i + 1;
                while (j < to && blocks[j] == blocks[j - 1] + 1) j++;
                run(blocks[i], j - i);
                i = j;
            }
        }

        /// <summary>Writes, or reads, the parts one after another at the region's offset
        /// <paramref name="start"/>, each run of consecutive blocks in one call. A read that
        /// comes short raises.</summary>
        internal void Transfer(int[] blocks, long start, IReadOnlyList<Memory<byte>> parts, bool write)
        {
            int part = 0, inPart = 0;
            long position = start;
            while (part < parts.Count && parts[part].Length == 0) part++;
            while (part < parts.Count)
            {
                int b = (int)(position / BlockSize), inBlock = (int)(position % BlockSize);
                int end = b + 1;
                while (end < blocks.Length && blocks[end] == blocks[end - 1] + 1) end++;
                long room = (long)(end - b) * BlockSize - inBlock, moved = 0;
                var pieces = new List<Memory<byte>>();
                while (room > 0 && part < parts.Count)
                {
                    int take = (int)Math.Min(room, parts[part].Length - inPart);
                    pieces.Add(parts[part].Slice(inPart, take));
                    (inPart, room, moved) = (inPart + take, room - take, moved + take);
                    if (inPart == parts[part].Length)
                    {
                        (part, inPart) = (part + 1, 0);
                        while (part < parts.Count && parts[part].Length == 0) part++;
                    }
                }
                long at = (long)blocks[b] * BlockSize + inBlock;
                if (write) RandomAccess.Write(_data, pieces.ConvertAll(p => (ReadOnlyMemory<byte>)p), at);
                else if (RandomAccess.Read(_data, pieces, at) != moved)
                    throw new IOException("the store's spill file ends before the bytes written there.");
                position += moved;
            }
        }

        /// <summary>Closed, its handles let go, when it holds nothing; whether it was.</summary>
        internal bool CloseIfEmpty()
        {
            lock (_gate)
            {
                if (_used != 0) return false;
                _closed = true;
                _data.Dispose();
                return true;
            }
        }

        /// <summary>Its lock file and folder removed (best effort), the lock let go.</summary>
        internal void RemoveNames()
        {
            _ = OwnFiles.Remove(null, Path.Combine(Folder, VellumWorkbook.StoreFiles.LockName));
            _ = OwnFiles.Remove(null, Folder, folder: true);
            _owner.Dispose();
        }
    }

    /// <summary>The blocks of a spill file that one write filled: the packed sheets of one
    /// workbook, one after another.</summary>
    internal sealed class SpillRegion
    {
        private readonly SpillFile _file;
        private int[]? _blocks;

        public SpillRegion(SpillFile file, int[] blocks, long length)
        {
            (_file, _blocks, Length) = (file, blocks, length);
        }

        public long Length { get; }

        /// <summary>For tests: the file, and where in it the region starts.</summary>
        internal SpillFile File => _file;
        internal long Offset => (long)(Volatile.Read(ref _blocks)?[0] ?? 0) * SpillFile.BlockSize;

        /// <summary>Reads the bytes at the offset into the buffer; any failure is an IOException.</summary>
        public void Read(long offset, Memory<byte> into)
        {
            int[] blocks = Volatile.Read(ref _blocks) ?? throw new IOException("the store gave up its spill file's blocks.");
            try
            {
                _file.Transfer(blocks, offset, new[] { into }, write: false);
            }
            catch (Exception e) when (e is not IOException)
            {
                throw new IOException(e.Message, e);
            }
        }

        /// <summary>Its blocks given back to the file, once.</summary>
        public void Free()
        {
            int[]? blocks = Interlocked.Exchange(ref _blocks, null);
            if (blocks != null) _file.Give(blocks);
        }
    }
}
