// The enumerations of the API (load formats, cell error kinds) and the names of load formats.
namespace Orlask.SheetVellum
{
    /// <summary>Workbook formats known to the API. Only AUTO, CSV, TSV and XLSX can be loaded
    /// by this library; the others are refused with a NotSupportedException.</summary>
    public enum WeftLoadFormat
    {
        Auto = 0,
        Csv = 1,
        Excel97To2003 = 5,
        Xlsx = 6,
        Tsv = 11,
        TabDelimited = 11,
        Html = 12,
        MHtml = 13,
        Ods = 14,
        SpreadsheetML = 15,
        Xlsb = 16,
        Numbers = 56,
        Fods = 59,
        Sxc = 60,
        Unknown = 255,
    }

    /// <summary>Kinds of cell errors.</summary>
    public enum WeftExceptionType
    {
        Chart = 0,
        DataType = 1,
        DataValidation = 2,
        ConditionalFormatting = 3,
        FileFormat = 4,
        Formula = 5,
        InvalidData = 6,
        InvalidOperator = 7,
        IncorrectPassword = 8,
        Limitation = 10,
        PageSetup = 11,
        PivotTable = 12,
        Shape = 13,
        Sparkline = 14,
        SheetName = 15,
        SheetType = 16,
        Interrupted = 17,
        IO = 18,
        Permission = 19,
        UnsupportedFeature = 20,
        UnsupportedStream = 21,
        UndisclosedInformation = 22,
    }

    /// <summary>Names of the load formats as the JSON and the error messages show them.</summary>
    public static class LoadFormats
    {
        public static string Name(WeftLoadFormat format) => (int)format switch
        {
            0 => "AUTO",
            1 => "CSV",
            5 => "EXCEL_97_TO_2003",
            6 => "XLSX",
            11 => "TSV",
            12 => "HTML",
            13 => "M_HTML",
            14 => "ODS",
            15 => "SPREADSHEET_ML",
            16 => "XLSB",
            56 => "NUMBERS",
            59 => "FODS",
            60 => "SXC",
            255 => "UNKNOWN",
            int other => "WeftLoadFormat(" + other.ToString(System.Globalization.CultureInfo.InvariantCulture) + ")",
        };

        /// <summary>The format of a file extension (with or without the dot, any case; a full
        /// file name is accepted too). No extension or ".txt" gives AUTO (decided by content);
        /// an extension the API does not know gives UNKNOWN.</summary>
        public static WeftLoadFormat FromExtension(string extension)
        {
            if (extension is null) throw new System.ArgumentNullException(nameof(extension));
            string e = extension.Trim();
            int dot = e.LastIndexOf('.');
            if (dot >= 0) e = e.Substring(dot + 1);
            switch (e.ToLowerInvariant())
            {
                case "":
                case "txt":
                    return WeftLoadFormat.Auto;
                case "csv":
                    return WeftLoadFormat.Csv;
                case "xlsx":
                case "xlsm":
                case "xltx":
                case "xltm":
                    return WeftLoadFormat.Xlsx;
                case "xls":
                case "xlt":
                    return WeftLoadFormat.Excel97To2003;
                case "tsv":
                case "tab":
                    return WeftLoadFormat.Tsv;
                case "htm":
                case "html":
                    return WeftLoadFormat.Html;
                case "mht":
                case "mhtml":
                    return WeftLoadFormat.MHtml;
                case "ods":
                    return WeftLoadFormat.Ods;
                case "xml":
                    return WeftLoadFormat.SpreadsheetML;
                case "xlsb":
                    return WeftLoadFormat.Xlsb;
                case "numbers":
                    return WeftLoadFormat.Numbers;
                case "fods":
                    return WeftLoadFormat.Fods;
                case "sxc":
                    return WeftLoadFormat.Sxc;
                default:
                    return WeftLoadFormat.Unknown;
            }
        }
    }
}
