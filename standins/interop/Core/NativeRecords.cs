using System;
using System.Runtime.InteropServices;

namespace Orlask.Bindery.Core
{
    /// <summary>Tagged argument record: 32-bit kind, 4 bytes padding, 64-bit payload
    /// (a borrowed Python object or a managed handle, as the kind says).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct VariantArg
    {
        public int Kind;
        public IntPtr Payload;
    }

    /// <summary>Borrowed view of a Python str: length in code points (-1 = null string),
    /// bytes per code point (1 Latin-1, 2 UCS-2, 4 UCS-4) and the str's own storage.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct PyStringArg
    {
        public int Length;
        public int Width;
        public void* Data;
    }

    /// <summary>Borrowed view of a bytes-like object: acquired flag, length (-1 = None), data.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct PyBytesArg
    {
        public int Acquired;
        public int Length;
        public void* Data;
    }

    /// <summary>Out-record of a returned object: handle and managed type id.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct PyObjectOutArg
    {
        public IntPtr Handle;
        public long TypeId;
    }

    /// <summary>Out-record of a returned collection or stream: kind (0 class handle,
    /// 1 struct handle, 2 Python object), the handle or object, and the managed type id.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct PyCollectionArg
    {
        public int Kind;
        public IntPtr Payload;
        public long TypeId;
    }

    /// <summary>Kinds of the typed converters (interfaces, collections, arrays, streams, handles).</summary>
    public static class HandleKind
    {
        public const int ClassHandle = 0;
        public const int StructHandle = 1;
        public const int PythonObject = 2;
        public const int PythonSequence = 3;
    }
}
