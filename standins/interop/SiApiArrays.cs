using System;
using System.Collections;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;
using WrpNs_Orlask.WrpNs_SheetVellum;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Bodies shared by the indexed entry points of the array, array-list and list tables,
    /// on the object as an IList.
    /// Python list semantics as in <see cref="ListOps"/>: indexes outside [0, Count) are
    /// status 2 for the checked forms and a reported ArgumentOutOfRangeException for the
    /// unchecked ones. Every call is logged (class, entry point, arguments) through
    /// <see cref="CollectionSwitches"/>. Failures are reported and give -1 ("not read"
    /// results are 0 otherwise).
    /// </summary>
    internal static unsafe class IndexedEntries
    {
        public static int Fail(Exception e)
        {
            PyApi.Report(e);
            return -1;
        }

        public static int SqLength(string cls, IList list)
        {
            CollectionSwitches.Call(cls, "SqLength");
            return list.Count;
        }

        public static int SqContains(string cls, IList list, VariantArg* value)
        {
            CollectionSwitches.Call(cls, "SqContains");
            return list.Contains(VariantValues.ToManaged(value)) ? 1 : 0;
        }

        public static int SqGetItem(string cls, IList list, int index, IntPtr* item)
        {
            if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{cls}.SqGetItem {index}");
            if (item == null) throw new ArgumentNullException(nameof(item));
            if (!ListOps.InRange(list, index)) return ListOps.OutOfRange;
            *item = PyValues.FromManaged(list[index]);
            return ListOps.Ok;
        }

        public static IntPtr SqGetItemNoCheck(string cls, IList list, int index)
        {
            if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{cls}.SqGetItemNoCheck {index}");
            if (!ListOps.InRange(list, index))
                throw new ArgumentOutOfRangeException(nameof(index), index, "Index out of range in SqGetItemNoCheck.");
            return PyValues.FromManaged(list[index]);
        }

        public static int SqSetItem(string cls, IList list, int index, VariantArg* value)
        {
            if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{cls}.SqSetItem {index}");
            if (!ListOps.InRange(list, index)) return ListOps.OutOfRange;
            list[index] = VariantValues.ToManaged(value);
            return ListOps.Ok;
        }

        public static int SqSetItemNoChek(string cls, IList list, int index, VariantArg* value) =>
            SqSetItemUnchecked(cls, "SqSetItemNoChek", list, index, value);

        /// <summary>The unchecked store under the entry point's own name (the array tables
        /// spell it "SqSetItemNoChek", the list table "SqSetItemNoCheck").</summary>
        public static int SqSetItemUnchecked(string cls, string entry, IList list, int index, VariantArg* value)
        {
            if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{cls}.{entry} {index}");
            if (!ListOps.InRange(list, index))
                throw new ArgumentOutOfRangeException(nameof(index), index, $"Index out of range in {entry}.");
            list[index] = VariantValues.ToManaged(value);
            return 0;
        }

        public static int MpSetItems(string cls, IList list, VariantArg* source, int start, int count, int step)
        {
            if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{cls}.MpSetItems {start} {count} {step}");
            if (CollectionSwitches.Decline) return 0;
            return ListOps.SetItems(list, SourceObject(source), start, count, step) ? 1 : 0;
        }

        public static int Reverse(string cls, IList list)
        {
            CollectionSwitches.Call(cls, "Reverse");
            ListOps.Reverse(list);
            return 0;
        }

        public static int Sort(string cls, IList list, int reverse)
        {
            if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{cls}.Sort {reverse}");
            ListOps.Sort(list, reverse != 0);
            return 0;
        }

        public static int IndexBy(string cls, IList list, int hasStart, int start, int hasStop, int stop, VariantArg* value)
        {
            if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{cls}.IndexBy {hasStart} {start} {hasStop} {stop}");
            return ListOps.IndexOf(list, hasStart != 0, start, hasStop != 0, stop, VariantValues.ToManaged(value));
        }

        public static int CountOf(string cls, IList list, VariantArg* value)
        {
            CollectionSwitches.Call(cls, "CountOf");
            return ListOps.CountOf(list, VariantValues.ToManaged(value));
        }

        /// <summary>The object of a source record (kind 0 class or 1 struct, non-null handle).</summary>
        public static object SourceObject(VariantArg* source)
        {
            if (source == null) throw new ArgumentNullException(nameof(source), "Null source record.");
            if (source->Kind != HandleKind.ClassHandle && source->Kind != HandleKind.StructHandle)
                throw new ArgumentException($"Source record kind {source->Kind} is not a managed handle.");
            return Handles.Get(source->Payload);
        }

        /// <summary>"x as T" on a source record: 1 with a new handle of the same object,
        /// 0 (no handle) when it is not a T; a null record payload casts to null (1).</summary>
        public static int CastAs<T>(string cls, VariantArg* value, IntPtr* result) where T : class
        {
            try
            {
                CollectionSwitches.Call(cls, "btp_CastAs");
                if (value == null) throw new ArgumentNullException(nameof(value), "Null argument record.");
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = IntPtr.Zero;
                object? obj = Handles.OfRecord(value);
                if (obj is null) return 1;
                if (!(obj is T)) return 0;
                *result = Handles.Add(obj);
                return 1;
            }
            catch (Exception e) { return Fail(e); }
        }
    }

    /// <summary>Entry points of the runtime's `_ArrayWrapper` (a managed one-dimensional
    /// array: elements are replaced, never added or removed).</summary>
    public static unsafe class SiApiArray
    {
        private const string Cls = "SiApiArray";

        private static IList A(IntPtr handle) => Handles.Get<Array>(handle);

        [UnmanagedCallersOnly]
        public static int SqLength(IntPtr handle)
        {
            try { return IndexedEntries.SqLength(Cls, A(handle)); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqContains(IntPtr handle, VariantArg* value)
        {
            try { return IndexedEntries.SqContains(Cls, A(handle), value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqGetItem(IntPtr handle, int index, IntPtr* item)
        {
            try { return IndexedEntries.SqGetItem(Cls, A(handle), index, item); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr SqGetItemNoCheck(IntPtr handle, int index)
        {
            try { return IndexedEntries.SqGetItemNoCheck(Cls, A(handle), index); }
            catch (Exception e) { IndexedEntries.Fail(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItem(IntPtr handle, int index, VariantArg* value)
        {
            try { return IndexedEntries.SqSetItem(Cls, A(handle), index, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItemNoChek(IntPtr handle, int index, VariantArg* value)
        {
            try { return IndexedEntries.SqSetItemNoChek(Cls, A(handle), index, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int MpSetItems(IntPtr handle, VariantArg* source, int start, int count, int step)
        {
            try { return IndexedEntries.MpSetItems(Cls, A(handle), source, start, count, step); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Reverse(IntPtr handle)
        {
            try { return IndexedEntries.Reverse(Cls, A(handle)); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Sort(IntPtr handle, int reverse)
        {
            try { return IndexedEntries.Sort(Cls, A(handle), reverse); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int IndexBy(IntPtr handle, int hasStart, int start, int hasStop, int stop, VariantArg* value)
        {
            try { return IndexedEntries.IndexBy(Cls, A(handle), hasStart, start, hasStop, stop, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int CountOf(IntPtr handle, VariantArg* value)
        {
            try { return IndexedEntries.CountOf(Cls, A(handle), value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyList(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPyList");

        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPySequence(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPySequence");

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<Array>.IsAssignable(Cls, handle);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => WrpCasts<Array>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<Array>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<Array>.ReInterpretObj(Cls, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => IndexedEntries.CastAs<Array>(Cls, value, result);
    }

    /// <summary>Entry points of the runtime's `_ArrListWrapper` (a managed ArrayList).
    /// "EnsureCapacity" grows the capacity to hold that many more items; "MpRemoveItems"
    /// takes the lowest index for a step of -1 and the highest otherwise.</summary>
    public static unsafe class SiApiArrayList
    {
        private const string Cls = "SiApiArrayList";

        private static ArrayList L(IntPtr handle) => Handles.Get<ArrayList>(handle);

        [UnmanagedCallersOnly]
        public static int SqLength(IntPtr handle)
        {
            try { return IndexedEntries.SqLength(Cls, L(handle)); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Add(IntPtr handle, VariantArg* value)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".Add");
                L(handle).Add(VariantValues.ToManaged(value));
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Removes the first equal item: 1, or 0 when none was found.</summary>
        [UnmanagedCallersOnly]
        public static int Remove(IntPtr handle, VariantArg* value)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".Remove");
                ArrayList list = L(handle);
                int i = list.IndexOf(VariantValues.ToManaged(value));
                if (i < 0) return 0;
                list.RemoveAt(i);
                return 1;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Clear(IntPtr handle)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".Clear");
                L(handle).Clear();
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqContains(IntPtr handle, VariantArg* value)
        {
            try { return IndexedEntries.SqContains(Cls, L(handle), value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqGetItem(IntPtr handle, int index, IntPtr* item)
        {
            try { return IndexedEntries.SqGetItem(Cls, L(handle), index, item); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr SqGetItemNoCheck(IntPtr handle, int index)
        {
            try { return IndexedEntries.SqGetItemNoCheck(Cls, L(handle), index); }
            catch (Exception e) { IndexedEntries.Fail(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItem(IntPtr handle, int index, VariantArg* value)
        {
            try { return IndexedEntries.SqSetItem(Cls, L(handle), index, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int SqSetItemNoChek(IntPtr handle, int index, VariantArg* value)
        {
            try { return IndexedEntries.SqSetItemNoChek(Cls, L(handle), index, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>list.insert semantics (negative from the end, clamped).</summary>
        [UnmanagedCallersOnly]
        public static int Insert(IntPtr handle, int index, VariantArg* value)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.Insert {index}");
                ListOps.Insert(L(handle), index, VariantValues.ToManaged(value));
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int RemoveAt(IntPtr handle, int index)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.RemoveAt {index}");
                ArrayList list = L(handle);
                if (!ListOps.InRange(list, index)) return ListOps.OutOfRange;
                list.RemoveAt(index);
                return ListOps.Ok;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Pop(IntPtr handle, int hasIndex, int index, IntPtr* item)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.Pop {hasIndex} {index}");
                if (item == null) throw new ArgumentNullException(nameof(item));
                int status = ListOps.Pop(L(handle), hasIndex != 0, index, out object? value);
                if (status == ListOps.Ok) *item = PyValues.FromManaged(value);
                return status;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Appends every item of the managed source (read fully first): 1; 0 when
        /// declining (test switch).</summary>
        [UnmanagedCallersOnly]
        public static int SqInplaceConcat(IntPtr handle, VariantArg* source)
        {
            try
            {
                CollectionSwitches.Call(Cls + ".SqInplaceConcat");
                if (CollectionSwitches.Decline) return 0;
                L(handle).AddRange(ListOps.Snapshot(IndexedEntries.SourceObject(source)));
                return 1;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>list *= count: a count of 0 or less clears.</summary>
        [UnmanagedCallersOnly]
        public static int SqInplaceRepeat(IntPtr handle, int count)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.SqInplaceRepeat {count}");
                ListOps.Repeat(L(handle), count);
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int MpSetItems(IntPtr handle, VariantArg* source, int start, int count, int step)
        {
            try { return IndexedEntries.MpSetItems(Cls, L(handle), source, start, count, step); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Step -1: count items from start (the lowest index) as one range; any
        /// other (negative) step: count items from start (the highest index) downwards.</summary>
        [UnmanagedCallersOnly]
        public static int MpRemoveItems(IntPtr handle, int start, int count, int step)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.MpRemoveItems {start} {count} {step}");
                ArrayList list = L(handle);
                if (step == -1)
                {
                    if (count > 0) list.RemoveRange(start, count);
                }
                else
                {
                    ListOps.RemoveItems(list, start, count, step);
                }
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Reverse(IntPtr handle)
        {
            try { return IndexedEntries.Reverse(Cls, L(handle)); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int Sort(IntPtr handle, int reverse)
        {
            try { return IndexedEntries.Sort(Cls, L(handle), reverse); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int IndexBy(IntPtr handle, int hasStart, int start, int hasStop, int stop, VariantArg* value)
        {
            try { return IndexedEntries.IndexBy(Cls, L(handle), hasStart, start, hasStop, stop, value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int CountOf(IntPtr handle, VariantArg* value)
        {
            try { return IndexedEntries.CountOf(Cls, L(handle), value); }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        /// <summary>Grows the capacity to hold count more items (a count of 0 or less does
        /// nothing). A negative count is logged all the same.</summary>
        [UnmanagedCallersOnly]
        public static int EnsureCapacity(IntPtr handle, int count)
        {
            try
            {
                if (CollectionSwitches.Wanted) CollectionSwitches.Call($"{Cls}.EnsureCapacity {count}");
                if (CollectionSwitches.FailCapacity)
                    throw new OutOfMemoryException("capacity probe failure");
                ArrayList list = L(handle);
                if (count > 0 && list.Capacity < list.Count + (long)count)
                    list.Capacity = checked(list.Count + count);
                return 0;
            }
            catch (Exception e) { return IndexedEntries.Fail(e); }
        }

        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyList(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPyList");

        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPySequence(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPySequence");

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<ArrayList>.IsAssignable(Cls, handle);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => WrpCasts<ArrayList>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<ArrayList>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<ArrayList>.ReInterpretObj(Cls, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => IndexedEntries.CastAs<ArrayList>(Cls, value, result);
    }
}
