using System;

namespace Orlask.Bindery.Core
{
    /// <summary>
    /// Switches that make the stand-in misbehave in ways the real assembly may, for tests:
    /// <list type="bullet">
    /// <item>SVSTUB_START_RAISE=&lt;entry&gt;: the named callback setter of ExchangeHost (or
    /// InitServices) reports an InvalidOperationException "&lt;entry&gt; refused by the
    /// stand-in" through the exception callback after doing its work.</item>
    /// <item>SVSTUB_TRUE_BYTE=&lt;n&gt;: generated members and ObjectHost equality answer true
    /// with the byte n instead of 1.</item>
    /// <item>SVSTUB_WRITE_NOTHING=&lt;entry&gt;: the named entry point with an out-record
    /// returns without writing to it.</item>
    /// </list>
    /// </summary>
    public static class FaultSwitches
    {
        private static readonly string? RaiseIn = Environment.GetEnvironmentVariable("SVSTUB_START_RAISE");
        private static readonly string? SilentEntry = Environment.GetEnvironmentVariable("SVSTUB_WRITE_NOTHING");

        public static readonly byte TrueByte =
            byte.TryParse(Environment.GetEnvironmentVariable("SVSTUB_TRUE_BYTE"), out byte b) && b != 0 ? b : (byte)1;

        public static void AfterStartStep(string entry)
        {
            if (RaiseIn != null && RaiseIn == entry)
                PyApi.Report(new InvalidOperationException(entry + " refused by the stand-in"));
        }

        public static bool WritesNothing(string entry) => SilentEntry != null && SilentEntry == entry;
    }
}
