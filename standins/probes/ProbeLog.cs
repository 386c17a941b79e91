using System;
using System.Collections.Generic;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>Lines that a probe's recording objects write, handed over to Python in one str.</summary>
    internal sealed class ProbeLog
    {
        private readonly List<string> _lines = new List<string>();

        public void Record(string line)
        {
            lock (_lines) _lines.Add(line);
        }

        /// <summary>A new str with the lines recorded since the last call, joined by newlines;
        /// the log is emptied. Null with an error pending when the str cannot be built.</summary>
        public IntPtr Take()
        {
            try
            {
                string text;
                lock (_lines)
                {
                    text = string.Join("\n", _lines);
                    _lines.Clear();
                }
                return PyApi.NewStr(text);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }
    }
}
