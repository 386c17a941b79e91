using System;
using System.Collections;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the array and array-list wrappers: a factory of real .NET arrays and
    /// ArrayLists, the capacity of an ArrayList, a switch that makes "EnsureCapacity" fail,
    /// and the list callback rows 10 and 11 driven from .NET. Not part of the module's
    /// contract.
    /// </summary>
    public static unsafe class ArrayProbes
    {
        /// <summary>Kinds of <see cref="MakeArray"/>.</summary>
        public const int ObjectArray = 0, EmptyArrayList = 1, ArrayListOfValues = 2, StringArray = 3, LongArray = 4,
            EmptyArray = 5;

        /// <summary>
        /// 0: object[] { 1, 2, 3, 4, 5 }; 1: an empty ArrayList (capacity 0); 2: ArrayList
        /// { 1 .. 7 }; 3: string[] { "b", "a", "c" }; 4: long[] { 3, 1, 2 } (stores only
        /// longs); 5: an empty object[]. Integers are longs, as Python ints arrive. A new
        /// handle, or null with a reported ArgumentOutOfRangeException for an unknown kind.
        /// </summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeArray(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    ObjectArray => new object?[] { 1L, 2L, 3L, 4L, 5L },
                    EmptyArrayList => new ArrayList(),
                    ArrayListOfValues => new ArrayList { 1L, 2L, 3L, 4L, 5L, 6L, 7L },
                    StringArray => new[] { "b", "a", "c" },
                    LongArray => new long[] { 3, 1, 2 },
                    EmptyArray => new object?[0],
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown array kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>The ArrayList's Capacity; -1 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int Capacity(IntPtr handle)
        {
            try { return Handles.Get<ArrayList>(handle).Capacity; }
            catch (Exception e) { PyApi.Report(e); return -1; }
        }

        /// <summary>While on, "EnsureCapacity" reports an OutOfMemoryException. Returns the
        /// previous setting.</summary>
        [UnmanagedCallersOnly]
        public static int SetCapacityFailure(int on)
        {
            bool previous = CollectionSwitches.FailCapacity;
            CollectionSwitches.FailCapacity = on != 0;
            return previous ? 1 : 0;
        }

        /// <summary>List row 10 (arrayList) or 11 (array): a new ArrayList or object[] of the
        /// longs 0 .. count-1 wrapped by the module; a negative count hands over the null
        /// handle. The new object, or null with the error pending.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr WrapThroughRow(int arrayList, int count)
        {
            try
            {
                IntPtr handle = IntPtr.Zero;
                if (count >= 0)
                {
                    var items = new object?[count];
                    for (int i = 0; i < count; i++) items[i] = (long)i;
                    handle = Handles.Add(arrayList != 0 ? new ArrayList(items) : items);
                }
                IntPtr row = PyRows.Row(PyRows.OListTable, arrayList != 0 ? 10 : 11);
                return ((delegate* unmanaged<IntPtr, IntPtr>)row)(handle);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }
    }
}
