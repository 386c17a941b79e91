using System;
using System.Collections;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// The class-wrapper built-ins shared by the two collection-base tables, for T one of
    /// System.Collections.CollectionBase and ReadOnlyCollectionBase. The instance operations
    /// of their wrappers go through SiApiCntList, SiApiCntCollection and SiApiEnumerable.
    /// </summary>
    internal static unsafe class CollectionBaseBuiltins<T> where T : class
    {
        /// <summary>1 when the object behind the handle derives from T, 0 when not (or
        /// null); 0 with a reported error on failure.</summary>
        public static int IsAssignable(string cls, IntPtr handle)
        {
            try
            {
                Journal.Call(cls + ".btp_IsAssignable");
                return Handles.GetOrNull(handle) is T ? 1 : 0;
            }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }

        /// <summary>The object behind any managed handle, taken as a T: 1 and a new handle;
        /// 0 and a null handle (no error) when it does not derive from T.</summary>
        public static int ReInterpretObj(string cls, IntPtr handle, IntPtr* result)
        {
            try
            {
                Journal.Call(cls + ".btp_ReInterpretObj");
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = IntPtr.Zero;
                if (Handles.GetOrNull(handle) is not T t) return 0;
                *result = Handles.Add(t);
                return 1;
            }
            catch (Exception e) { PyApi.Report(e); return 0; }
        }
    }

    /// <summary>Entry points of `_ColBaseWrapper`: managed objects derived from CollectionBase.</summary>
    public static unsafe class SiApiCollectionBase
    {
        private const string Cls = "SiApiCollectionBase";

        /// <summary>Bound by the runtime but never called: -1 with a reported NotSupportedException.</summary>
        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyList(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPyList");

        /// <summary>Bound by the runtime but never called: -1 with a reported NotSupportedException.</summary>
        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPySequence(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPySequence");

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => CollectionBaseBuiltins<CollectionBase>.IsAssignable(Cls, handle);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => InterfaceBuiltins<CollectionBase>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => InterfaceBuiltins<CollectionBase>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => CollectionBaseBuiltins<CollectionBase>.ReInterpretObj(Cls, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => InterfaceBuiltins<CollectionBase>.CastAs(Cls, value, result);
    }

    /// <summary>Entry points of `_RoColBaseWrapper`: managed objects derived from ReadOnlyCollectionBase.</summary>
    public static unsafe class SiApiReadOnlyCollectionBase
    {
        private const string Cls = "SiApiReadOnlyCollectionBase";

        /// <summary>Bound by the runtime but never called: -1 with a reported NotSupportedException.</summary>
        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPyList(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPyList");

        /// <summary>Bound by the runtime but never called: -1 with a reported NotSupportedException.</summary>
        [UnmanagedCallersOnly]
        public static int CreateInstanceFromPySequence(IntPtr arg) => SiApiCntCollection.NotUsed(Cls, "CreateInstanceFromPySequence");

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => CollectionBaseBuiltins<ReadOnlyCollectionBase>.IsAssignable(Cls, handle);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => InterfaceBuiltins<ReadOnlyCollectionBase>.TypeOf(Cls, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => InterfaceBuiltins<ReadOnlyCollectionBase>.CastTo(Cls, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => CollectionBaseBuiltins<ReadOnlyCollectionBase>.ReInterpretObj(Cls, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => InterfaceBuiltins<ReadOnlyCollectionBase>.CastAs(Cls, value, result);
    }
}
