using System;
using System.Collections;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the collection-base wrappers: factories of real
    /// System.Collections.CollectionBase and ReadOnlyCollectionBase subclasses. Not part of
    /// the module's contract.
    /// </summary>
    public static unsafe class CollectionBaseProbes
    {
        /// <summary>Kinds of <see cref="Make"/>.</summary>
        public const int ColBaseEmpty = 0, ColBaseOfValues = 1, RoColBaseOfValues = 2, PlainList = 3,
            ColBaseOfInts = 4;

        /// <summary>
        /// 0: an empty CollectionBase subclass taking any item; 1: the same holding 1, 2, 3;
        /// 2: a ReadOnlyCollectionBase subclass holding 1, 2, "a", 2; 3: an ArrayList { 1, 2 }
        /// (an IList that is no collection base); 4: a CollectionBase subclass whose OnValidate
        /// refuses anything but a long with ArgumentException("only integers"). Integers are
        /// stored as long, as the list entry points store Python ints. A new handle, or null
        /// with a reported ArgumentOutOfRangeException for an unknown kind.
        /// </summary>
        [UnmanagedCallersOnly]
        public static IntPtr Make(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    ColBaseEmpty => new ProbeCollection(),
                    ColBaseOfValues => new ProbeCollection(1L, 2L, 3L),
                    RoColBaseOfValues => new ProbeReadOnlyCollection(1L, 2L, "a", 2L),
                    PlainList => new ArrayList { 1L, 2L },
                    ColBaseOfInts => new IntegerCollection(),
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown collection-base kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        private class ProbeCollection : CollectionBase
        {
            public ProbeCollection(params object?[] items)
            {
                foreach (object? item in items) List.Add(item);
            }
        }

        private sealed class IntegerCollection : ProbeCollection
        {
            protected override void OnValidate(object value)
            {
                base.OnValidate(value);
                if (value is not long) throw new ArgumentException("only integers");
            }
        }

        private sealed class ProbeReadOnlyCollection : ReadOnlyCollectionBase
        {
            public ProbeReadOnlyCollection(params object?[] items)
            {
                foreach (object? item in items) InnerList.Add(item);
            }
        }
    }
}
