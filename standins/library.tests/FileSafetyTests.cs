using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Net.Sockets;
using System.Text;
using System.Threading.Tasks;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    /// <summary>A fresh folder per test, removed afterwards.</summary>
    public abstract class InFolder : IDisposable
    {
        protected readonly string Dir = Directory.CreateTempSubdirectory("sv-files-").FullName;

        protected string PathOf(string name) => Path.Combine(Dir, name);

        protected string[] Names() => Directory.GetFileSystemEntries(Dir).Select(Path.GetFileName).OrderBy(n => n).ToArray()!;

        protected string Write(string name, byte[] bytes)
        {
            File.WriteAllBytes(PathOf(name), bytes);
            return PathOf(name);
        }

        protected static VellumWorkbook Sample()
        {
            var wb = new VellumWorkbook();
            wb.ImportExcelFileFromJson("{\"sheets\":[{\"name\":\"S\",\"rows\":[[\"item\",\"amount\"],[\"rent\",1200]]}]}");
            return wb;
        }

        protected static void MakeFifo(string path)
        {
            using Process p = Process.Start("mkfifo", new[] { path })!;
            p.WaitForExit();
            Assert.Equal(0, p.ExitCode);
        }

        public void Dispose() => Directory.Delete(Dir, recursive: true);
    }

    public class SafeSaveTests : InFolder
    {
        public static readonly TheoryData<string, string, string> Saves = new TheoryData<string, string, string>
        {
            { "xlsx", "report.xlsx", "PK" },
            { "excel", "report.xlsx", "PK" },
            { "excel", "report.csv", "\uFEFFitem,amount" },
            { "excel", "report.tsv", "\uFEFFitem\tamount" },
            { "pdf", "report.pdf", "%PDF-" },
            { "html", "report.html", "<" },
        };

        private static void Save(VellumWorkbook wb, string how, string path)
        {
            switch (how)
            {
                case "xlsx": wb.SaveToXlsx(path); break;
                case "excel": wb.SaveToExcelFile(path); break;
                case "pdf": wb.SaveToPdf(path); break;
                default: wb.SaveToHtml(path); break;
            }
        }

        [Theory]
        [MemberData(nameof(Saves))]
        public void AFailedSaveLeavesTheEarlierFileAndNoTemporaryOne(string how, string name, string head)
        {
            string path = Write(name, Encoding.ASCII.GetBytes("the earlier file"));
            File.SetUnixFileMode(path, UnixFileMode.UserRead | UnixFileMode.UserWrite | UnixFileMode.GroupRead);
            string fresh = PathOf("new-" + name);
            VellumWorkbook wb = Sample();
            SafeFile.FailAfter = 10;
            try
            {
                foreach (string target in new[] { path, fresh })
                {
                    var e = Assert.Throws<IOException>(() => Save(wb, how, target));
                    Assert.Equal($"No space left on device : '{target}'", e.Message);
                }
            }
            finally { SafeFile.FailAfter = null; }
            Assert.Equal("the earlier file", File.ReadAllText(path));
            Assert.Equal(new[] { name }, Names());

            // Without the fault the same saves replace the file, keeping its mode, and create one
            // with the mode a plain create gives.
            Save(wb, how, path);
            Save(wb, how, fresh);
            foreach (string saved in new[] { path, fresh })
                Assert.Equal(Encoding.UTF8.GetBytes(head), File.ReadAllBytes(saved)[..Encoding.UTF8.GetByteCount(head)]);
            Assert.Equal(UnixFileMode.UserRead | UnixFileMode.UserWrite | UnixFileMode.GroupRead, File.GetUnixFileMode(path));
            using (File.Create(PathOf("plain"))) { }
            Assert.Equal(File.GetUnixFileMode(PathOf("plain")), File.GetUnixFileMode(fresh));
            Assert.Equal(new[] { "new-" + name, name, "plain" }.OrderBy(n => n), Names());
        }

        [Fact]
        public void ATakenTemporaryNameIsLeftAloneAndAnotherTried()
        {
            // Under the names tried first: a file a killed save left, a folder, a dangling link.
            static string Temp(string suffix) => $".report.xlsx.~sv{Environment.ProcessId}-{suffix}.tmp";
            Write(Temp("file"), Encoding.ASCII.GetBytes("not ours"));
            Directory.CreateDirectory(PathOf(Temp("folder")));
            File.CreateSymbolicLink(PathOf(Temp("link")), "nowhere");
            string[] taken = { Temp("file"), Temp("folder"), Temp("link") };
            string target = PathOf("report.xlsx");
            var suffixes = new Queue<string>(new[] { "file", "folder", "link", "free" });
            SafeFile.TempSuffix = () => suffixes.Count > 0 ? suffixes.Dequeue() : "file";
            try
            {
                Sample().SaveToXlsx(target);
                Assert.Equal("rent", Package.Load(File.ReadAllBytes(target)).Sheets[0][1, 0]);
                Assert.Equal(taken.Append("report.xlsx").OrderBy(n => n, StringComparer.Ordinal), Names().OrderBy(n => n, StringComparer.Ordinal));

                // Every name taken: the save says so, and the earlier file and the others stay.
                byte[] earlier = File.ReadAllBytes(target);
                var e = Assert.Throws<IOException>(() => Sample().SaveToPdf(target));
                Assert.Equal($"Cannot save to '{target}': no temporary file could be made beside it (the {SafeFile.TempAttempts} " +
                             $"names tried, such as '{PathOf(Temp("file"))}', were taken).", e.Message);
                Assert.Equal(earlier, File.ReadAllBytes(target));
            }
            finally { SafeFile.TempSuffix = null; }
            Assert.Equal("not ours", File.ReadAllText(PathOf(Temp("file"))));
            Assert.True(Directory.Exists(PathOf(Temp("folder"))));
            Assert.Equal("nowhere", new FileInfo(PathOf(Temp("link"))).LinkTarget);
            Assert.Equal(4, Names().Length);
        }

        [Fact]
        public void ALeftoverOfASaveWhoseProcessDiedGoesWithinSweepEverySavesAndNothingElseDoes()
        {
            using Process exited = Process.Start("true")!;
            exited.WaitForExit();
            int dead = exited.Id;
            string target = PathOf("report.xlsx");
            VellumWorkbook wb = Sample();
            wb.SaveToXlsx(target);   // the folder is swept clean, and saves go on without sweeping it
            string leftover = $".report.xlsx.~sv{dead}-0123abcd.tmp";
            string[] kept =
            {
                $".report.xlsx.~sv{Environment.ProcessId}-0123abcd.tmp",   // a running process's
                $".notes.xlsx.~sv{dead}-89abcdef.tmp",                     // held locked
                $".report.xlsx.~sv{dead}-0123abcd.tmp.keep",                // a user's
            };
            foreach (string name in kept.Append(leftover)) Write(name, Encoding.ASCII.GetBytes("partial"));
            using (new FileStream(PathOf(kept[1]), FileMode.Open, FileAccess.Read, FileShare.None))
            {
                for (int i = 0; i < SafeFile.SweepEvery; i++) wb.SaveToXlsx(target);
                Assert.Equal(kept.Append("report.xlsx").OrderBy(n => n, StringComparer.Ordinal), Names().OrderBy(n => n, StringComparer.Ordinal));
            }
            // The sweep that left the locked file sweeps again at the next save, which finds it let go.
            wb.SaveToPdf(PathOf("report.pdf"));
            Assert.Equal(kept.Where(n => n != kept[1]).Append("report.xlsx").Append("report.pdf").OrderBy(n => n, StringComparer.Ordinal),
                         Names().OrderBy(n => n, StringComparer.Ordinal));
        }

        [Fact]
        public void ANameWithALoneSurrogateIsRefusedBeforeAnyFileIsTouched()
        {
            // .NET would write such a name as U+FFFD (bytes ef bf bd): the file below.
            string other = Write("\ufffd.xlsx", Encoding.ASCII.GetBytes("unrelated"));
            string bad = PathOf("\udcfe.xlsx");
            VellumWorkbook wb = Sample();
            foreach (Action act in new Action[] { () => wb.SaveToXlsx(bad), () => wb.SaveToPdf(bad), () => wb.ImportExcelFile(bad) })
            {
                var e = Assert.Throws<ArgumentException>(act);
                Assert.StartsWith($"Cannot use the file name '{Dir}/\\udcfe.xlsx': it holds a lone surrogate (\\udcfe), and .NET can only " +
                                  "open file names that are valid UTF-8.", e.Message);
            }
            Assert.Equal("unrelated", File.ReadAllText(other));
            Assert.Equal(new[] { "\ufffd.xlsx" }, Names());
            // A pair of surrogates is one character, and a valid name.
            wb.SaveToXlsx(PathOf("\U0001F600.xlsx"));
            Assert.Equal(new[] { "\ufffd.xlsx", "\U0001F600.xlsx" }.OrderBy(n => n), Names());
        }

        [Fact]
        public void ALinkKeepsPointingAtTheSavedFile()
        {
            string real = Write("real.xlsx", new byte[] { 1 });
            string link = PathOf("link.xlsx");
            File.CreateSymbolicLink(link, "real.xlsx");
            Sample().SaveToXlsx(link);
            Assert.Equal("real.xlsx", new FileInfo(link).LinkTarget);
            Assert.Equal("rent", Package.Load(File.ReadAllBytes(real)).Sheets[0][1, 0]);
            Assert.Equal(new[] { "link.xlsx", "real.xlsx" }, Names());
        }
    }

    public class NotRegularFileTests : InFolder
    {
        [Fact]
        public async Task PathsThatAreNotRegularFilesAreRefusedWithoutOpeningThem()
        {
            Directory.CreateDirectory(PathOf("folder.csv"));
            MakeFifo(PathOf("pipe.csv"));
            using var socket = new Socket(AddressFamily.Unix, SocketType.Stream, ProtocolType.Unspecified);
            socket.Bind(new UnixDomainSocketEndPoint(PathOf("sock.csv")));
            File.CreateSymbolicLink(PathOf("link.csv"), "pipe.csv");
            // (path, what it is, the path a save names: a link is followed to what it names)
            var cases = new[]
            {
                (PathOf("folder.csv"), "a directory", PathOf("folder.csv")),
                (PathOf("pipe.csv"), "a FIFO (named pipe)", PathOf("pipe.csv")),
                (PathOf("link.csv"), "a FIFO (named pipe)", PathOf("pipe.csv")),
                (PathOf("sock.csv"), "a socket", PathOf("sock.csv")),
                ("/dev/null", "a character device", "/dev/null"),
            };
            foreach ((string path, string what, string saved) in cases)
            {
                // Opening the FIFO would wait for a writer: the refusal must come at once.
                Exception? load = await Task.Run(() => Record.Exception(() => new VellumWorkbook().ImportExcelFile(path)))
                                            .WaitAsync(TimeSpan.FromSeconds(10));
                Assert.Equal($"Cannot load '{path}': it is {what}, not a regular file.", Assert.IsType<IOException>(load).Message);
                Exception? save = await Task.Run(() => Record.Exception(() => Sample().SaveToXlsx(path)))
                                            .WaitAsync(TimeSpan.FromSeconds(10));
                Assert.Equal($"Cannot save to '{saved}': it is {what}, not a regular file.", Assert.IsType<IOException>(save).Message);
            }
            Assert.Equal(new[] { "folder.csv", "link.csv", "pipe.csv", "sock.csv" }, Names());
            Assert.Throws<FileNotFoundException>(() => new VellumWorkbook().ImportExcelFile(PathOf("none.csv")));
        }
    }

    public class ContentDecidesTests : InFolder
    {
        [Theory]
        [InlineData("book.csv")]
        [InlineData("book.tsv")]
        [InlineData("book.txt")]
        public void AWorkbookIsReadAsOneWhateverItsName(string name)
        {
            string path = Write(name, Package.Xlsx("<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>"));
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(path);
            Assert.Equal("XLSX", wb.Source.Format);
            Assert.Equal("S", wb.Sheets.Single().Name);
            Assert.Equal(42.0, wb.Sheets[0][0, 0]);
        }

        [Theory]
        [InlineData("noise.csv", new byte[] { 1, 2, 0, 3 }, "binary data of an unknown format, not a workbook that can be loaded (xlsx, CSV or TSV).")]
        [InlineData("old.tsv", new byte[] { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 }, "a legacy binary (.xls) or encrypted workbook, which cannot be loaded; save it as .xlsx or .csv.")]
        [InlineData("old.xlsx", new byte[] { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 }, "a legacy binary (.xls) or encrypted workbook, which cannot be loaded; save it as .xlsx or .csv.")]
        public void BinaryContentIsRefusedNamingTheFile(string name, byte[] bytes, string what)
        {
            string path = Write(name, bytes);
            var e = Assert.Throws<NotSupportedException>(() => new VellumWorkbook().ImportExcelFile(path));
            Assert.Equal($"The file '{path}' holds {what}", e.Message);
            // A stream has no name: its content is refused as such.
            e = Assert.Throws<NotSupportedException>(() => Package.Load(bytes, WeftLoadFormat.Csv));
            Assert.Equal("The content is " + what, e.Message);
        }

        /// <summary>A text file's sheet takes its base name as a workbook can hold it, so the
        /// workbook, its JSON and every file saved from it name the sheet alike.</summary>
        [Theory]
        // Past 31 characters: cut there, never splitting a surrogate pair.
        [InlineData("quarterly-results-2024-all-regions-final.csv", "quarterly-results-2024-all-regi")]
        [InlineData("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\U0001F600tail.csv", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")]
        [InlineData("aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\U0001F600tail.tsv", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\U0001F600")]
        // Characters a sheet's name cannot hold; an apostrophe left last by the cut.
        [InlineData("plan [v2] *draft*.csv", "plan _v2_ _draft_")]
        [InlineData("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa's notes.csv", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")]
        [InlineData("short.csv", "short")]
        public void ATextFilesSheetIsNamedAlikeInTheWorkbookItsJsonAndItsSavedFiles(string name, string sheet)
        {
            string path = Write(name, Encoding.UTF8.GetBytes("a\tb\n1\t2\n"));
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(path);
            Assert.Equal(sheet, wb.Sheets.Single().Name);
            string json = wb.ExportToJson();
            Assert.Equal(sheet, System.Text.Json.JsonDocument.Parse(json).RootElement.GetProperty("sheets")[0].GetProperty("name").GetString());
            Assert.Equal(sheet, Package.RoundTrip(wb).Sheets.Single().Name);
            var fromJson = new VellumWorkbook();
            fromJson.ImportExcelFileFromJson(json);
            Assert.Equal(sheet, Package.RoundTrip(fromJson).Sheets.Single().Name);
            Assert.Equal(2.0, Package.RoundTrip(fromJson).Sheets[0][1, 1]);
        }

        [Fact]
        public void UnicodeTextWithItsByteOrderMarkIsStillText()
        {
            string path = Write("utf16.csv", Encoding.Unicode.GetPreamble().Concat(Encoding.Unicode.GetBytes("a;b\r\n1;2\r\n")).ToArray());
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(path);
            Assert.Equal("CSV", wb.Source.Format);
            Assert.Equal(2.0, wb.Sheets[0][1, 1]);
        }
    }
}
