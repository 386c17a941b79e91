// The service of the browser control over the open workbooks and the cache, and its controller.
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using Orlask.SheetVellum.Formats;

namespace Orlask.SheetVellum
{
    /// <summary>The server side of the browser control: what its requests ask of the open
    /// workbooks, the cache and the pictures.</summary>
    public interface IVellumService
    {
        string UpdateCell(string p, string uid);
        bool CheckInCacheForCollaborative(string uid);
        void DetailStreamJsonWithUid(Stream stream, string filePath, string uid);
        void DetailStreamJson(Stream stream, string filePath);
        void LazyLoadingStreamJson(Stream stream, string sheetName, string uid);
        string AddImageByURL(string p, string uid, string imageurl);
        string CopyImage(string p, string uid);
        string Load(string uid, string filename);
        Stream? Image(string uid, string picid);
        byte[]? Ole(string uid, string sheet, int oleid, ref string? filename);
        string ImageUrl(string baseUrl, string picid, string uid);
        Stream? GetFile(string fileid);
        string Download(string p, string uid, string filename);
    }

    /// <summary>
    /// The service over the process-wide store of open workbooks (<see cref="VellumWorkbook.FindOpen"/>)
    /// and <see cref="VellumWorkbook.CacheImp"/>: every uid names an open workbook, or one the
    /// service opens from the cache. A service made from a workbook (the explicit conversion)
    /// answers with that workbook for its uid (in every method, also when another workbook
    /// took the same uid) and when it has no uid yet.
    /// </summary>
    public class VellumService : IVellumService, IDisposable
    {
        private readonly VellumWorkbook? _home;

        public VellumService() { }

        private VellumService(VellumWorkbook home) { _home = home; }

        /// <summary>A service whose home is the workbook.</summary>
        public static explicit operator VellumService(VellumWorkbook workbook) =>
            new VellumService(workbook ?? throw new ArgumentNullException(nameof(workbook)));

        /// <summary>A disposed service answers nothing more and no controller takes it.</summary>
        public void Dispose() => IsDisposed = true;

        public bool IsDisposed { get; private set; }

        /// <summary>The workbook with the uid, found as every method of the service finds it: the
        /// home workbook for null and for its own uid, else the open workbook with the uid, else
        /// the cached one, reopened.</summary>
        private VellumWorkbook Workbook(string? uid)
        {
            if (IsDisposed) throw new ObjectDisposedException(nameof(VellumService));
            if (uid is null) return _home ?? throw new ArgumentNullException(nameof(uid), "A uid is required.");
            return VellumWorkbook.LookupOrCached(_home, uid)
                   ?? throw new KeyNotFoundException($"No open or cached workbook has the uid '{Formulas.Head(uid)}'.");
        }

        /// <summary>The home workbook for its own uid, else the open workbook with the uid, or null.</summary>
        private VellumWorkbook? FindOpen(string uid) => VellumWorkbook.Lookup(_home, uid);

        public bool CheckInCacheForCollaborative(string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            return FindOpen(uid) != null || (VellumWorkbook.CacheImp?.IsExisted(uid) ?? false);
        }

        public string UpdateCell(string p, string uid) => Workbook(uid).UpdateCell(p, uid);

        /// <summary>The JSON of the workbook with the uid, opening the file at the path under
        /// that uid when none is open; the path is the JSON's file name.</summary>
        public void DetailStreamJsonWithUid(Stream stream, string filePath, string uid)
        {
            if (stream is null) throw new ArgumentNullException(nameof(stream));
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            VellumWorkbook wb = FindOpen(uid) ?? VellumWorkbook.OpenFileUnlessOpen(uid, filePath);
            Write(stream, wb.ExportToJson(filePath));
        }

        /// <summary>The JSON of the file at the path, opened under its own uid.</summary>
        public void DetailStreamJson(Stream stream, string filePath)
        {
            if (stream is null) throw new ArgumentNullException(nameof(stream));
            Write(stream, Open(null, filePath).ExportToJson());
        }

