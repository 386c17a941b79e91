using System;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the wrapper objects and the type registry: objects with chosen
    /// equality and text, and hand-overs through the module's object rows (write row 1 and
    /// the type-object row) exactly as managed code makes them. Not part of the module's
    /// contract.
    /// </summary>
    public static unsafe class ObjectProbes
    {
        /// <summary>Kinds of <see cref="MakeObject"/>.</summary>
        public const int KindEqualsNull = 0, KindItem = 1, KindOtherItem = 2;

        /// <summary>0: <see cref="ProbeEqualsNull"/>; 1: <see cref="ProbeItem"/>;
        /// 2: <see cref="ProbeOtherItem"/>. A new handle, or null with a reported
        /// ArgumentOutOfRangeException for an unknown kind.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeObject(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    KindEqualsNull => new ProbeEqualsNull(),
                    KindItem => new ProbeItem(),
                    KindOtherItem => new ProbeOtherItem(),
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown object probe kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>Hands the handle over through write row 1 with the given managed type id
        /// (the module takes the handle over): the new reference the row returned, or null
        /// with the row's exception pending.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr WriteHandle(IntPtr handle, long typeId)
        {
            try
            {
                var row = (delegate* unmanaged<IntPtr, long, IntPtr>)PyApi.StaticRow(1, 0);
                return row(handle, typeId);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>Hands the handle over through the type-object row: the row's result, with
        /// the object (or null) stored in <paramref name="result"/>; -2 with a reported error
        /// when the row cannot be reached.</summary>
        [UnmanagedCallersOnly]
        public static int TryWriteHandle(IntPtr handle, long typeId, IntPtr* result)
        {
            try
            {
                if (result == null) throw new ArgumentNullException(nameof(result));
                var row = (delegate* unmanaged<IntPtr, long, IntPtr*, int>)PyApi.StaticRow(3, 0);
                return row(handle, typeId, result);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -2;
            }
        }
    }

    /// <summary>Equal to null only (so a comparison with None shows that the managed side
    /// received a null handle), hash 7, text "equals-null".</summary>
    public sealed class ProbeEqualsNull
    {
        public override bool Equals(object? obj) => obj is null;
        public override int GetHashCode() => 7;
        public override string ToString() => "equals-null";
    }

    /// <summary>A plain object of a type no wrapper type is registered for; text "item".</summary>
    public sealed class ProbeItem
    {
        public override string ToString() => "item";
    }

    /// <summary>A second plain probe type; text "other item".</summary>
    public sealed class ProbeOtherItem
    {
        public override string ToString() => "other item";
    }
}
