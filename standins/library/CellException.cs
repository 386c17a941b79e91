// The error of one cell, with its kind.
using System;

namespace Orlask.SheetVellum
{
    /// <summary>The error of one cell, with its kind.</summary>
    public class WeftCellException : Exception
    {
        public WeftCellException(WeftExceptionType code, string message) : base(message)
        {
            Code = code;
        }

        public WeftExceptionType Code { get; }

        /// <summary>The message alone.</summary>
        public override string ToString() => Message;
    }
}
