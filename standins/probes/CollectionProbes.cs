using System;
using System.Collections;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Globalization;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the variant converter and the collection and list wrappers: factories
    /// of real .NET collections (a new handle, or null with a reported
    /// ArgumentOutOfRangeException for an unknown kind), a reader of what .NET received in
    /// a variant record, the decline switch and call log of the list entry points, and a
    /// managed entry point with a by-reference string parameter. Not part of the module's
    /// contract.
    /// </summary>
    public static unsafe class CollectionProbes
    {
        /// <summary>Kinds of <see cref="MakeCollection"/>.</summary>
        public const int ListEmpty = 0, ArrayListEmpty = 1, ReadOnly = 2, FixedArray = 3, ThrowingItems = 4,
            ShortEnumeration = 5, LongEnumeration = 6, QueueOfValues = 7, ListOfValues = 8;

        /// <summary>
        /// 0: an empty List&lt;object&gt;; 1: an empty ArrayList; 2: ReadOnlyCollection&lt;object&gt;
        /// { 1, 2, 3 }; 3: object[] { 1, 2, 3 } (a fixed-size IList); 4: an IList of three
        /// items whose indexer get throws InvalidOperationException("item probe failure");
        /// 5: an ICollection whose Count is 3 while it enumerates 1, 2; 6: Count 2, enumerates
        /// 1, 2, 3; 7: Queue&lt;object&gt; { 1, 2, "a", 2 } (an ICollection, not an IList);
        /// 8: List&lt;object&gt; { 1, 2, 3 }. Integers are stored as long, as the list entry
        /// points store Python ints.
        /// </summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeCollection(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    ListEmpty => new List<object?>(),
                    ArrayListEmpty => new ArrayList(),
                    ReadOnly => new ReadOnlyCollection<object?>(new List<object?> { 1L, 2L, 3L }),
                    FixedArray => new object?[] { 1L, 2L, 3L },
                    ThrowingItems => new ThrowingItemList(),
                    ShortEnumeration => new MiscountedCollection(3, new object[] { 1L, 2L }),
                    LongEnumeration => new MiscountedCollection(2, new object[] { 1L, 2L, 3L }),
                    QueueOfValues => new Queue<object?>(new object?[] { 1L, 2L, "a", 2L }),
                    ListOfValues => new List<object?> { 1L, 2L, 3L },
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown collection kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>Makes "MpSetItems" and "SqInplaceConcat" decline (non-zero) or work (0);
        /// returns the previous setting.</summary>
        [UnmanagedCallersOnly]
        public static int SetDecline(int on)
        {
            int previous = CollectionSwitches.Decline ? 1 : 0;
            CollectionSwitches.Decline = on != 0;
            return previous;
        }

        /// <summary>Starts (or restarts) the call log of the collection entry points.</summary>
        [UnmanagedCallersOnly]
        public static void StartCallLog() => CollectionSwitches.StartLog();

        /// <summary>1 and a new str with the logged calls, one per line ("SiApiCntList.MpRemoveItems
        /// 3 3 -1"), since StartCallLog; logging stops. 0 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int TakeCallLog(IntPtr* text)
        {
            try
            {
                if (text == null) throw new ArgumentNullException(nameof(text));
                *text = PyApi.NewStr(CollectionSwitches.TakeLog());
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>
        /// What .NET received in a variant record, as a new str "kind|payload|reading":
        /// the payload as a decimal address, and the reading: the managed value's type full
        /// name and invariant text for the kinds the managed side reads itself (handles, str,
        /// bytes-like, bool, int, float, UUID), "null" for None, else "py:" and str() of the
        /// Python object the record lends. 1, or 0 with the error reported or pending.
        /// </summary>
        [UnmanagedCallersOnly]
        public static int DescribeVariant(VariantArg* value, IntPtr* text)
        {
            try
            {
                if (value == null) throw new ArgumentNullException(nameof(value));
                if (text == null) throw new ArgumentNullException(nameof(text));
                string reading;
                switch (value->Kind)
                {
                    case VariantValues.KindNone:
                        reading = value->Payload == IntPtr.Zero ? "null" : "None";
                        break;
                    case VariantValues.KindClass:
                    case VariantValues.KindStruct:
                    case VariantValues.KindStr:
                    case VariantValues.KindBytes:
                    case VariantValues.KindBool:
                    case VariantValues.KindInt:
                    case VariantValues.KindFloat:
                    case VariantValues.KindUuid:
                        reading = Describe(VariantValues.ToManaged(value));
                        break;
                    default:
                        reading = "py:" + PyText.StrOrNull(value->Payload);
                        break;
                }
                string payload = value->Payload.ToInt64().ToString(CultureInfo.InvariantCulture);
                *text = PyApi.NewStr($"{value->Kind}|{payload}|{reading}");
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        private static string Describe(object? value)
        {
            if (value is null) return "null";
            string shown = value switch
            {
                byte[] bytes => Convert.ToHexString(bytes).ToLowerInvariant(),
                double d => d.ToString("R", CultureInfo.InvariantCulture),
                IFormattable f => f.ToString(null, CultureInfo.InvariantCulture),
                ICollection c => "Count=" + c.Count.ToString(CultureInfo.InvariantCulture),
                _ => value.ToString() ?? "",
            };
            return value.GetType().FullName + ":" + shown;
        }

        /// <summary>
        /// A managed method with one by-reference string parameter: reads the value (a null
        /// string reads as "null") and stores a new str "out:" + value in slot 0 and its
        /// result "result:" + value in slot 1 of <paramref name="slots"/>; 1. The value "fail"
        /// throws InvalidOperationException("by-ref probe failure") after storing slot 0 (a
        /// failing call that already produced an output): 0 with the error reported.
        /// </summary>
        [UnmanagedCallersOnly]
        public static int ByRefString(PyStringArg* value, IntPtr* slots)
        {
            try
            {
                if (slots == null) throw new ArgumentNullException(nameof(slots));
                string text = PyApi.Decode(value) ?? "null";
                slots[0] = PyApi.NewStr("out:" + text);
                if (text == "fail") throw new InvalidOperationException("by-ref probe failure");
                slots[1] = PyApi.NewStr("result:" + text);
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }
    }

    /// <summary>An IList of three items whose element reads throw.</summary>
    internal sealed class ThrowingItemList : IList
    {
        private readonly ArrayList _items = new ArrayList { 1L, 2L, 3L };

        public object? this[int index]
        {
            get => throw new InvalidOperationException("item probe failure");
            set => _items[index] = value;
        }

        public bool IsFixedSize => false;
        public bool IsReadOnly => false;
        public int Count => _items.Count;
        public bool IsSynchronized => false;
        public object SyncRoot => this;
        public int Add(object? value) => _items.Add(value);
        public void Clear() => _items.Clear();
        public bool Contains(object? value) => _items.Contains(value);
        public int IndexOf(object? value) => _items.IndexOf(value);
        public void Insert(int index, object? value) => _items.Insert(index, value);
        public void Remove(object? value) => _items.Remove(value);
        public void RemoveAt(int index) => _items.RemoveAt(index);
        public void CopyTo(Array array, int index) => throw new InvalidOperationException("item probe failure");
        public IEnumerator GetEnumerator() => throw new InvalidOperationException("item probe failure");
    }

    /// <summary>An ICollection whose Count disagrees with what it enumerates.</summary>
    internal sealed class MiscountedCollection : ICollection
    {
        private readonly int _count;
        private readonly object[] _items;

        public MiscountedCollection(int count, object[] items)
        {
            _count = count;
            _items = items;
        }

        public int Count => _count;
        public bool IsSynchronized => false;
        public object SyncRoot => this;
        public void CopyTo(Array array, int index) => _items.CopyTo(array, index);
        public IEnumerator GetEnumerator() => _items.GetEnumerator();
    }
}
