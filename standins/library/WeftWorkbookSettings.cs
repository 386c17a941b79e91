// The calculation and document settings of a workbook.
using System.Globalization;

namespace Orlask.SheetVellum
{
    /// <summary>Calculation and document settings of a workbook. The xlsx writer honours
    /// <see cref="Date1904"/> and <see cref="Author"/>; the xlsx reader fills them from the file.</summary>
    public class WeftWorkbookSettings
    {
        public int MaxIteration { get; set; } = 100;
        public bool Iteration { get; set; }
        public bool ForceFullCalculate { get; set; }
        public bool CreateCalcChain { get; set; } = true;
        public bool ReCalculateOnOpen { get; set; } = true;
        public bool PrecisionAsDisplayed { get; set; }
        public bool Date1904 { get; set; }
        public bool EnableMacros { get; set; }
        public bool CheckCustomNumberFormat { get; set; }
        public string? Author { get; set; }

        public override string ToString() => string.Format(CultureInfo.InvariantCulture,
            "WeftWorkbookSettings(author={0}, date1904={1}, maxIteration={2})",
            Author ?? "null", Date1904, MaxIteration);
    }
}