        public void LazyLoadingStreamJson(Stream stream, string sheetName, string uid) =>
            Workbook(uid).LazyLoadingStream(stream, uid, sheetName);

        public string AddImageByURL(string p, string uid, string imageurl) =>
            Workbook(uid).InsertImage(uid, p, null, imageurl);

        public string CopyImage(string p, string uid) => Workbook(uid).CopyImageOrShape(uid, p);

        /// <summary>Opens the file under the uid and answers its JSON.</summary>
        public string Load(string uid, string filename) => Open(uid, filename).ExportToJson();

        public Stream? Image(string uid, string picid) => VellumWorkbook.ImageStream(_home, uid, picid, cached: true);

        public byte[]? Ole(string uid, string sheet, int oleid, ref string? filename) =>
            Workbook(uid).GetOle(uid, sheet, oleid, ref filename);

        public string ImageUrl(string baseUrl, string picid, string uid)
        {
            if (baseUrl is null) throw new ArgumentNullException(nameof(baseUrl));
            if (picid is null) throw new ArgumentNullException(nameof(picid));
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            return baseUrl + uid + "/" + picid;
        }

        /// <summary>A cached file by its id, or null.</summary>
        public Stream? GetFile(string fileid)
        {
            if (fileid is null) throw new ArgumentNullException(nameof(fileid));
            return VellumWorkbook.CacheImp?.LoadStream(fileid);
        }

        /// <summary>Exports the workbook in the format of the file name's extension (xlsx,
        /// csv, tsv, html or pdf) into the cache under the file name; answers
        /// {"p","uid","filename","size"}.</summary>
        public string Download(string p, string uid, string filename)
        {
            if (filename is null) throw new ArgumentNullException(nameof(filename));
            VellumWorkbook wb = Workbook(uid);
            byte[] bytes = Path.GetExtension(filename).ToLowerInvariant() switch
            {
                ".xlsx" => wb.ToXlsx(filename),
                ".csv" => wb.ToDelimited(','),
                ".tsv" => wb.ToDelimited('\t'),
                ".html" => Encoding.UTF8.GetBytes(wb.ToHtml()),
                ".pdf" => wb.ToPdf(),
                string ext => throw new NotSupportedException($"Downloading as '{Formulas.Head(ext)}' is not supported by this stand-in."),
            };
            WeftCacheForStream cache = VellumWorkbook.CacheImp ?? throw new InvalidOperationException("No cache is set (VellumWorkbook.CacheImp is null).");
            using (var ms = new MemoryStream(bytes, writable: false)) cache.SaveStream(ms, filename);
            return Formats.Json.Object(("p", p), ("uid", uid), ("filename", filename), ("size", bytes.Length));
        }

        private VellumWorkbook Open(string? uid, string filePath)
        {
            if (filePath is null) throw new ArgumentNullException(nameof(filePath));
            if (_home != null && (uid is null || uid == _home.Uid) && _home.FileName == filePath) return _home;
            // A file the service opens without a uid is named by the file's own uid, as the
            // cache names it, and held in the store until it is replaced or closed.
            var wb = new VellumWorkbook();
            wb.ImportExcelFile(uid ?? VellumWorkbook.GetUidForFile(filePath), filePath);
            return wb;
        }

        private static void Write(Stream stream, string json)
        {
            if (!stream.CanWrite) throw new NotSupportedException("The stream cannot be written.");
            byte[] b = Encoding.UTF8.GetBytes(json);
            stream.Write(b, 0, b.Length);
            stream.Flush();
        }

        public override string ToString() =>
            _home is null ? "VellumService" : $"VellumService(workbook={_home.Uid ?? "null"})";
    }

    /// <summary>A controller around a service (null for none).</summary>
    public class VellumControllerBase
    {
        public VellumControllerBase(IVellumService? vellumService)
        {
            if (vellumService is VellumService { IsDisposed: true })
                throw new ObjectDisposedException(nameof(VellumService), "The service has been disposed.");
            Service = vellumService;
        }

        public IVellumService? Service { get; }

        public override string ToString() => $"VellumControllerBase(service={Service?.ToString() ?? "null"})";
    }
}
