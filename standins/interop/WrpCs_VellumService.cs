using System;
using System.IO;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>The thirteen members of IVellumService, shared by the class and interface
    /// wrappers (each passes its own class name for the journal).</summary>
    internal static unsafe class WrpServiceCalls
    {
        private static IVellumService S(IntPtr h) => Self<IVellumService>(h);

        public static byte CheckInCacheForCollaborative(string c, IntPtr h, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_CheckInCacheForCollaborative", J(h), J(uid));
                return Bool(S(h).CheckInCacheForCollaborative(Str(uid)!));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        public static IntPtr UpdateCell(string c, IntPtr h, PyStringArg* p, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_UpdateCell", J(h), J(p), J(uid));
                return Obj(S(h).UpdateCell(Str(p)!, Str(uid)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static void DetailStreamJsonWithUid(string c, IntPtr h, VariantArg* stream, PyStringArg* filePath, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_DetailStreamJsonWithUid", J(h), J(stream), J(filePath), J(uid));
                S(h).DetailStreamJsonWithUid(Stream(stream)!, Str(filePath)!, Str(uid)!);
            }
            catch (Exception e) { Report(e); }
        }

        public static void DetailStreamJson(string c, IntPtr h, VariantArg* stream, PyStringArg* filePath)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_DetailStreamJson", J(h), J(stream), J(filePath));
                S(h).DetailStreamJson(Stream(stream)!, Str(filePath)!);
            }
            catch (Exception e) { Report(e); }
        }

        public static void LazyLoadingStreamJson(string c, IntPtr h, VariantArg* stream, PyStringArg* sheetName, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_LazyLoadingStreamJson", J(h), J(stream), J(sheetName), J(uid));
                S(h).LazyLoadingStreamJson(Stream(stream)!, Str(sheetName)!, Str(uid)!);
            }
            catch (Exception e) { Report(e); }
        }

        public static IntPtr AddImageByURL(string c, IntPtr h, PyStringArg* p, PyStringArg* uid, PyStringArg* imageurl)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_AddImageByURL", J(h), J(p), J(uid), J(imageurl));
                return Obj(S(h).AddImageByURL(Str(p)!, Str(uid)!, Str(imageurl)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static IntPtr CopyImage(string c, IntPtr h, PyStringArg* p, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_CopyImage", J(h), J(p), J(uid));
                return Obj(S(h).CopyImage(Str(p)!, Str(uid)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static IntPtr Load(string c, IntPtr h, PyStringArg* uid, PyStringArg* filename)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_Load", J(h), J(uid), J(filename));
                return Obj(S(h).Load(Str(uid)!, Str(filename)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static void Image(string c, IntPtr h, PyStringArg* uid, PyStringArg* picid, PyCollectionArg* result)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_Image", J(h), J(uid), J(picid));
                Put(result, null);
                Put(result, S(h).Image(Str(uid)!, Str(picid)!));
            }
            catch (Exception e) { Report(e); }
        }

        /// <summary>The object's bytes (a bytearray) or None; on every successful return
        /// *outValue holds a new reference to the output file name (a str, or None).</summary>
        public static IntPtr Ole(string c, IntPtr h, PyStringArg* uid, PyStringArg* sheet, int oleid, PyStringArg* current, IntPtr* outValue)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_Ole", J(h), J(uid), J(sheet), J(oleid), J(current));
                if (outValue == null) throw new ArgumentNullException(nameof(outValue));
                string? filename = Str(current);
                byte[]? data = S(h).Ole(Str(uid)!, Str(sheet)!, oleid, ref filename);
                return BytesAndText(data, filename, outValue);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static IntPtr ImageUrl(string c, IntPtr h, PyStringArg* baseUrl, PyStringArg* picid, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_ImageUrl", J(h), J(baseUrl), J(picid), J(uid));
                return Obj(S(h).ImageUrl(Str(baseUrl)!, Str(picid)!, Str(uid)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static void GetFile(string c, IntPtr h, PyStringArg* fileid, PyCollectionArg* result)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_GetFile", J(h), J(fileid));
                Put(result, null);
                Put(result, S(h).GetFile(Str(fileid)!));
            }
            catch (Exception e) { Report(e); }
        }

        public static IntPtr Download(string c, IntPtr h, PyStringArg* p, PyStringArg* uid, PyStringArg* filename)
        {
            try
            {
                if (Journal.Enabled) Log(c, "call_000_Download", J(h), J(p), J(uid), J(filename));
                return Obj(S(h).Download(Str(p)!, Str(uid)!, Str(filename)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }
    }

    /// <summary>Native entry points of Orlask.SheetVellum.VellumService (18, bound by name).</summary>
    public static unsafe class WrpCs_VellumSe_DE12C2E5
    {
        private const string C = "WrpCs_VellumSe_DE12C2E5";

        [UnmanagedCallersOnly]
        public static byte call_000_CheckInCacheForCollaborative(IntPtr h, PyStringArg* uid) => WrpServiceCalls.CheckInCacheForCollaborative(C, h, uid);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_UpdateCell(IntPtr h, PyStringArg* p, PyStringArg* uid) => WrpServiceCalls.UpdateCell(C, h, p, uid);

        [UnmanagedCallersOnly]
        public static void call_000_DetailStreamJsonWithUid(IntPtr h, VariantArg* stream, PyStringArg* filePath, PyStringArg* uid) =>
            WrpServiceCalls.DetailStreamJsonWithUid(C, h, stream, filePath, uid);

        [UnmanagedCallersOnly]
        public static void call_000_DetailStreamJson(IntPtr h, VariantArg* stream, PyStringArg* filePath) => WrpServiceCalls.DetailStreamJson(C, h, stream, filePath);

        [UnmanagedCallersOnly]
        public static void call_000_LazyLoadingStreamJson(IntPtr h, VariantArg* stream, PyStringArg* sheetName, PyStringArg* uid) =>
            WrpServiceCalls.LazyLoadingStreamJson(C, h, stream, sheetName, uid);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_AddImageByURL(IntPtr h, PyStringArg* p, PyStringArg* uid, PyStringArg* imageurl) =>
            WrpServiceCalls.AddImageByURL(C, h, p, uid, imageurl);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_CopyImage(IntPtr h, PyStringArg* p, PyStringArg* uid) => WrpServiceCalls.CopyImage(C, h, p, uid);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_Load(IntPtr h, PyStringArg* uid, PyStringArg* filename) => WrpServiceCalls.Load(C, h, uid, filename);

        [UnmanagedCallersOnly]
        public static void call_000_Image(IntPtr h, PyStringArg* uid, PyStringArg* picid, PyCollectionArg* result) => WrpServiceCalls.Image(C, h, uid, picid, result);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_Ole(IntPtr h, PyStringArg* uid, PyStringArg* sheet, int oleid, PyStringArg* current, IntPtr* outValue) =>
            WrpServiceCalls.Ole(C, h, uid, sheet, oleid, current, outValue);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_ImageUrl(IntPtr h, PyStringArg* baseUrl, PyStringArg* picid, PyStringArg* uid) =>
            WrpServiceCalls.ImageUrl(C, h, baseUrl, picid, uid);

        [UnmanagedCallersOnly]
        public static void call_000_GetFile(IntPtr h, PyStringArg* fileid, PyCollectionArg* result) => WrpServiceCalls.GetFile(C, h, fileid, result);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_Download(IntPtr h, PyStringArg* p, PyStringArg* uid, PyStringArg* filename) =>
            WrpServiceCalls.Download(C, h, p, uid, filename);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<VellumService>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<VellumService>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<VellumService>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<VellumService>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<VellumService>.IsAssignable(C, handle);
    }

    /// <summary>Native entry points of Orlask.SheetVellum.IVellumService (17, bound by name:
    /// UpdateCell first, no btp_ReInterpretObj, and records for btp_CastAs and
    /// btp_IsAssignable).</summary>
    public static unsafe class WrpCs_IVellumS_A71C0512
    {
        private const string C = "WrpCs_IVellumS_A71C0512";

        [UnmanagedCallersOnly]
        public static IntPtr call_000_UpdateCell(IntPtr h, PyStringArg* p, PyStringArg* uid) => WrpServiceCalls.UpdateCell(C, h, p, uid);

        [UnmanagedCallersOnly]
        public static byte call_000_CheckInCacheForCollaborative(IntPtr h, PyStringArg* uid) => WrpServiceCalls.CheckInCacheForCollaborative(C, h, uid);

        [UnmanagedCallersOnly]
        public static void call_000_DetailStreamJsonWithUid(IntPtr h, VariantArg* stream, PyStringArg* filePath, PyStringArg* uid) =>
            WrpServiceCalls.DetailStreamJsonWithUid(C, h, stream, filePath, uid);

        [UnmanagedCallersOnly]
        public static void call_000_DetailStreamJson(IntPtr h, VariantArg* stream, PyStringArg* filePath) => WrpServiceCalls.DetailStreamJson(C, h, stream, filePath);

        [UnmanagedCallersOnly]
        public static void call_000_LazyLoadingStreamJson(IntPtr h, VariantArg* stream, PyStringArg* sheetName, PyStringArg* uid) =>
            WrpServiceCalls.LazyLoadingStreamJson(C, h, stream, sheetName, uid);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_AddImageByURL(IntPtr h, PyStringArg* p, PyStringArg* uid, PyStringArg* imageurl) =>
            WrpServiceCalls.AddImageByURL(C, h, p, uid, imageurl);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_CopyImage(IntPtr h, PyStringArg* p, PyStringArg* uid) => WrpServiceCalls.CopyImage(C, h, p, uid);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_Load(IntPtr h, PyStringArg* uid, PyStringArg* filename) => WrpServiceCalls.Load(C, h, uid, filename);

        [UnmanagedCallersOnly]
        public static void call_000_Image(IntPtr h, PyStringArg* uid, PyStringArg* picid, PyCollectionArg* result) => WrpServiceCalls.Image(C, h, uid, picid, result);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_Ole(IntPtr h, PyStringArg* uid, PyStringArg* sheet, int oleid, PyStringArg* current, IntPtr* outValue) =>
            WrpServiceCalls.Ole(C, h, uid, sheet, oleid, current, outValue);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_ImageUrl(IntPtr h, PyStringArg* baseUrl, PyStringArg* picid, PyStringArg* uid) =>
            WrpServiceCalls.ImageUrl(C, h, baseUrl, picid, uid);

        [UnmanagedCallersOnly]
        public static void call_000_GetFile(IntPtr h, PyStringArg* fileid, PyCollectionArg* result) => WrpServiceCalls.GetFile(C, h, fileid, result);

        [UnmanagedCallersOnly]
        public static IntPtr call_000_Download(IntPtr h, PyStringArg* p, PyStringArg* uid, PyStringArg* filename) =>
            WrpServiceCalls.Download(C, h, p, uid, filename);

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<IVellumService>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<IVellumService>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(VariantArg* value, IntPtr* result) => WrpIfcCasts<IVellumService>.CastAs(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(VariantArg* value) => WrpIfcCasts<IVellumService>.IsAssignable(C, value);
    }

    /// <summary>Native entry points of Orlask.SheetVellum.VellumControllerBase (6, bound by name).</summary>
    public static unsafe class WrpCs_VellumCo_EA49F8D9
    {
        private const string C = "WrpCs_VellumCo_EA49F8D9";

        /// <summary>The service record: kind 0 or 1 with a handle (null for None).</summary>
        [UnmanagedCallersOnly]
        public static IntPtr ctor_000_VellumControllerBase(VariantArg* service)
        {
            try
            {
                if (Journal.Enabled) Log(C, "ctor_000_VellumControllerBase", J(service));
                return Handles.Add(new VellumControllerBase(As<IVellumService>(Handles.OfRecord(service, nameof(service)))));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<VellumControllerBase>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<VellumControllerBase>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<VellumControllerBase>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<VellumControllerBase>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<VellumControllerBase>.IsAssignable(C, handle);
    }
}

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>The record forms of "x as T" and "x is T" of an interface wrapper: the record
    /// carries kind 0 (class) or 1 (struct) and a handle (null for None).</summary>
    internal static unsafe class WrpIfcCasts<T> where T : class
    {
        /// <summary>1 with a new handle of the same object when it is a T, else 0 and no
        /// handle; -1 with a reported error.</summary>
        public static int CastAs(string cls, VariantArg* value, IntPtr* result)
        {
            try
            {
                if (Journal.Enabled) Log(cls, "btp_CastAs", J(value));
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = IntPtr.Zero;
                if (!(Handles.OfRecord(value) is T t)) return 0;
                *result = Handles.Add(t);
                return 1;
            }
            catch (Exception e)
            {
                Report(e);
                return -1;
            }
        }

        public static int IsAssignable(string cls, VariantArg* value)
        {
            try
            {
                if (Journal.Enabled) Log(cls, "btp_IsAssignable", J(value));
                return Handles.OfRecord(value) is T ? 1 : 0;
            }
            catch (Exception e)
            {
                Report(e);
                return 0;
            }
        }
    }
}
