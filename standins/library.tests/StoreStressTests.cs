using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;
using System.Threading;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    /// <summary>
    /// The store of open workbooks under load: threads importing, editing, saving, closing and
    /// replacing uids while the collector runs and the store packs the workbooks nobody holds.
    /// Every acknowledged edit is kept, and a uid answers what was last written under it. The
    /// store's budget is none, so that every workbook nobody holds is packed and written out.
    /// </summary>
    public class StoreStressTests : IDisposable
    {
        /// <summary>These tests run on the build the module loads (Release): unoptimized code
        /// keeps every local alive to the end of its method, so a missing GC.KeepAlive could
        /// never fail them.</summary>
        [Fact]
        public void RunOnOptimizedCode()
        {
            foreach (var assembly in new[] { typeof(VellumWorkbook).Assembly, typeof(StoreStressTests).Assembly })
            {
                var debuggable = (System.Diagnostics.DebuggableAttribute?)Attribute.GetCustomAttribute(
                    assembly, typeof(System.Diagnostics.DebuggableAttribute));
                Assert.False(debuggable?.IsJITOptimizerDisabled ?? false, assembly.GetName().Name + " is built without optimization");
            }
        }

        private static readonly byte[] Csv = Encoding.UTF8.GetBytes("name,amount,note\nrent,1200,x\nfood,300,y\nfuel,80,z\n");

        private readonly StoreScope _budget = new StoreScope(0);

        public void Dispose() => _budget.Dispose();

        private static void CollectAndPack()
        {
            StoreScope.ReachAnother();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            VellumWorkbook.PackDropped();
        }

        /// <summary>The uid's workbook, reached through an object nobody keeps.</summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static Sheet FirstSheetOfDropped(string uid) => VellumWorkbook.FindOpen(uid)!.Sheets[0];

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void TouchAndDrop(string uid) => _ = VellumWorkbook.FindOpen(uid)!.Uid;

        /// <summary>Imports under the uid into an object nobody keeps, with many formulas, so that
        /// packing the sheet takes a while after its cells are read.</summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void ImportWithFormulasAndDrop(string uid)
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(uid, new MemoryStream(Csv), WeftLoadFormat.Csv);
            for (int r = 0; r < 5000; r++) wb.Sheets[0].SetFormula(r, 5, "=A1+" + r);
        }

        [Fact]
        public void ASheetUsedAfterItsWorkbookObjectIsDroppedKeepsEveryEditWhileTheStorePacks()
        {
            string uid = "stress-kept-sheet-" + Guid.NewGuid().ToString("N");
            ImportWithFormulasAndDrop(uid);
            // A caller that took a sheet and let its workbook object go edits it on one thread,
            // as a single-threaded caller would, each edit read back, while the collector and
            // the packer run; an edit made while the sheet is packed must not fall between.
            Sheet sheet = FirstSheetOfDropped(uid);
            const int Rounds = 600;
            Exception? failure = null;
            int edits = 0, rounds = 0;
            var editor = new Thread(() =>
            {
                try
                {
                    for (int i = 0; i < 1_000_000 && Volatile.Read(ref rounds) < Rounds; i++, edits++)
                    {
                        int row = 10 + i % 1000;
                        sheet.SetCell(row, 0, (double)i);
                        for (int r = 0; r < 20; r++) _ = sheet[r, 1];
                        if (!Equals(sheet[row, 0], (double)i))
                            throw new InvalidOperationException($"Edit {i} of A{row + 1} was lost: the sheet holds {sheet[row, 0] ?? "nothing"}.");
                    }
                }
                catch (Exception e)
                {
                    failure = e;
                }
            });
            editor.Start();
            for (; Volatile.Read(ref rounds) < Rounds; Volatile.Write(ref rounds, rounds + 1))
            {
                TouchAndDrop(uid);
                CollectAndPack();
            }
            editor.Join();
            Assert.Null(failure);
            CollectAndPack();
            Sheet kept = VellumWorkbook.FindOpen(uid)!.Sheets[0];
            for (int i = Math.Max(0, edits - 1000); i < edits; i++) Assert.Equal((double)i, kept[10 + i % 1000, 0]);
            Assert.Equal(("rent", 5000), (kept[1, 0], kept.Formulas.Count));
            Assert.True(VellumWorkbook.CloseWorkbook(uid));
        }

        [Fact]
        public void AnEditOfACachedWorkbookIsKeptWhenAnotherCallerOpensItFromTheCacheAtOnce()
        {
            string run = Guid.NewGuid().ToString("N").Substring(0, 8);
            const int Uids = 40;
            var uids = new List<string>();
            for (int k = 0; k < Uids; k++)
            {
                string uid = $"stress-cached-{run}-{k}";
                var wb = new VellumWorkbook();
                wb.ImportExcelFile(uid, new MemoryStream(Csv), WeftLoadFormat.Csv);
                wb.SaveToCacheWithFileName(null, null, null);
                Assert.True(VellumWorkbook.CloseWorkbook(uid));
                uids.Add(uid);
            }
            // For each uid, one caller edits it and another only looks up one of its pictures,
            // both at once, each opening it from the cache when it is not open yet.
            var failures = new List<string>();
            using var start = new Barrier(2);
            var editor = new Thread(() =>
            {
                try
                {
                    foreach (string uid in uids)
                    {
                        start.SignalAndWait();
                        new VellumService().UpdateCell("{\"cell\":\"B2\",\"value\":4242}", uid);
                        start.SignalAndWait();
                    }
                }
                catch (Exception e)
                {
                    lock (failures) failures.Add(e.ToString());
                }
            });
            var viewer = new Thread(() =>
            {
                try
                {
                    foreach (string uid in uids)
                    {
                        start.SignalAndWait();
                        new VellumService().Image(uid, "pic1")?.Dispose();
                        start.SignalAndWait();
                    }
                }
                catch (Exception e)
                {
                    lock (failures) failures.Add(e.ToString());
                }
            });
            editor.Start();
            viewer.Start();
            editor.Join();
            viewer.Join();
            Assert.Empty(failures);
            foreach (string uid in uids)
            {
                if (!Equals(VellumWorkbook.FindOpen(uid)!.Sheets[0][1, 1], 4242.0)) failures.Add(uid);
                VellumWorkbook.CloseWorkbook(uid);
            }
            Assert.True(failures.Count == 0, $"The acknowledged edit of {failures.Count} of {Uids} workbooks was lost: {string.Join(", ", failures)}.");
        }

        [Fact]
        public void AChangeOfAWorkbookOpenedFromAFileIsKeptWhenAnotherCallerOpensItAtOnce()
        {
            using var folder = new TempFolder();
            string path = Path.Combine(folder.Dir, "book.csv");
            File.WriteAllBytes(path, Csv);
            string run = Guid.NewGuid().ToString("N").Substring(0, 8);
            const int Uids = 200;
            var lost = new List<string>();
            var failures = new List<string>();
            using var start = new Barrier(2);
            // For each uid, two callers ask for its JSON at once, opening the file under it when
            // it is not open; the first then changes the workbook's settings.
            void Caller(bool changes)
            {
                try
                {
                    for (int k = 0; k < Uids; k++)
                    {
                        string uid = $"stress-file-{run}-{k}";
                        start.SignalAndWait();
                        new VellumService().DetailStreamJsonWithUid(new MemoryStream(), path, uid);
                        if (changes) VellumWorkbook.FindOpen(uid)!.Settings = new WeftWorkbookSettings { Author = "changed" };
                        start.SignalAndWait();
                    }
                }
                catch (Exception e)
                {
                    lock (failures) failures.Add(e.ToString());
                }
            }
            var threads = new[] { new Thread(() => Caller(true)), new Thread(() => Caller(false)) };
            foreach (Thread t in threads) t.Start();
            foreach (Thread t in threads) t.Join();
            Assert.Empty(failures);
            for (int k = 0; k < Uids; k++)
            {
                string uid = $"stress-file-{run}-{k}";
                if (VellumWorkbook.FindOpen(uid)!.Settings?.Author != "changed") lost.Add(uid);
                VellumWorkbook.CloseWorkbook(uid);
            }
            Assert.True(lost.Count == 0, $"The change of {lost.Count} of {Uids} workbooks was lost: {string.Join(", ", lost)}.");
        }

        /// <summary>What one thread believes each of its uids holds: the cells it wrote.</summary>
        private sealed class Model
        {
            public readonly Dictionary<string, Dictionary<(int Row, int Col), object?>> Uids = new();
        }

        private static Dictionary<(int Row, int Col), object?> Baseline()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(new MemoryStream(Csv), WeftLoadFormat.Csv);
            var cells = new Dictionary<(int Row, int Col), object?>();
            foreach (var kv in wb.Sheets[0].Cells) cells[kv.Key] = kv.Value;
            Assert.True(VellumWorkbook.CloseWorkbook(wb.Uid!));
            return cells;
        }

        private static string? Mismatch(string what, string uid, IReadOnlyDictionary<(int Row, int Col), object?> expected, Sheet sheet)
        {
            foreach (var kv in expected)
            {
                object? held = sheet[kv.Key.Row, kv.Key.Col];
                if (!Equals(held, kv.Value)) return $"{what} {uid}: {CellRef.ToA1(kv.Key.Row, kv.Key.Col)} holds {held ?? "nothing"}, not {kv.Value}";
            }
            return null;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static string? CheckByUid(string uid, IReadOnlyDictionary<(int Row, int Col), object?> expected)
        {
            VellumWorkbook? wb = VellumWorkbook.FindOpen(uid);
            if (wb is null) return $"{uid} is not open";
            string? bad = Mismatch("the store's", uid, expected, wb.Sheets[0]);
            GC.KeepAlive(wb);
            return bad;
        }

        /// <summary>The workbook of the uid saved (xlsx or JSON) and read back into a workbook of its own.</summary>
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static string? CheckSaved(string uid, IReadOnlyDictionary<(int Row, int Col), object?> expected, bool xlsx)
        {
            var copy = new VellumWorkbook();
            if (xlsx)
            {
                var ms = new MemoryStream();
                VellumWorkbook.FindOpen(uid)!.SaveToXlsx(ms);
                copy.ImportExcelFile("copy-" + uid, new MemoryStream(ms.ToArray()), WeftLoadFormat.Xlsx);
            }
            else
            {
                copy.ImportExcelFileFromJson(new VellumWorkbook().GetJsonStrByUid(uid, null)!.Replace("\"" + uid + "\"", "\"copy-" + uid + "\""));
            }
            string? bad = Mismatch(xlsx ? "the xlsx of" : "the JSON of", uid, expected, copy.Sheets[0]);
            VellumWorkbook.CloseWorkbook("copy-" + uid);
            return bad;
        }

        [Fact]
        public void EightThreadsImportingEditingSavingAndClosingKeepEveryAcknowledgedEdit()
        {
            Dictionary<(int Row, int Col), object?> baseline = Baseline();
            string run = Guid.NewGuid().ToString("N").Substring(0, 8);
            const int Threads = 8, Steps = 300, UidsPerThread = 4;
            var failures = new List<string>();
            var models = new Model[Threads];
            var threads = new Thread[Threads];
            for (int t = 0; t < Threads; t++)
            {
                int me = t;
                models[me] = new Model();
                threads[me] = new Thread(() =>
                {
                    var rng = new Random(1000 + me);
                    Model model = models[me];
                    var reused = new VellumWorkbook();
                    string? reusedOwns = null;  // the uid whose workbook is the reused object's
                    try
                    {
                        for (int step = 0; step < Steps; step++)
                        {
                            string uid = $"stress-{run}-{me}-{rng.Next(UidsPerThread)}";
                            bool open = model.Uids.TryGetValue(uid, out var cells);
                            int op = rng.Next(open ? 11 : 2);
                            switch (op)
                            {
                                case 0:  // a new object, dropped at once
                                    new VellumWorkbook().ImportExcelFile(uid, new MemoryStream(Csv), WeftLoadFormat.Csv);
                                    model.Uids[uid] = new(baseline);
                                    if (reusedOwns == uid) reusedOwns = null;
                                    break;
                                case 1:  // the one reused object takes the uid, closing the one it had
                                    reused.ImportExcelFile(uid, new MemoryStream(Csv), WeftLoadFormat.Csv);
                                    if (reusedOwns != null && reusedOwns != uid) model.Uids.Remove(reusedOwns);
                                    model.Uids[uid] = new(baseline);
                                    reusedOwns = uid;
                                    break;
                                case 2:
                                case 3:
                                case 4:
                                {
                                    int row = rng.Next(1, 40), col = rng.Next(3);
                                    double value = rng.Next(100000);
                                    string p = $"{{\"row\":{row},\"col\":{col},\"value\":{value}}}";
                                    if (op == 2) new VellumService().UpdateCell(p, uid);
                                    else if (op == 3) VellumWorkbook.FindOpen(uid)!.UpdateCell(p, null);
                                    else new VellumWorkbook().UpdateCell(p, uid);
                                    cells![(row, col)] = value;
                                    break;
                                }
                                case 5:
                                    if (CheckByUid(uid, cells!) is string bad) lock (failures) failures.Add(bad);
                                    break;
                                case 6:
                                case 7:
                                    if (CheckSaved(uid, cells!, xlsx: op == 6) is string badSave) lock (failures) failures.Add(badSave);
                                    break;
                                case 8:
                                    if (!VellumWorkbook.CloseWorkbook(uid)) lock (failures) failures.Add($"{uid} was not open to close");
                                    model.Uids.Remove(uid);
                                    if (reusedOwns == uid) reusedOwns = null;
                                    break;
                                case 9:
                                    GC.Collect();
                                    GC.WaitForPendingFinalizers();
                                    break;
                                default:
                                    VellumWorkbook.PackDropped();
                                    break;
                            }
                        }
                    }
                    catch (Exception e)
                    {
                        lock (failures) failures.Add($"thread {me}: {e}");
                    }
                    GC.KeepAlive(reused);
                });
            }
            foreach (Thread th in threads) th.Start();
            foreach (Thread th in threads) th.Join();
            CollectAndPack();
            for (int t = 0; t < Threads; t++)
            {
                for (int k = 0; k < UidsPerThread; k++)
                {
                    string uid = $"stress-{run}-{t}-{k}";
                    if (models[t].Uids.TryGetValue(uid, out var cells))
                    {
                        if (CheckByUid(uid, cells) is string bad) failures.Add(bad);
                        Assert.True(VellumWorkbook.CloseWorkbook(uid));
                    }
                    else if (VellumWorkbook.FindOpen(uid) != null) failures.Add($"{uid} was closed but is open");
                }
            }
            Assert.Empty(failures);
        }
    }
}
