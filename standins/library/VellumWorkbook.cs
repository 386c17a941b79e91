// The workbook class the module wraps: loading, JSON, edits, merges, pictures, the cache and
// exports. Its store of open workbooks is in Store/WorkbookStore.cs and Store/StoreFiles.cs.
using System;
using System.Collections;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Diagnostics.CodeAnalysis;
using System.Globalization;
using System.IO;
using System.Security.Cryptography;
using System.Text;
using System.Text.Json;
using System.Threading;
using Orlask.SheetVellum.Formats;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// A workbook as the browser spreadsheet control sees it: loaded from a file, a stream or
    /// JSON, rendered to JSON, updated cell by cell, kept in the file cache and exported to
    /// xlsx, csv, html and pdf. Workbooks with a unique id are kept in a process-wide store of
    /// open workbooks, through which the methods taking a uid reach them (a null uid means
    /// this workbook). The store holds a workbook's contents, not the object: once nobody else
    /// holds the object, the contents count against the store's budget, past which they are
    /// packed into compressed bytes and written to a file, and the uid reaches them through a
    /// new object, which unpacks each sheet at its first use. Instances are not thread-safe;
    /// the store is.
    /// </summary>
    public partial class VellumWorkbook
    {
        private static long _uidSequence;
        private static string _imageUrlBase = "/vellum/image/";

        private WorkbookData _data;
        private WorkbookSource _source;
        private WeftWorkbookSettings? _settings;
        private OpenEntry? _entry;     // the store's entry whose object this is, if any
        private DropWatch? _dropWatch; // hands that entry to the store's budget when this object is gone

        public VellumWorkbook()
        {
            _data = WorkbookData.NewEmpty();
            _source = new WorkbookSource();
            _settings = new WeftWorkbookSettings();
        }

        /// <summary>A new object over the contents an entry of the store holds.</summary>
        private VellumWorkbook(OpenEntry entry)
        {
            _data = entry.Data;
            _source = entry.Source;
            _settings = entry.Settings;
            _entry = entry;
            _dropWatch = new DropWatch { Entry = entry };
        }

        /// <summary>The process-wide file cache (a memory cache unless replaced; null for none).</summary>
        public static WeftCacheForStream? CacheImp { get; set; } = new MemoryCacheForStream();

        /// <summary>The engine that calculates formulas set through <see cref="UpdateCell"/> (null: formulas stay uncalculated).</summary>
        public static WeftAbstractCalculationEngine? CalculateEngine { get; set; } = new BasicCalculationEngine();

        /// <summary>Told after every update (null: nobody is told).</summary>
        public static WeftUpdateMonitor? UpdateMonitor { get; set; } = new JournalUpdateMonitor();

        /// <summary>When set, the workbook JSON carries the rows of the first sheet only; the
        /// others are marked lazy and are fetched by name.</summary>
        public static bool LazyLoading { get; set; }

        public WeftWorkbookSettings? Settings
        {
            get => _settings;
            set
            {
                _settings = value;
                if (_entry != null) _entry.Settings = value;
            }
        }

        public string? Uid => _source.Uid;
        public string? FileName => _source.FileName;
        public WorkbookSource Source => _source.Clone();
        public IReadOnlyList<Sheet> Sheets => _data.Sheets;
        public IReadOnlyList<WorkbookImage> Images => _data.Images;
        public IReadOnlyList<OleObject> Oles => _data.Oles;

        public override string ToString() =>
            $"VellumWorkbook(uid={_source.Uid ?? "null"}, file={_source.FileName ?? "null"}, sheets={_data.Sheets.Count})";

        // The store of open workbooks (FindOpen, CloseWorkbook, OpenUids, Register, Lookup) is in WorkbookStore.cs.

        /// <summary>This workbook for a null uid, else <see cref="Lookup"/>'s workbook.</summary>
        private VellumWorkbook Resolve(string? uid) =>
            uid is null ? this : Lookup(this, uid) ?? throw new KeyNotFoundException($"No open workbook has the uid '{Formulas.Head(uid)}'.");

        /// <summary>The uid of an import not given one: what it was loaded from (the file name's
        /// or the content's hash) and a number of this process, so that two workbooks loaded
        /// from one file or the same bytes never share a uid.</summary>
        private static string NewUid(string from) =>
            from + "-" + Interlocked.Increment(ref _uidSequence).ToString(CultureInfo.InvariantCulture);

        /// <summary>Takes the data and source and opens the workbook under the source's uid.</summary>
        private void Adopt(WorkbookData data, WorkbookSource source)
        {
            string? previous = _source.Uid;
            _data = data;
            _source = source;
            if (Settings != null)
            {
                if (data.Date1904.HasValue) Settings.Date1904 = data.Date1904.Value;
                if (data.Author != null) Settings.Author = data.Author;
            }
            Register(previous);
        }

        // ---- import ------------------------------------------------------------------------

        public void ImportExcelFile(string? uid, string fileName, string? password)
        {
            (WorkbookData data, WorkbookSource source) = ReadFile(uid, fileName, password);
            Adopt(data, source);
        }

        /// <summary>Opens the file under the uid unless another caller has opened the uid by
        /// the time it is read (see <see cref="OpenUnlessOpen"/>).</summary>
        internal static VellumWorkbook OpenFileUnlessOpen(string uid, string fileName)
        {
            (WorkbookData data, WorkbookSource source) = ReadFile(uid, fileName, null);
            return OpenUnlessOpen(data, source);
        }

        private static (WorkbookData Data, WorkbookSource Source) ReadFile(string? uid, string fileName, string? password)
        {
            if (fileName is null) throw new ArgumentNullException(nameof(fileName));
            FileNames.RequireUtf8(fileName, nameof(fileName));
            PathKind.RequireRegular(fileName, "load");
            WeftLoadFormat format = LoadFormats.FromExtension(Path.GetExtension(fileName));
            if (format == WeftLoadFormat.Unknown)
                throw new NotSupportedException(
                    $"The format of '{fileName}' is unknown from its extension; .csv, .tsv, .tab, .txt and .xlsx files can be loaded.");
            CheckLoadable(format);
            byte[] bytes = File.ReadAllBytes(fileName);
            return Read(bytes, format, uid ?? NewUid(GetUidForFile(fileName)), fileName, password, Path.GetFileNameWithoutExtension(fileName));
        }

        public void ImportExcelFile(string? uid, string fileName) => ImportExcelFile(uid, fileName, null);

        public void ImportExcelFile(string fileName) => ImportExcelFile(null, fileName, null);

        public void ImportExcelFile(string? uid, Stream filestream, WeftLoadFormat format, string? password)
        {
            if (filestream is null) throw new ArgumentNullException(nameof(filestream));
            CheckLoadable(format);
            byte[] bytes = StreamBytes.ReadToEnd(filestream);
            Load(bytes, format, uid ?? NewUid("stream-" + Sha256Hex(bytes)), null, password, "Sheet1");
        }

        public void ImportExcelFile(string? uid, Stream filestream, WeftLoadFormat format) => ImportExcelFile(uid, filestream, format, null);

        public void ImportExcelFile(Stream filestream, WeftLoadFormat format, string? password) => ImportExcelFile(null, filestream, format, password);

        public void ImportExcelFile(Stream filestream, WeftLoadFormat format) => ImportExcelFile(null, filestream, format, null);

        private static void CheckLoadable(WeftLoadFormat format)
        {
            switch (format)
            {
                case WeftLoadFormat.Auto:
                case WeftLoadFormat.Csv:
                case WeftLoadFormat.Tsv:
                case WeftLoadFormat.Xlsx:
                    return;
                default:
                    throw new NotSupportedException(
                        $"{LoadFormats.Name(format)} workbooks are not supported (CSV, TSV and XLSX are).");
            }
        }

        private void Load(byte[] bytes, WeftLoadFormat format, string uid, string? fileName, string? password, string sheetName)
        {
            (WorkbookData data, WorkbookSource source) = Read(bytes, format, uid, fileName, password, sheetName);
            Adopt(data, source);
        }

        /// <summary>The workbook the bytes hold, and its source, opened nowhere yet.</summary>
        private static (WorkbookData Data, WorkbookSource Source) Read(byte[] bytes, WeftLoadFormat format, string uid, string? fileName,
                                                                      string? password, string sheetName)
        {
            WeftLoadFormat actual = format switch
            {
                WeftLoadFormat.Auto => Detect(bytes, fileName),
                WeftLoadFormat.Csv or WeftLoadFormat.Tsv => TextOrPackage(bytes, format, fileName),
                _ => IsCompoundFile(bytes) ? throw new NotSupportedException(Refusal(fileName, LegacyBinary)) : format,
            };
            WorkbookData data;
            switch (actual)
            {
                case WeftLoadFormat.Csv:
                    data = new WorkbookData();
                    string text = Csv.Decode(bytes);
                    data.Sheets.Add(Csv.Read(text, Csv.DetectSeparator(text), SafeSheetName(sheetName)));
                    break;
                case WeftLoadFormat.Tsv:
                    data = new WorkbookData();
                    data.Sheets.Add(Csv.Read(Csv.Decode(bytes), '\t', SafeSheetName(sheetName)));
                    break;
                default:
                    data = ReadPackage(bytes, fileName);
                    data.PackageBytes = bytes.Length;   // held by the sheets not read yet
                    // The first sheet is shown at once: parse it now, so a broken one fails the import.
                    _ = data.Sheets[0].Cells;
                    break;
            }
            return (data, new WorkbookSource
            {
                Uid = uid,
                FileName = fileName,
                Format = LoadFormats.Name(actual),
                PasswordSupplied = password != null,
            });
        }

        private const string LegacyBinary =
            "a legacy binary (.xls) or encrypted workbook, which cannot be loaded; save it as .xlsx or .csv.";
        private const string Markup = "markup (html or xml), not a workbook that can be loaded (xlsx, CSV or TSV).";
        private const string UnknownBinary =
            "binary data of an unknown format, not a workbook that can be loaded (xlsx, CSV or TSV).";

        /// <summary>A refusal of content: of "the content" for a stream, of the named file otherwise.</summary>
        private static string Refusal(string? fileName, string what) =>
            fileName is null ? "The content is " + what
            : what == NotPackage ? $"The file '{fileName}' is {what}" : $"The file '{fileName}' holds {what}";

        private static bool IsZip(ReadOnlySpan<byte> b) => b.StartsWith("PK\x03\x04"u8);

        private static bool IsCompoundFile(ReadOnlySpan<byte> b) => b.StartsWith(new byte[] { 0xD0, 0xCF, 0x11, 0xE0 });

        /// <summary>NUL bytes near the start, which text has only in UTF-16 (read by its byte order mark).</summary>
        private static bool IsBinary(ReadOnlySpan<byte> b) =>
            !b.StartsWith(new byte[] { 0xFF, 0xFE }) && !b.StartsWith(new byte[] { 0xFE, 0xFF }) &&
            b.Slice(0, Math.Min(b.Length, 8192)).IndexOf((byte)0) >= 0;

        /// <summary>The format of content given as CSV or TSV: a zip package is a workbook
        /// whatever the name says; binary content is refused, naming the file.</summary>
        private static WeftLoadFormat TextOrPackage(byte[] bytes, WeftLoadFormat named, string? fileName)
        {
            if (IsZip(bytes)) return WeftLoadFormat.Xlsx;
            if (IsCompoundFile(bytes)) throw new NotSupportedException(Refusal(fileName, LegacyBinary));
            if (IsBinary(bytes)) throw new NotSupportedException(Refusal(fileName, UnknownBinary));
            return named;
        }

        /// <summary>The name of the sheet of a CSV or TSV file: its base name, as a workbook
        /// allows it (at most 31 characters), so the workbook, its JSON and every file saved
        /// from it name the sheet alike.</summary>
        private static string SafeSheetName(string name) => string.IsNullOrWhiteSpace(name) ? "Sheet1" : Xlsx.SheetName(name, 0);

        /// <summary>An xlsx package; content that is no zip archive is refused naming the file
        /// it came from, when it came from one.</summary>
        private static WorkbookData ReadPackage(byte[] bytes, string? fileName)
        {
            if (fileName != null && !IsZip(bytes))
                throw new InvalidDataException(Refusal(fileName, NotPackage));
            return Xlsx.Read(bytes);
        }

        private const string NotPackage = "not an xlsx package (not a readable zip archive).";

        /// <summary>The format of content: a zip package is xlsx; markup and other binary
        /// content is refused (naming the file it came from, when it came from one); text is
        /// TSV when tabs separate its fields, else CSV (with ',', ';' or '|').</summary>
        public static WeftLoadFormat Detect(byte[] bytes, string? fileName = null)
        {
            if (IsZip(bytes)) return WeftLoadFormat.Xlsx;
            if (IsCompoundFile(bytes)) throw new NotSupportedException(Refusal(fileName, LegacyBinary));
            if (IsBinary(bytes)) throw new NotSupportedException(Refusal(fileName, UnknownBinary));
            string text = Csv.Decode(bytes.Length > 65536 ? bytes[..65536] : bytes);
            string trimmed = text.TrimStart();
            if (trimmed.StartsWith("<", StringComparison.Ordinal))
                throw new NotSupportedException(Refusal(fileName, Markup));
            return Csv.DetectSeparator(text) == '\t' ? WeftLoadFormat.Tsv : WeftLoadFormat.Csv;
        }

        public void ImportExcelFileFromJson(string json)
        {
            WorkbookData data = Json.Read(json);
            // The uid the JSON carries is kept, as a caller's.
            Adopt(data, data.Source ?? new WorkbookSource { Format = "JSON" });
        }

        /// <summary>Where the warnings of merges go (null: standard error).</summary>
        [ThreadStatic] internal static TextWriter? WarningsTo;

        /// <summary>Merges the cells, formulas, pictures and embedded objects of a workbook JSON
        /// into an open workbook: sheets by name (new ones are added), non-null cells overwrite
        /// (an error value's code, as the JSON shows it, leaves the error). Array formulas change
        /// whole: a value or formula the JSON gives a cell of an array's range other than its
        /// first, unlike what it holds, is left out with a warning on standard error; another
        /// formula at its first cell replaces the array, emptying its other cells. The formulas
        /// reading the cells merged are calculated again, as after <see cref="UpdateCell"/>. A
        /// merge that raises (the calculation failing part-way, the monitor) changes nothing.</summary>
        public void MergeExcelFileFromJson(string? uid, string json)
        {
            VellumWorkbook target = Resolve(uid);
            WorkbookData data = Json.Read(json);
            var touched = new ArrayList();
            var changed = new List<(Sheet, int, int)>();
            List<string>? leftOut = null;
            // What puts back each change made, last first, should the merge fail.
            var undo = new List<Action>();
            int sheetCount = target._data.Sheets.Count;
            var images = new List<WorkbookImage>(target._data.Images);
            var oles = new List<OleObject>(target._data.Oles);
            Recalculation? recalculation = null;
            try
            {
                MergeSheets(target, data, touched, changed, undo, ref leftOut);
                foreach (WorkbookImage img in data.Images)
                {
                    target._data.Images.RemoveAll(i => i.PicId == img.PicId);
                    target._data.Images.Add(img);
                }
                foreach (OleObject o in data.Oles)
                {
                    target._data.Oles.RemoveAll(x => x.Sheet == o.Sheet && x.Id == o.Id);
                    target._data.Oles.Add(o);
                }
                recalculation = Recalculation.Run(target._data, changed, CalculateEngine);
                UpdateMonitor?.AfterUpdate("merge", target.Uid, touched);
            }
            catch
            {
                recalculation?.Undo();
                for (int i = undo.Count - 1; i >= 0; i--) undo[i]();
                target._data.Sheets.RemoveRange(sheetCount, target._data.Sheets.Count - sheetCount);
                target._data.Images.Clear();
                target._data.Images.AddRange(images);
                target._data.Oles.Clear();
                target._data.Oles.AddRange(oles);
                throw;
            }
            finally
            {
                GC.KeepAlive(target);  // see InUse
            }
            if (leftOut != null)
            {
                TextWriter w = WarningsTo ?? Console.Error;
                foreach (string item in leftOut)
                    w.WriteLine($"warning: the merge leaves out {item}: an array changes only whole, through its first cell.");
            }
        }

        /// <summary>The sheets' part of a merge: each change made is listed in <paramref
        /// name="changed"/> and what puts it back in <paramref name="undo"/>.</summary>
        private static void MergeSheets(VellumWorkbook target, WorkbookData data, ArrayList touched, List<(Sheet, int, int)> changed,
                                        List<Action> undo, ref List<string>? leftOut)
        {
            // The first sheet of each name, so that many sheets cost one lookup each.
            var byName = new Dictionary<string, Sheet>(StringComparer.Ordinal);
            foreach (Sheet s in target._data.Sheets) byName.TryAdd(s.Name, s);
            foreach (Sheet s in data.Sheets)
            {
                if (!byName.TryGetValue(s.Name, out Sheet? dest)) byName.Add(s.Name, dest = AddSheet(target._data, s.Name));
                bool arrays = dest.Arrays.Count > 0;
                foreach (var kv in s.Cells)
                {
                    var (row, col) = kv.Key;
                    // The JSON shows an error value as its code: that text leaves the error as it is.
                    object? held = dest[row, col];
                    if (!Equals(held, kv.Value) && !(held is CellError err && err.Code.Equals(kv.Value)))
                    {
                        if (arrays && InsideArray(dest, row, col, out string? range))
                        {
                            (leftOut ??= new List<string>()).Add($"{s.Name}!{CellRef.ToA1(row, col)} (inside the array {range})");
                            continue;
                        }
                        dest.SetCell(row, col, kv.Value);
                        undo.Add(() => dest.SetCell(row, col, held));
                        changed.Add((dest, row, col));
                    }
                    touched.Add(s.Name + "!" + CellRef.ToA1(row, col));
                }
                // Which formulas fall inside arrays is decided by the arrays as they were.
                var formulas = new List<KeyValuePair<(int Row, int Col), string>>();
                var replaced = new List<(int Row, int Col)>();
                foreach (var kv in s.Formulas)
                {
                    var (row, col) = kv.Key;
                    if (arrays && dest.TryGetArrayHolding(row, col, out var first, out ArrayRange? range) &&
                        !kv.Value.Equals(dest.Formulas.GetValueOrDefault((row, col))))
                    {
                        if (first != (row, col))
                        {
                            (leftOut ??= new List<string>()).Add($"the formula of {s.Name}!{CellRef.ToA1(row, col)} (inside the array {Sheet.ArrayText(first, range)})");
                            continue;
                        }
                        replaced.Add(first);   // the array's own formula, as its JSON shows it, keeps it
                    }
                    formulas.Add(kv);
                }
                foreach (var (row, col) in replaced)
                {
                    ArrayRange range = dest.Arrays[(row, col)];
                    Sheet.AreaContent saved = dest.Save(row, col, range.LastRow, range.LastCol);
                    foreach (var kv in saved.Cells) changed.Add((dest, kv.Key.Row, kv.Key.Col));
                    dest.RemoveArray(row, col);
                    undo.Add(() => dest.Restore(saved));
                }
                foreach (var kv in formulas)
                {
                    var (row, col) = kv.Key;
                    Sheet.AreaContent saved = dest.Save(row, col, row, col);
                    dest.SetFormula(row, col, kv.Value);
                    undo.Add(() => dest.Restore(saved));
                    changed.Add((dest, row, col));
                }
                foreach (var kv in s.Formats)
                {
                    var (row, col) = kv.Key;
                    string? code = dest.Formats.GetValueOrDefault((row, col));
                    int id = dest.FormatId(row, col);
                    dest.SetFormat(row, col, kv.Value);
                    undo.Add(() => dest.SetFormat(row, col, code, id));
                }
            }
        }

        /// <summary>Whether the cell is in an array formula's range but not its first cell, and that range.</summary>
        private static bool InsideArray(Sheet sheet, int row, int col, [NotNullWhen(true)] out string? range)
        {
            range = sheet.TryGetArrayHolding(row, col, out var first, out ArrayRange? a) && first != (row, col) ? Sheet.ArrayText(first, a) : null;
            return range != null;
        }

        private static Sheet AddSheet(WorkbookData data, string name)
        {
            var s = new Sheet(name);
            data.Sheets.Add(s);
            return s;
        }

        // ---- JSON --------------------------------------------------------------------------

        private string JsonOf(string? fileName)
        {
            WorkbookSource src = _source.Clone();
            src.FileName = fileName;
            return InUse(Json.Workbook(src, _data.Sheets, _data.Images, _data.Oles, LazyLoading, Date1904));
        }

        /// <summary>The workbook JSON with the given file name in its source block (null stays null).</summary>
        public string ExportToJson(string? filename) => JsonOf(filename);

        public string ExportToJson() => JsonOf(_source.FileName);

        public void JsonToStream(Stream stream, string? filename)
        {
            if (stream is null) throw new ArgumentNullException(nameof(stream));
            StreamBytes.Write(stream, Encoding.UTF8.GetBytes(JsonOf(filename ?? _source.FileName)));
        }

        /// <summary>The JSON of the workbook with this uid (an open one, else one in the cache,
        /// which is then opened), or null when there is none.</summary>
        public string? GetJsonStrByUid(string uid, string? filename)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            VellumWorkbook? wb = LookupOrCached(this, uid);
            return wb?.JsonOf(filename ?? wb._source.FileName);
        }

        public bool JsonToStreamByUid(Stream stream, string uid, string? filename)
        {
            if (stream is null) throw new ArgumentNullException(nameof(stream));
            string? json = GetJsonStrByUid(uid, filename);
            if (json is null) return false;
            StreamBytes.Write(stream, Encoding.UTF8.GetBytes(json));
            return true;
        }

        /// <summary>One sheet's JSON, by name; the sheet is parsed now if it was not yet.</summary>
        public string LazyLoadingJsonStr(string? uid, string sheetName)
        {
            if (sheetName is null) throw new ArgumentNullException(nameof(sheetName));
            VellumWorkbook wb = Resolve(uid);
            Sheet sheet = wb._data.FindSheet(sheetName)
                          ?? throw new ArgumentException($"The workbook '{wb.Uid}' has no sheet named '{Formulas.Head(sheetName)}'.", nameof(sheetName));
            return wb.InUse(Json.OneSheet(wb._source, sheet));
        }

        public void LazyLoadingStream(Stream stream, string? uid, string sheetName)
        {
            if (stream is null) throw new ArgumentNullException(nameof(stream));
            StreamBytes.Write(stream, Encoding.UTF8.GetBytes(LazyLoadingJsonStr(uid, sheetName)));
        }

        public string ErrorJson(string? msg) => Json.Object(("error", msg));

        // ---- export ------------------------------------------------------------------------

        public byte[] ToXlsx() => ToXlsx(null);

        /// <summary>The xlsx package; pictures it cannot hold, and the tables of the file the
        /// workbook was read from, are left out, each said in a line on standard error naming
        /// <paramref name="target"/> (where the package goes).</summary>
        internal byte[] ToXlsx(string? target)
        {
            var leftOut = new List<string>();
            byte[] bytes = InUse(Xlsx.Write(_data.Sheets, Settings, _data.Images, _data.Oles, leftOut, _data));
            Xlsx.Warn(target, leftOut);
            return bytes;
        }

        public byte[] ToPdf() => InUse(Pdf.Write(_source, _data.Sheets, Settings?.Author, Date1904));

        public string ToHtml() => InUse(Html.Write(_source, _data.Sheets, Date1904));

        /// <summary>The result, this object kept alive until it is made. The store packs a
        /// workbook's sheets once its object is collected, which may be before a method of it
        /// returns (after the method's last use of the object); a method still working on the
        /// sheets then keeps the object alive through here, so that they are never packed under
        /// it. The methods that edit sheets keep their object alive to their end likewise.</summary>
        private T InUse<T>(T result)
        {
            GC.KeepAlive(this);
            return result;
        }

        /// <summary>The date system the serials of date cells count in.</summary>
        private bool Date1904 => Settings?.Date1904 ?? _data.Date1904 ?? false;

        /// <summary>The first sheet as delimited text (with a UTF-8 byte order mark).</summary>
        public byte[] ToDelimited(char separator)
        {
            if (_data.Sheets.Count == 0) throw new InvalidOperationException("The workbook has no sheets.");
            return InUse(Concat(Encoding.UTF8.GetPreamble(), Encoding.UTF8.GetBytes(Csv.Write(_data.Sheets[0], separator))));
        }

        private static byte[] Concat(byte[] a, byte[] b)
        {
            var r = new byte[a.Length + b.Length];
            a.CopyTo(r, 0);
            b.CopyTo(r, a.Length);
            return r;
        }

        public void SaveToExcelFile(Stream stream)
        {
            if (stream is null) throw new ArgumentNullException(nameof(stream));
            StreamBytes.Write(stream, ToXlsx((stream as FileStream)?.Name));
        }

        /// <summary>Saves by the path's extension: .xlsx/.xlsm, .csv, or .tsv/.tab (text formats take the first sheet).</summary>
        public void SaveToExcelFile(string path)
        {
            if (path is null) throw new ArgumentNullException(nameof(path));
            string ext = Path.GetExtension(path).ToLowerInvariant();
            Func<byte[]> content = ext switch
            {
                ".xlsx" or ".xlsm" => () => ToXlsx(path),
                ".csv" => () => ToDelimited(','),
                ".tsv" or ".tab" => () => ToDelimited('\t'),
                _ => throw new NotSupportedException(
                    $"Saving as '{Formulas.Head(ext.Length == 0 ? path : ext)}' is not supported (use .xlsx, .csv or .tsv)."),
            };
            SafeFile.Write(path, content);
        }

        public void SaveToPdf(string path) => SafeFile.Write(path, ToPdf);

        public void SaveToPdf(Stream stream) => StreamBytes.Write(stream ?? throw new ArgumentNullException(nameof(stream)), ToPdf());

        public void SaveToXlsx(string path) => SafeFile.Write(path, () => ToXlsx(path));

        public void SaveToXlsx(Stream stream) =>
            StreamBytes.Write(stream ?? throw new ArgumentNullException(nameof(stream)), ToXlsx((stream as FileStream)?.Name));

        public void SaveToHtml(string path) => SafeFile.Write(path, () => Encoding.UTF8.GetBytes(ToHtml()));

        public void SaveToHtml(Stream stream) =>
            StreamBytes.Write(stream ?? throw new ArgumentNullException(nameof(stream)), Encoding.UTF8.GetBytes(ToHtml()));

        // ---- cache -------------------------------------------------------------------------

        /// <summary>Stores this workbook (as xlsx) in the cache under the uid (null: its own),
        /// takes that uid and the file name, and opens it under that uid.</summary>
        public void SaveToCacheWithFileName(string? uid, string? filename, string? password)
        {
            WeftCacheForStream cache = CacheImp ?? throw new InvalidOperationException("No cache is set (VellumWorkbook.CacheImp is null).");
            string key = uid ?? _source.Uid ?? throw new ArgumentNullException(nameof(uid), "The workbook has no uid; one must be given.");
            using (var ms = new MemoryStream(ToXlsx("cache entry " + key), writable: false))
                cache.SaveStream(ms, key);
            string? previous = _source.Uid;
            _source.Uid = key;
            if (filename != null) _source.FileName = filename;
            if (password != null) _source.PasswordSupplied = true;
            Register(previous);
        }

        public bool CheckInCacheForCollaborative(string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            return Lookup(this, uid) != null || (CacheImp?.IsExisted(uid) ?? false);
        }

        // ---- identifiers and URLs ----------------------------------------------------------

        /// <summary>The first 32 hex digits (lower case) of the SHA-256 of the UTF-8 file name.</summary>
        public static string GetUidForFile(string fileName)
        {
            if (fileName is null) throw new ArgumentNullException(nameof(fileName));
            return Sha256Hex(Encoding.UTF8.GetBytes(fileName));
        }

        private static string Sha256Hex(byte[] bytes) => Convert.ToHexStringLower(SHA256.HashData(bytes)).Substring(0, 32);

        public static WeftLoadFormat GetWeftLoadFormat(string extension) => LoadFormats.FromExtension(extension);

        public static string ImageUrlBase
        {
            get { lock (StoreGate) return _imageUrlBase; }
        }

        public static void SetImageUrlBase(string baseImageUrl)
        {
            if (baseImageUrl is null) throw new ArgumentNullException(nameof(baseImageUrl));
            lock (StoreGate) _imageUrlBase = baseImageUrl;
        }

        /// <summary>base + uid + delimiter + picid.</summary>
        public static string GetImageUrl(string uid, string picid, string delimiter)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            if (picid is null) throw new ArgumentNullException(nameof(picid));
            if (delimiter is null) throw new ArgumentNullException(nameof(delimiter));
            return ImageUrlBase + uid + delimiter + picid;
        }

        // ---- pictures and embedded objects -------------------------------------------------

        /// <summary>A new read-only stream of a picture of an open workbook, or null when the
        /// workbook or the picture is unknown.</summary>
        public static Stream? GetImageStream(string uid, string picid) => ImageStream(null, uid, picid, cached: false);

        /// <summary>A picture of the workbook that <see cref="Lookup"/> (or, when
        /// <paramref name="cached"/>, <see cref="LookupOrCached"/>) finds for the uid, or null.</summary>
        internal static Stream? ImageStream(VellumWorkbook? own, string uid, string picid, bool cached)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            if (picid is null) throw new ArgumentNullException(nameof(picid));
            VellumWorkbook? wb = cached ? LookupOrCached(own, uid) : Lookup(own, uid);
            WorkbookImage? img = wb?._data.Images.Find(i => i.PicId == picid);
            return img is null ? null : new MemoryStream(img.Data, writable: false);
        }

        /// <summary>The bytes of an embedded object, or null when there is none; the label
        /// becomes the object's own label when it has one and is left as given otherwise.</summary>
        public byte[]? GetOle(string? uid, string sheetname, int oleid, ref string? label)
        {
            if (sheetname is null) throw new ArgumentNullException(nameof(sheetname));
            VellumWorkbook wb = Resolve(uid);
            OleObject? o = wb._data.Oles.Find(x => x.Sheet == sheetname && x.Id == oleid);
            if (o is null) return null;
            label = o.Label ?? label;
            return (byte[])o.Data.Clone();
        }

        /// <summary>Inserts a picture read from the stream, or else from a data: URL, at the
        /// anchor that p gives ({"sheet","row","col"}, all optional). Answers
        /// {"picId","uid","sheet","row","col","size","url"}.</summary>
        public string InsertImage(string? uid, string? p, Stream? s, string? imageUrl)
        {
            VellumWorkbook wb = Resolve(uid);
            (string? sheet, int row, int col) = Anchor(wb, p);
            // A picture the workbook's JSON cannot carry is refused, before it is read where its size is known.
            if (s != null && s.CanSeek && s.Length - s.Position > Json.MaxBinaryBytes) throw TooLargePicture(s.Length - s.Position);
            byte[] bytes = s != null ? StreamBytes.ReadToEnd(s) : FromUrl(imageUrl);
            if (bytes.Length > Json.MaxBinaryBytes) throw TooLargePicture(bytes.Length);
            string picId = wb.NewPicId();
            wb._data.Images.Add(new WorkbookImage(picId, bytes, sheet, row, col));
            UpdateMonitor?.AfterUpdate("insert_image", wb.Uid, new ArrayList { picId });
            return Json.Object(("picId", picId), ("uid", uid), ("sheet", sheet), ("row", row), ("col", col),
                               ("size", bytes.Length), ("url", wb.Uid is null ? null : GetImageUrl(wb.Uid, picId, "/")));
        }

        /// <summary>Copies a picture: p is its picId, or {"picId", "sheet", "row", "col"} to
        /// anchor the copy elsewhere. Answers {"picId","from","uid","url"}.</summary>
        public string CopyImageOrShape(string? uid, string p)
        {
            if (p is null) throw new ArgumentNullException(nameof(p));
            VellumWorkbook wb = Resolve(uid);
            string from = p;
            string? sheet = null;
            int? row = null, col = null;
            if (p.TrimStart().StartsWith("{", StringComparison.Ordinal))
            {
                using JsonDocument doc = JsonDocument.Parse(p);
                from = Json.ReqString(doc.RootElement, "picId");
                sheet = Json.OptString(doc.RootElement, "sheet");
                if (doc.RootElement.TryGetProperty("row", out _)) row = Json.OptInt(doc.RootElement, "row");
                if (doc.RootElement.TryGetProperty("col", out _)) col = Json.OptInt(doc.RootElement, "col");
            }
            WorkbookImage src = wb._data.Images.Find(i => i.PicId == from)
                                ?? throw new KeyNotFoundException($"The workbook has no picture '{Formulas.Head(from)}'.");
            Sheet.CheckCell(row ?? src.Row, col ?? src.Col);
            string picId = wb.NewPicId();
            wb._data.Images.Add(new WorkbookImage(picId, (byte[])src.Data.Clone(), sheet ?? src.Sheet, row ?? src.Row, col ?? src.Col, src.ContentType)
            {
                Svg = src.Svg,
            });
            return Json.Object(("picId", picId), ("from", from), ("uid", uid),
                               ("url", wb.Uid is null ? null : GetImageUrl(wb.Uid, picId, "/")));
        }

        private string NewPicId()
        {
            int n = _data.Images.Count + 1;
            while (_data.Images.Exists(i => i.PicId == "pic" + n)) n++;
            return "pic" + n;
        }

        private static (string? Sheet, int Row, int Col) Anchor(VellumWorkbook wb, string? p)
        {
            string? first = wb._data.Sheets.Count > 0 ? wb._data.Sheets[0].Name : null;
            if (string.IsNullOrWhiteSpace(p)) return (first, 0, 0);
            using JsonDocument doc = JsonDocument.Parse(p);
            if (doc.RootElement.ValueKind != JsonValueKind.Object) throw new JsonException("The anchor must be a JSON object.");
            string? sheet = Json.OptString(doc.RootElement, "sheet") ?? first;
            if (sheet != null && wb._data.FindSheet(sheet) is null)
                throw new ArgumentException($"The workbook has no sheet named '{Formulas.Head(sheet)}'.", nameof(p));
            int row = Json.OptInt(doc.RootElement, "row"), col = Json.OptInt(doc.RootElement, "col");
            Sheet.CheckCell(row, col);   // a picture outside the sheet no file can show
            return (sheet, row, col);
        }

        private static ArgumentException TooLargePicture(long size) =>
            new ArgumentException($"The picture is {size} bytes, more than the {Json.MaxBinaryBytes} bytes of a picture the workbook's JSON can carry.");

        private static byte[] FromUrl(string? url)
        {
            if (url is null) throw new ArgumentException("Either an image stream or an image URL is required.");
            if (url.StartsWith("data:", StringComparison.OrdinalIgnoreCase))
            {
                int comma = url.IndexOf(',');
                if (comma < 0) throw new FormatException("The data: URL has no ','.");
                string meta = url.Substring(5, comma - 5);
                string payload = url.Substring(comma + 1);
                return meta.EndsWith(";base64", StringComparison.OrdinalIgnoreCase)
                    ? Convert.FromBase64String(payload)
                    : Encoding.UTF8.GetBytes(Uri.UnescapeDataString(payload));
            }
            if (url.StartsWith("http:", StringComparison.OrdinalIgnoreCase) || url.StartsWith("https:", StringComparison.OrdinalIgnoreCase))
                throw new NotSupportedException("Images cannot be fetched from the network: only data: URLs can be inserted.");
            throw new NotSupportedException($"The image URL '{Formulas.Head(url)}' is not supported (only data: URLs).");
        }

        // ---- updates -----------------------------------------------------------------------

        /// <summary>
        /// Applies one cell edit, p = {"sheet": name or index (default the first), "row","col"
        /// (0-based) or "cell": "D3", "value": text, number, boolean or null}, to the workbook
        /// with the uid (null: this one). A text starting with "=" is a formula, calculated by
        /// <see cref="CalculateEngine"/> when one is set. A cell of an array formula's range other
        /// than its first is refused (InvalidOperationException naming the range); an edit of
        /// the first cell replaces the array: that cell takes the edit as a plain cell and the
        /// range's other cells become empty. Every formula reading the cell, directly or through
        /// other formulas, on any sheet, is calculated again (<see cref="Recalculation"/>). An
        /// edit that raises changes nothing. Answers {"ok":true,"uid","sheet","cell","value",
        /// "formula","monitored","changed","notCalculated","circular"}: the other cells whose
        /// value changed [{"sheet","cell","value"}] (an array's emptied cells, then the formulas
        /// calculated again, in order), the formulas reading the edit that keep
        /// their value as the engine could not calculate them, and the formulas of circular
        /// references met (which get 0) [{"sheet","cell"}].
        /// </summary>
        public string UpdateCell(string p, string? uid)
        {
            if (p is null) throw new ArgumentNullException(nameof(p));
            using JsonDocument doc = JsonDocument.Parse(p);
            JsonElement e = doc.RootElement;
            if (e.ValueKind != JsonValueKind.Object) throw new JsonException("The cell update must be a JSON object.");
            VellumWorkbook wb = Resolve(uid);
            Sheet sheet = PickSheet(wb, e);
            int row, col;
            if (e.TryGetProperty("cell", out JsonElement cell) && cell.ValueKind == JsonValueKind.String)
                (row, col) = CellRef.Parse(cell.GetString()!);
            else
            {
                if (!e.TryGetProperty("row", out _) || !e.TryGetProperty("col", out _))
                    throw new JsonException("The cell update needs \"cell\" or both \"row\" and \"col\".");
                row = Json.OptInt(e, "row");
                col = Json.OptInt(e, "col");
            }
            object? value = e.TryGetProperty("value", out JsonElement v) ? Json.Scalar(v, "value") : null;
            string? formula = value is string s && s.Length > 1 && s[0] == '=' ? s : null;
            if (formula != null) Formulas.CheckLimits(formula);   // before the workbook changes
            Sheet.CheckCell(row, col);
            string a1 = CellRef.ToA1(row, col);
            // As in a spreadsheet, an array is changed whole: a cell of its range other than
            // the first is refused, and an edit of its first cell replaces it (its other cells,
            // its results, become empty).
            bool array = sheet.TryGetArrayHolding(row, col, out var first, out ArrayRange? range);
            if (array && first != (row, col))
                throw new InvalidOperationException($"Cannot change part of an array: {a1} is inside the array {Sheet.ArrayText(first, range!)}.");
            // Whatever fails below (the engine refusing the formula, the monitor) puts back what
            // the edit touched, so a refused edit changes nothing.
            Sheet.AreaContent before = array ? sheet.Save(row, col, range!.LastRow, range.LastCol) : sheet.Save(row, col, row, col);
            WeftUpdateMonitor? monitor = UpdateMonitor;
            Recalculation? recalculation = null;
            bool markedBefore = sheet.NeedsCalculation;
            try
            {
                if (array) sheet.RemoveArray(row, col);
                sheet.SetFormula(row, col, formula);
                if (formula != null)
                {
                    WeftAbstractCalculationEngine? engine = CalculateEngine;
                    if (engine != null)
                    {
                        WeftCalculationData data = WeftCalculationData.ForFormula(wb._data, sheet, row, col, formula);
                        engine.Calculate(data);
                        value = CellValues.Normalize(data.CalculatedValue);
                    }
                    else value = null;
                }
                sheet.SetCell(row, col, value);
                // A formula no engine calculated holds no value: a saved file asks for one.
                if (formula != null && CalculateEngine is null) sheet.NeedsCalculation = true;
                // The cells of the array's range emptied are changed too.
                var changed = new List<(Sheet, int, int)> { (sheet, row, col) };
                foreach (var kv in before.Cells)
                    if (kv.Key != (row, col)) changed.Add((sheet, kv.Key.Row, kv.Key.Col));
                recalculation = Recalculation.Run(wb._data, changed, CalculateEngine);
                // A cell of a circular reference (this one reading itself, say) gets 0.
                if (formula != null && recalculation.Circular.Contains((sheet, row, col))) value = sheet[row, col];
                monitor?.AfterUpdate("update_cell", wb.Uid, new ArrayList { sheet.Name + "!" + a1 });
            }
            catch
            {
                recalculation?.Undo();
                sheet.NeedsCalculation = markedBefore;
                sheet.Restore(before);
                throw;
            }
            finally
            {
                GC.KeepAlive(wb);  // see InUse
            }
            // About 48 bytes a cell named.
            long cells = (long)recalculation!.Changed.Count + recalculation.NotCalculated.Count + recalculation.Circular.Count + before.Cells.Count;
            int size = (int)Math.Min(1 << 28, 48 * cells + 256);
            return Json.Object(size, ("ok", true), ("uid", uid), ("sheet", sheet.Name), ("cell", a1),
                               ("value", value), ("formula", formula), ("monitored", monitor != null),
                               ("changed", recalculation!.ChangedCells(sheet, row, col, before.Cells)),
                               ("notCalculated", Recalculation.Cells(recalculation.NotCalculated)),
                               ("circular", Recalculation.Cells(recalculation.Circular)));
        }

        private static Sheet PickSheet(VellumWorkbook wb, JsonElement e)
        {
            if (!e.TryGetProperty("sheet", out JsonElement s) || s.ValueKind == JsonValueKind.Null)
                return wb._data.Sheets.Count > 0 ? wb._data.Sheets[0] : throw new InvalidOperationException("The workbook has no sheets.");
            if (s.ValueKind == JsonValueKind.Number)
            {
                if (!s.TryGetInt32(out int i) || i < 0 || i >= wb._data.Sheets.Count)
                    throw new ArgumentException($"The workbook has no sheet number {Formulas.Head(s.GetRawText())}.");
                return wb._data.Sheets[i];
            }
            if (s.ValueKind != JsonValueKind.String) throw new JsonException("\"sheet\" must be a name or an index.");
            string name = s.GetString()!;
            return wb._data.FindSheet(name) ?? throw new ArgumentException($"The workbook has no sheet named '{Formulas.Head(name)}'.");
        }
    }
}
