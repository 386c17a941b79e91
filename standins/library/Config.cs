// The process-wide settings of the library.
using System;
using System.Collections.Generic;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// The process-wide settings of the library: one value of each per process, with
    /// non-trivial starting values for some. A negative load time-out is refused
    /// (<see cref="ArgumentOutOfRangeException"/>).
    /// The font folders set last are kept with their recursion flag.
    /// </summary>
    public sealed class Config
    {
        private static int _loadTimeOut = 120;

        public static bool SaveHtmlAsZip { get; set; }
        public static bool SkipInvisibleShapes { get; set; } = true;
        public static bool LazyLoading { get; set; }
        public static bool SameImageDetecting { get; set; } = true;
        public static bool AutoOptimizeForLargeCells { get; set; }
        public static bool IslimitShapeOrImage { get; set; }
        public static int MaxShapeOrImageCount { get; set; } = 100;
        public static int MaxTotalShapeOrImageCount { get; set; } = 1000;
        public static int MaxShapeOrImageWidthOrHeight { get; set; } = 5000;
        public static int MaxPdfSaveSeconds { get; set; } = 300;
        public static bool IgnoreEmptyContent { get; set; }
        public static bool UsePrintArea { get; set; }
        public static bool IsCollaborative { get; set; }
        public static bool ShowChartSheet { get; set; } = true;
        public static int EmptySheetMaxRow { get; set; } = 1048576;
        public static int EmptySheetMaxCol { get; set; } = 16384;
        public static string? PictureCacheDirectory { get; set; }
        public static string? FileCacheDirectory { get; set; }
        public static string? BaseRouteName { get; set; } = "/vellum";

        public static int LoadTimeOut
        {
            get => _loadTimeOut;
            set => _loadTimeOut = CheckedLoadTimeOut(value);
        }

        /// <summary>A load time-out as given; a negative one is refused.</summary>
        internal static int CheckedLoadTimeOut(int value) => value >= 0 ? value
            : throw new ArgumentOutOfRangeException(nameof(LoadTimeOut), value, "The load time-out cannot be negative.");


        /// <summary>The folders of the last SetFontFolder(s) call (a copy), and its flag.</summary>
        public static IReadOnlyList<string?> FontFolders { get; private set; } = Array.Empty<string?>();
        public static bool FontFoldersRecursive { get; private set; }

        public static void SetFontFolder(string? fontFolder, bool recursive) =>
            SetFontFolders(new[] { fontFolder }, recursive);

        public static void SetFontFolders(string?[]? fontFolders, bool recursive)
        {
            FontFolders = fontFolders is null ? Array.Empty<string?>() : (string?[])fontFolders.Clone();
            FontFoldersRecursive = recursive;
        }
    }
}
