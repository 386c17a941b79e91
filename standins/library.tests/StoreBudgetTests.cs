using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Text;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    /// <summary>The store's budget and where its files go, set for one test and put back after it.</summary>
    internal sealed class StoreScope : IDisposable
    {
        private const string Bystander = "store-scope-bystander";
        private readonly long _budget = VellumWorkbook.StoreBudget;
        private readonly string? _cache = Config.FileCacheDirectory;

        public StoreScope(long budget, string? root = null)
        {
            VellumWorkbook.StoreBudget = budget;
            if (root != null) Config.FileCacheDirectory = root;
        }

        public void Dispose()
        {
            VellumWorkbook.StoreBudget = _budget;
            Config.FileCacheDirectory = _cache;
            // The test's folder goes: what other tests' workbooks left there comes back first.
            VellumWorkbook.ReadBackAll();
        }

        /// <summary>Reaches a workbook of its own by uid, so that the one a test reached last is
        /// no longer the store's last reached (which it leaves as it is, whatever the budget).</summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void ReachAnother()
        {
            if (VellumWorkbook.FindOpen(Bystander) is null)
                new VellumWorkbook().ImportExcelFile(Bystander, new MemoryStream(Encoding.UTF8.GetBytes("x\n")), WeftLoadFormat.Csv);
            _ = VellumWorkbook.FindOpen(Bystander)!.Uid;
        }

        /// <summary>Collects the workbook objects nobody holds and fits them into the budget.</summary>
        public static void CollectAndSettle()
        {
            ReachAnother();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            VellumWorkbook.PackDropped();
            GC.Collect();
        }
    }

    /// <summary>
    /// The budget of the workbooks the store holds for uids whose objects are gone: within it
    /// nothing is packed or written; past it they are packed, then written to files of the
    /// process's own, read back at their next use with every edit, whatever another program
    /// does to the folder; what is written goes with its uid, a failed write keeps the workbook
    /// in memory, nothing is made once the process is ending, and a folder of the store's whose
    /// owner is gone is removed by the next process, and nothing else.
    /// </summary>
    public class StoreBudgetTests
    {
        private static byte[] CsvOf(int rows)
        {
            var csv = new StringBuilder("n,text\n");
            for (int i = 0; i < rows; i++) csv.Append(i).Append(",row ").Append(i).Append('\n');
            return Encoding.UTF8.GetBytes(csv.ToString());
        }

        /// <summary>Imports under the uid into an object nobody keeps, and edits it by uid through another.</summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void ImportEditAndDrop(string uid, int rows)
        {
            new VellumWorkbook().ImportExcelFile(uid, new MemoryStream(CsvOf(rows)), WeftLoadFormat.Csv);
            EditByUid(uid, "C2", "first");
        }

        // Each reaches the uid's workbook in a frame of its own, so that the object it makes
        // is dropped when it returns.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static bool IsLoaded(string uid) => VellumWorkbook.FindOpen(uid)!.Sheets[0].IsLoaded;

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static object? CellByUid(string uid, int row, int col) => VellumWorkbook.FindOpen(uid)!.Sheets[0][row, col];

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void MoveByUid(string uid, string to) => VellumWorkbook.FindOpen(uid)!.SaveToCacheWithFileName(to, null, null);

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static string SheetStreamByUid(string uid)
        {
            var sink = new MemoryStream();
            new VellumService().LazyLoadingStreamJson(sink, "Sheet1", uid);
            return Encoding.UTF8.GetString(sink.ToArray());
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static string? JsonByUid(string uid) => new VellumWorkbook().GetJsonStrByUid(uid, null);

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void EditByUid(string uid, string cell, string value) =>
            new VellumWorkbook().UpdateCell($"{{\"cell\":\"{cell}\",\"value\":\"{value}\"}}", uid);

        [Fact]
        public void WithinTheBudgetNothingIsPackedOrWritten()
        {
            using var scope = new StoreScope(256L << 20);
            string run = Guid.NewGuid().ToString("N").Substring(0, 8);
            var uids = Enumerable.Range(0, 20).Select(i => $"within-{run}-{i}").ToList();
            StoreScope.CollectAndSettle();
            var before = VellumWorkbook.StoreCounts;
            foreach (string uid in uids) ImportEditAndDrop(uid, 200);
            StoreScope.CollectAndSettle();
            var after = VellumWorkbook.StoreCounts;
            Assert.Equal((before.SheetsPacked, before.FilesWritten), (after.SheetsPacked, after.FilesWritten));
            Assert.InRange(after.Total - before.Total, 20 * 200 * 50, 20 * 200 * 400);   // counted, each about its cells
            Assert.All(uids, uid => Assert.True(IsLoaded(uid)));
            foreach (string uid in uids) Assert.True(VellumWorkbook.CloseWorkbook(uid));
        }

        /// <summary>The store's files under the root: their names.</summary>
        private static List<string> FilesUnder(string root) =>
            Directory.EnumerateFiles(root, "*", SearchOption.AllDirectories).Select(f => Path.GetRelativePath(root, f)).ToList();

        /// <summary>A process id no process has (past the largest Linux gives).</summary>
        private const int DeadPid = 2147483646;

        private const UnixFileMode Private = UnixFileMode.UserRead | UnixFileMode.UserWrite | UnixFileMode.UserExecute;

        [Fact]
        public void PastTheBudgetDroppedWorkbooksGoToPrivateFilesAndComeBackWithEveryEdit()
        {
            using var folder = new TempFolder();
            // A folder of a process that died, its lock left behind: removed before the first write.
            string stale = Directory.CreateDirectory(folder.PathOf($"sheetvellum-store-{DeadPid}-0123456789abcdef")).FullName;
            File.WriteAllText(Path.Combine(stale, "owner.lock"), "");
            File.WriteAllText(Path.Combine(stale, "3.packed"), "old");
            using var scope = new StoreScope(0, folder.Dir);
            // Uids may hold anything; the files are named by the store alone.
            string run = Guid.NewGuid().ToString("N").Substring(0, 8);
            string[] uids = { $"../../{run}/a", $"{run} b", $"{run}\\c\0" };
            foreach (string uid in uids) ImportEditAndDrop(uid, 300);
            StoreScope.CollectAndSettle();
            Assert.False(Directory.Exists(stale));
            string? own = VellumWorkbook.StoreFiles.FolderUnder(folder.Dir);
            Assert.NotNull(own);
            Assert.Equal(Private, File.GetUnixFileMode(own!));
            Assert.All(uids, uid => Assert.True(VellumWorkbook.StoreWritten(uid), uid));
            // The spill file was removed from the folder as soon as it was made: only the lock is named.
            Assert.Equal(new[] { Path.Combine(Path.GetFileName(own!), "owner.lock") }, FilesUnder(folder.Dir));
            Assert.Equal(UnixFileMode.UserRead | UnixFileMode.UserWrite, File.GetUnixFileMode(Path.Combine(own!, "owner.lock")));

            // Each method by uid reads its workbook back, with the edit.
            Assert.Contains("\"first\"", JsonByUid(uids[0]));
            EditByUid(uids[1], "C3", "second");
            Assert.Contains("row 299", new VellumWorkbook().LazyLoadingJsonStr(uids[2], "Sheet1"));
            Assert.All(uids, uid => Assert.False(VellumWorkbook.StoreWritten(uid)));

            // Dropped again, written again; read back again with both edits.
            StoreScope.CollectAndSettle();
            Assert.All(uids, uid => Assert.True(VellumWorkbook.StoreWritten(uid)));
            string json = SheetStreamByUid(uids[1]);
            Assert.Contains("\"first\"", json);
            Assert.Contains("\"second\"", json);
            Assert.Equal("row 299", CellByUid(uids[2], 300, 1));
            StoreScope.CollectAndSettle();

            // Written sheets go with their uid: closed, replaced by another import, or the uid left for another.
            Assert.True(VellumWorkbook.CloseWorkbook(uids[0]));
            new VellumWorkbook().ImportExcelFile(uids[1], new MemoryStream(CsvOf(1)), WeftLoadFormat.Csv);
            MoveByUid(uids[2], uids[2] + "-moved");
            Assert.All(uids, uid => Assert.False(VellumWorkbook.StoreWritten(uid)));
            VellumWorkbook.CloseWorkbook(uids[1]);
            VellumWorkbook.CloseWorkbook(uids[2] + "-moved");
        }

        [Fact]
        public void WhatTheStoreWroteStaysReadableWhateverIsDoneToItsFolderAndLostContentsSaySo()
        {
            using var folder = new TempFolder();
            using var scope = new StoreScope(0, folder.Dir);
            string run = Guid.NewGuid().ToString("N").Substring(0, 8);
            var uids = Enumerable.Range(0, 6).Select(i => $"kept-{run}-{i}").ToList();
            try
            {
                foreach (string uid in uids) ImportEditAndDrop(uid, 200);
                StoreScope.CollectAndSettle();
                Assert.All(uids, uid => Assert.True(VellumWorkbook.StoreWritten(uid), uid));
                string own = VellumWorkbook.StoreFiles.FolderUnder(folder.Dir)!;
                // Another program takes every right to the folder, then a cleaner removes it.
                File.SetUnixFileMode(own, UnixFileMode.None);
                try
                {
                    Assert.Contains("\"first\"", JsonByUid(uids[0]));
                }
                finally
                {
                    File.SetUnixFileMode(own, Private);
                }
                Directory.Delete(own, recursive: true);
                Assert.Contains("\"first\"", JsonByUid(uids[1]));
                // Written again after that, into the same file.
                StoreScope.CollectAndSettle();
                Assert.True(VellumWorkbook.StoreWritten(uids[0]));
                Assert.Contains("\"first\"", JsonByUid(uids[0]));

                // What a failing disk does: bytes that do not read back as written. The call by
                // uid says whose contents were lost, each time; the others still answer.
                StoreScope.CollectAndSettle();
                Assert.All(uids, uid => Assert.True(VellumWorkbook.StoreWritten(uid), uid));
                (SpillFile spill, long offset) = VellumWorkbook.StoreRegionOf(uids[2])!.Value;
                RandomAccess.Write(spill.Handle, new byte[16], offset);
                foreach (int round in new[] { 1, 2 })
                {
                    var e = Assert.Throws<IOException>(() => JsonByUid(uids[2]));
                    Assert.Equal($"The workbook '{uids[2]}' cannot be read back: its contents were lost (the bytes read back " +
                                 "from the store's spill file are not those written.)", e.Message);
                }
                Assert.Contains("\"first\"", JsonByUid(uids[3]));
                // A new import under the uid replaces what was lost.
                new VellumWorkbook().ImportExcelFile(uids[2], new MemoryStream(CsvOf(2)), WeftLoadFormat.Csv);
                Assert.Contains("row 1", JsonByUid(uids[2]));
            }
            finally
            {
                foreach (string uid in uids) VellumWorkbook.CloseWorkbook(uid);
            }
        }

        [Fact]
        public void AfterTheExitCleanupNothingNewIsMadeAndEveryEditStays()
        {
            using var folder = new TempFolder();
            var said = new StringWriter();
            VellumWorkbook.StoreFiles.WarningsTo = said;
            string run = Guid.NewGuid().ToString("N").Substring(0, 8);
            var uids = Enumerable.Range(0, 3).Select(i => $"late-{run}-{i}").ToList();
            try
            {
                using var scope = new StoreScope(0, folder.Dir);
                // The process's end has begun on another thread: a write after it makes nothing.
                VellumWorkbook.StoreFiles.RemoveOwn();
                foreach (string uid in uids) ImportEditAndDrop(uid, 200);
                StoreScope.CollectAndSettle();
                Assert.Empty(Directory.EnumerateFileSystemEntries(folder.Dir));
                Assert.All(uids, uid => Assert.Contains("\"first\"", JsonByUid(uid)));
                Assert.Equal("", said.ToString());
            }
            finally
            {
                VellumWorkbook.StoreFiles.Reopen();
                VellumWorkbook.StoreFiles.WarningsTo = null;
                foreach (string uid in uids) VellumWorkbook.CloseWorkbook(uid);
            }
        }

        [Fact]
        public void AWriteThatFailsKeepsTheWorkbookInMemoryAndSaysSoOnce()
        {
            using var folder = new TempFolder();
            // A root the store cannot make its folder in (a file stands where a folder should be),
            // which fails as a read-only folder does, for root too; and a name the system refuses
            // (a NUL in it), which must not fail the store's pool thread either.
            File.WriteAllText(folder.PathOf("taken"), "");
            foreach (string root in new[] { folder.PathOf("taken/below"), "/x/bad\0dir" })
            {
                var said = new StringWriter();
                VellumWorkbook.StoreFiles.WarningsTo = said;
                VellumWorkbook.StoreFiles.ResetWarning();
                string run = Guid.NewGuid().ToString("N").Substring(0, 8);
                var uids = Enumerable.Range(0, 3).Select(i => $"unwritable-{run}-{i}").ToList();
                try
                {
                    using var scope = new StoreScope(0, root);
                    VellumWorkbook.StoreFiles.SweepDue();
                    long written = VellumWorkbook.StoreCounts.FilesWritten;
                    foreach (string uid in uids) ImportEditAndDrop(uid, 200);
                    StoreScope.CollectAndSettle();
                    Assert.Equal(written, VellumWorkbook.StoreCounts.FilesWritten);
                    Assert.Single(said.ToString().Split('\n', StringSplitOptions.RemoveEmptyEntries));
                    Assert.Contains($"under '{root.Replace("\0", "\\0")}' (", said.ToString());
                    Assert.Contains("stays in memory", said.ToString());
                    foreach (string uid in uids)
                    {
                        Assert.False(VellumWorkbook.StoreWritten(uid));
                        Assert.Contains("\"first\"", JsonByUid(uid));
                    }
                }
                finally
                {
                    VellumWorkbook.StoreFiles.WarningsTo = null;
                    foreach (string uid in uids) VellumWorkbook.CloseWorkbook(uid);
                }
            }
        }

        [Fact]
        public void AStaleFolderIsRemovedOnlyWhenItIsTheStoresOwnAndItsOwnerIsGone()
        {
            using var folder = new TempFolder();
            string Make(string name, params string[] files)
            {
                string dir = Directory.CreateDirectory(folder.PathOf(name)).FullName;
                File.SetUnixFileMode(dir, Private);
                foreach (string f in files) File.WriteAllText(Path.Combine(dir, f), "kept");
                return dir;
            }
            string dead = Make($"sheetvellum-store-{DeadPid}-00000000000000aa", "owner.lock", "1.packed", "22.packed");
            // Whose process runs (pid 1 always does), its lock not held (file locking off): kept.
            string live = Make("sheetvellum-store-1-00000000000000bb", "owner.lock", "1.packed");
            // Not the store's name form, however old.
            string notes = Make("sheetvellum-store-notes", "notes.txt");
            Directory.SetLastWriteTimeUtc(notes, DateTime.UtcNow.AddDays(-2));
            string shortName = Make($"sheetvellum-store-{DeadPid}-0123", "owner.lock");
            // The store's name form, but something else inside besides the store's names.
            string mixed = Make($"sheetvellum-store-{DeadPid}-00000000000000cc", "owner.lock", "report.xlsx");
            // A link of the store's name form, and a lock file that is a link.
            string target = Make("target-of-a-link", "owner.lock", "1.packed");
            string link = folder.PathOf($"sheetvellum-store-{DeadPid}-00000000000000dd");
            Directory.CreateSymbolicLink(link, target);
            string linkedLock = Make($"sheetvellum-store-{DeadPid}-00000000000000ee", "1.packed");
            File.CreateSymbolicLink(Path.Combine(linkedLock, "owner.lock"), Path.Combine(target, "owner.lock"));
            // Without a lock: its owner may be making it, unless it is a day old.
            string making = Make($"sheetvellum-store-{DeadPid}-00000000000000ff", "1.packed");
            string abandoned = Make($"sheetvellum-store-{DeadPid}-0000000000000100", "1.packed");
            Directory.SetLastWriteTimeUtc(abandoned, DateTime.UtcNow.AddDays(-2));
            // Open to others' writes: not one the store made.
            string open = Make($"sheetvellum-store-{DeadPid}-0000000000000101", "owner.lock");
            File.SetUnixFileMode(open, Private | UnixFileMode.OtherWrite | UnixFileMode.OtherExecute);
            // Its lock held, as a process of another pid namespace holds it while it lives.
            string locked = Make($"sheetvellum-store-{DeadPid}-0000000000000102", "owner.lock", "1.packed");
            using (new FileStream(Path.Combine(locked, "owner.lock"), FileMode.Open, FileAccess.ReadWrite, FileShare.None))
                VellumWorkbook.StoreFiles.RemoveStale(folder.Dir);
            Assert.False(Directory.Exists(dead));
            Assert.False(Directory.Exists(abandoned));
            foreach (string d in new[] { live, notes, shortName, mixed, target, linkedLock, making, open, locked })
                Assert.True(Directory.EnumerateFiles(d).Any(), d);
            Assert.Equal(new[] { "owner.lock", "report.xlsx" }, Directory.EnumerateFiles(mixed).Select(Path.GetFileName).Order());
            Assert.Equal(new[] { "1.packed", "owner.lock" }, Directory.EnumerateFiles(target).Select(Path.GetFileName).Order());
            Assert.NotNull(new DirectoryInfo(link).LinkTarget);
            // Once its lock is let go, the next sweep removes it.
            VellumWorkbook.StoreFiles.RemoveStale(folder.Dir);
            Assert.False(Directory.Exists(locked));
            Assert.True(Directory.Exists(live));
        }

        [Fact]
        public void ALayoutPacksWithItsSheetRunsOfEqualRowsAsOneRecord()
        {
            var sheet = new Sheet("Rows");
            sheet.SetCell(0, 0, "top");
            // A layout per row, as a reader makes them: equal, each its own object.
            for (int r = 0; r < CellRef.MaxRows; r++) sheet.SetRowLayout(r, new RowLayout { Height = 21.75, CustomHeight = true });
            sheet.SetRowLayout(500_000, new RowLayout { Hidden = true });
            sheet.AddColumns(new ColumnLayout(0, 16383) { Width = 3.5, CustomWidth = true });
            sheet.Layout = new SheetLayout { DefaultRowHeight = 21.75, CustomHeight = true, OutlineLevelRow = 1 };
            WeakReference one = RowLayoutOf(sheet, 7);
            PackedPlace place = PackedSheet.Pack(sheet)!;
            GC.Collect();
            Assert.False(one.IsAlive, "the packed sheet keeps a layout per row");
            Assert.InRange(place.Length, 1, 512);   // three runs of rows, one column range, the cell
            Assert.Equal(CellRef.MaxRows, sheet.RowLayouts.Count);
            Assert.Equal(new RowLayout { Height = 21.75, CustomHeight = true }, sheet.RowLayoutOf(CellRef.MaxRows - 1));
            Assert.Equal(new RowLayout { Hidden = true }, sheet.RowLayoutOf(500_000));
            Assert.Equal((16383, 3.5, 1), (sheet.Columns.Single().Last, sheet.Columns[0].Width, sheet.Layout.OutlineLevelRow));
            Assert.Equal("top", sheet[0, 0]);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static WeakReference RowLayoutOf(Sheet sheet, int row) => new WeakReference(sheet.RowLayoutOf(row));
    }
}
