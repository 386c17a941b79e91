using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes of the stand-in, bound like any entry point (through the wrapper's
    /// coreclr_wrap_create_delegate from C++, or from Python with ctypes). Not part of the
    /// module's contract. See README.md in this folder.
    /// </summary>
    public static unsafe class StubProbes
    {
        /// <summary>Kinds of <see cref="MakeProbeObject"/>.</summary>
        public const int KindHello = 0, KindList = 1, KindThrower = 2, KindHashMinusOne = 3,
            KindMemoryStream = 4, KindPoint = 5, KindBoxedInt = 6, KindNullToString = 7,
            KindDecimal = 8;

        [UnmanagedCallersOnly]
        public static int LiveHandles() => Handles.Live;

        [UnmanagedCallersOnly]
        public static int BadFrees() => Handles.BadFrees;

        [UnmanagedCallersOnly]
        public static int NullFrees() => Handles.NullFrees;

        [UnmanagedCallersOnly]
        public static int InitServicesCalls() => ExchangeHost.InitServicesCalls;

        /// <summary>Managed exceptions that could not be reported through the exception callback.</summary>
        [UnmanagedCallersOnly]
        public static int UnreportedErrors() => PyApi.Unreported;

        /// <summary>A new handle of a probe object (kinds in README.md); null with a reported
        /// ArgumentOutOfRangeException for an unknown kind.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeProbeObject(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    KindHello => "hello",
                    KindList => new List<object> { 1, 2, 3 },
                    KindThrower => new ProbeThrower(),
                    KindHashMinusOne => new ProbeHashMinusOne(),
                    KindMemoryStream => new MemoryStream(new byte[] { 1, 2, 3 }),
                    KindPoint => new ProbePoint(3, 4),
                    KindBoxedInt => 42,
                    KindNullToString => new ProbeNullToString(),
                    KindDecimal => 12.50m,
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown probe object kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>The managed type id of the handle's object; 0 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static long HandleTypeId(IntPtr handle)
        {
            try
            {
                return TypeIds.OfObject(Handles.Get(handle));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>1 when the handle's object is disposed (a MemoryStream that can no longer
        /// read, or a probe disposable), 0 when not, -1 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int IsDisposed(IntPtr handle)
        {
            try
            {
                return Handles.Get(handle) switch
                {
                    MemoryStream ms => ms.CanRead ? 0 : 1,
                    ProbeThrower t => t.DisposeCalls > 0 ? 1 : 0,
                    object o => throw new ArgumentException($"{o.GetType().FullName} is not a probe disposable."),
                };
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>Throws InvalidOperationException with the given message, which the
        /// catch-all reports through the exception callback.</summary>
        [UnmanagedCallersOnly]
        public static void RaiseProbe(PyStringArg* message)
        {
            try
            {
                throw new InvalidOperationException(PyApi.Decode(message));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>Decodes the view and builds it back with the str builder: 1 and a new str,
        /// 2 and a new None for the null string, 0 on failure (pending exception).</summary>
        [UnmanagedCallersOnly]
        public static int EchoString(PyStringArg* text, IntPtr* result)
        {
            try
            {
                if (result == null) throw new ArgumentNullException(nameof(result));
                string? s = PyApi.Decode(text);
                if (s is null)
                {
                    *result = PyApi.None();
                    return 2;
                }
                *result = PyApi.NewStr(s);
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>As EchoString through the unraisable str builder: 1 and a new str, 0 and
        /// null when the builder failed (it reported the error as unraisable).</summary>
        [UnmanagedCallersOnly]
        public static int EchoStringUnraisable(PyStringArg* text, IntPtr* result)
        {
            try
            {
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = PyApi.NewStrOrNull(PyApi.Decode(text) ?? string.Empty);
                return *result != IntPtr.Zero ? 1 : 0;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>The code units of the decoded view, as a new bytearray of UTF-16LE bytes
        /// (shows exactly what the managed side received); 0 on failure.</summary>
        [UnmanagedCallersOnly]
        public static int StringUnits(PyStringArg* text, IntPtr* result)
        {
            try
            {
                if (result == null) throw new ArgumentNullException(nameof(result));
                string s = PyApi.Decode(text) ?? throw new ArgumentNullException(nameof(text), "Null string.");
                *result = PyApi.NewBytes(MemoryMarshal.AsBytes(s.AsSpan()));
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>Takes over the pending Python exception through catch-and-clear:
        /// 1 and a new str with its text, 0 when none was pending (nothing stored).</summary>
        [UnmanagedCallersOnly]
        public static int TakePyError(IntPtr* result)
        {
            try
            {
                if (result == null) throw new ArgumentNullException(nameof(result));
                string? text = PyApi.TakePythonError();
                if (text is null) return 0;
                *result = PyApi.NewStr(text);
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>A single registered callback as stored: 0 exception, 1 catch-and-clear,
        /// 2 UTF-16 builder, 3 str builder, 4 unraisable str builder, 5 bytes builder,
        /// 6 object API table, 7 static tables, 8 generic tables.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr RegisteredCallback(int which) => which switch
        {
            0 => (IntPtr)PyApi.OnClrException,
            1 => (IntPtr)PyApi.CatchAndClear,
            2 => (IntPtr)PyApi.U16Builder,
            3 => (IntPtr)PyApi.StrBuilder,
            4 => (IntPtr)PyApi.UnraisableStrBuilder,
            5 => (IntPtr)PyApi.BytesBuilder,
            6 => (IntPtr)PyApi.ObjApiTable,
            7 => (IntPtr)PyApi.StaticTables,
            8 => (IntPtr)PyApi.GenericTables,
            _ => IntPtr.Zero,
        };

        /// <summary>Row (0-based) of static table (0-based) as stored; null with a reported
        /// error when out of range or not registered.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr StaticRow(int table, int row)
        {
            try
            {
                return PyApi.StaticRow(table, row);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>The row of generic table 0 (list) or 1 (sequence); null with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr GenericRow(int table)
        {
            try
            {
                return PyApi.GenericRow(table);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }
    }

    /// <summary>Probe object whose ToString, GetHashCode, Equals and Dispose throw.</summary>
    public sealed class ProbeThrower : IDisposable
    {
        public int DisposeCalls { get; private set; }
        public override string ToString() => throw new InvalidOperationException("ToString probe failure");
        public override int GetHashCode() => throw new InvalidOperationException("GetHashCode probe failure");
        public override bool Equals(object? obj) => throw new InvalidOperationException("Equals probe failure");

        public void Dispose()
        {
            DisposeCalls++;
            throw new InvalidOperationException("Dispose probe failure");
        }
    }

    /// <summary>Probe object whose hash is -1 (the module maps it to -2).</summary>
    public sealed class ProbeHashMinusOne
    {
        public override int GetHashCode() => -1;
        public override bool Equals(object? obj) => obj is ProbeHashMinusOne;
        public override string ToString() => "ProbeHashMinusOne";
    }

    /// <summary>Probe object whose ToString returns null.</summary>
    public sealed class ProbeNullToString
    {
        public override string? ToString() => null;
    }

    /// <summary>Probe struct (value equality, "(X, Y)" text).</summary>
    public struct ProbePoint : IEquatable<ProbePoint>
    {
        public int X;
        public int Y;
        public ProbePoint(int x, int y) { X = x; Y = y; }
        public bool Equals(ProbePoint other) => X == other.X && Y == other.Y;
        public override bool Equals(object? obj) => obj is ProbePoint p && Equals(p);
        public override int GetHashCode() => HashCode.Combine(X, Y);
        public override string ToString() => $"({X}, {Y})";
    }
}
