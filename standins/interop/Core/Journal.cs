using System;
using System.IO;

namespace Orlask.Bindery.Core
{
    /// <summary>
    /// Call journal for tests: when SVSTUB_MANAGED_JOURNAL names a file, every entry point
    /// appends one line "&lt;Class&gt;.&lt;Method&gt;[ detail]" in call order. Writing never
    /// fails an entry point.
    /// </summary>
    public static class Journal
    {
        private static readonly object Gate = new object();
        private static readonly string? Path = Read();

        private static string? Read()
        {
            try
            {
                string? p = Environment.GetEnvironmentVariable("SVSTUB_MANAGED_JOURNAL");
                return string.IsNullOrEmpty(p) ? null : p;
            }
            catch
            {
                return null;
            }
        }

        public static bool Enabled => Path != null;

        public static void Call(string line)
        {
            if (Path == null) return;
            try
            {
                lock (Gate) File.AppendAllText(Path, line + "\n");
            }
            catch
            {
                // The journal is a test aid; losing a line must not change behaviour.
            }
        }
    }
}
