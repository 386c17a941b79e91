using System;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.WeftCacheForStream (9, bound by
    /// name). A Python file object given to SaveStream is read during the call only.</summary>
    public static unsafe class WrpCs_WeftCach_A144DBE6
    {
        private const string C = "WrpCs_WeftCach_A144DBE6";

        private static WeftCacheForStream Cache(IntPtr h) => Self<WeftCacheForStream>(h);

        [UnmanagedCallersOnly]
        public static void call_000_SaveStream(IntPtr h, VariantArg* s, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_SaveStream", J(h), J(s), J(uid));
                Cache(h).SaveStream(Stream(s)!, Str(uid)!);
            }
            catch (Exception e) { Report(e); }
        }

        /// <summary>Fills the record with a new handle of the stored stream (all zero when
        /// none). A stream over a Python file object goes back as that object (kind 2),
        /// borrowed: the cache keeps its own reference and the module takes a new one.</summary>
        [UnmanagedCallersOnly]
        public static void call_000_LoadStream(IntPtr h, PyStringArg* uid, PyCollectionArg* result)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_LoadStream", J(h), J(uid));
                Put(result, null);
                System.IO.Stream? s = Cache(h).LoadStream(Str(uid)!);
                if (s is Orlask.Bindery.Interop.PyRawIoStream py)
                {
                    result->Kind = HandleKind.PythonObject;
                    result->Payload = py.File;
                }
                else Put(result, s);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte call_000_IsExisted(IntPtr h, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_IsExisted", J(h), J(uid));
                return Bool(Cache(h).IsExisted(Str(uid)!));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetFileUrl(IntPtr h, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetFileUrl", J(h), J(uid));
                return Obj(Cache(h).GetFileUrl(Str(uid)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<WeftCacheForStream>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<WeftCacheForStream>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<WeftCacheForStream>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<WeftCacheForStream>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<WeftCacheForStream>.IsAssignable(C, handle);
    }
}
