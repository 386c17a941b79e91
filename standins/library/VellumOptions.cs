// The settings of one options object, as Config holds them for the process.
using System;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// Options of one object: the settings of <see cref="Config"/> as instance properties
    /// (the same starting values and the same refusals), the font folders (the array itself
    /// is kept, so changes made through it are seen here) and the cache implementation.
    /// </summary>
    public sealed class VellumOptions
    {
        private int _loadTimeOut = 120;

        public bool SaveHtmlAsZip { get; set; }
        public bool SkipInvisibleShapes { get; set; } = true;
        public bool LazyLoading { get; set; }
        public bool SameImageDetecting { get; set; } = true;
        public bool AutoOptimizeForLargeCells { get; set; }
        public bool IslimitShapeOrImage { get; set; }
        public int MaxShapeOrImageCount { get; set; } = 100;
        public int MaxTotalShapeOrImageCount { get; set; } = 1000;
        public int MaxShapeOrImageWidthOrHeight { get; set; } = 5000;
        public int MaxPdfSaveSeconds { get; set; } = 300;
        public bool IgnoreEmptyContent { get; set; }
        public bool UsePrintArea { get; set; }
        public bool IsCollaborative { get; set; }
        public bool ShowChartSheet { get; set; } = true;
        public int EmptySheetMaxRow { get; set; } = 1048576;
        public int EmptySheetMaxCol { get; set; } = 16384;
        public string? PictureCacheDirectory { get; set; }
        public string? FileCacheDirectory { get; set; }
        public string?[]? FontFolders { get; set; }
        public string? BaseRouteName { get; set; } = "/vellum";
        public WeftCacheForStream? CacheImp { get; set; }

        public int LoadTimeOut
        {
            get => _loadTimeOut;
            set => _loadTimeOut = Config.CheckedLoadTimeOut(value);
        }

    }
}
