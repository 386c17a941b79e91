using System;
using Orlask.Bindery.Core;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>
    /// Native entry points of Orlask.SheetVellum.VellumWorkbook (50, bound by name). Each
    /// reports a managed failure through the exception callback and returns its failure
    /// value (nothing, 0, a null object or handle); texts come back as new Python strs and a
    /// null text as a new reference to None.
    /// </summary>
    public static unsafe class WrpCs_VellumWo_AB11F15D
    {
        private const string C = "WrpCs_VellumWo_AB11F15D";

        private static VellumWorkbook Wb(IntPtr h) => Self<VellumWorkbook>(h);

        [UnmanagedCallersOnly]
        public static IntPtr ctor_000_VellumWorkbook()
        {
            try
            {
                if (Journal.Enabled) Log(C, "ctor_000_VellumWorkbook");
                return Handles.Add(new VellumWorkbook());
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        // ---- import_excel_file: 7 overloads --------------------------------------------------

        [UnmanagedCallersOnly]
        public static void call_000_ImportExcelFile(IntPtr h, PyStringArg* uid, PyStringArg* fileName, PyStringArg* password)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_ImportExcelFile", J(h), J(uid), J(fileName), J(password));
                Wb(h).ImportExcelFile(Str(uid), Str(fileName)!, Str(password));
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_001_ImportExcelFile(IntPtr h, PyStringArg* uid, PyStringArg* fileName)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_001_ImportExcelFile", J(h), J(uid), J(fileName));
                Wb(h).ImportExcelFile(Str(uid), Str(fileName)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_002_ImportExcelFile(IntPtr h, PyStringArg* fileName)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_002_ImportExcelFile", J(h), J(fileName));
                Wb(h).ImportExcelFile(Str(fileName)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_003_ImportExcelFile(IntPtr h, PyStringArg* uid, VariantArg* filestream, int format, PyStringArg* password)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_003_ImportExcelFile", J(h), J(uid), J(filestream), J(format), J(password));
                Wb(h).ImportExcelFile(Str(uid), Stream(filestream)!, (WeftLoadFormat)format, Str(password));
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_004_ImportExcelFile(IntPtr h, PyStringArg* uid, VariantArg* filestream, int format)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_004_ImportExcelFile", J(h), J(uid), J(filestream), J(format));
                Wb(h).ImportExcelFile(Str(uid), Stream(filestream)!, (WeftLoadFormat)format);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_005_ImportExcelFile(IntPtr h, VariantArg* filestream, int format, PyStringArg* password)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_005_ImportExcelFile", J(h), J(filestream), J(format), J(password));
                Wb(h).ImportExcelFile(Stream(filestream)!, (WeftLoadFormat)format, Str(password));
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_006_ImportExcelFile(IntPtr h, VariantArg* filestream, int format)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_006_ImportExcelFile", J(h), J(filestream), J(format));
                Wb(h).ImportExcelFile(Stream(filestream)!, (WeftLoadFormat)format);
            }
            catch (Exception e) { Report(e); }
        }

        // ---- export_to_json -----------------------------------------------------------------

        [UnmanagedCallersOnly]
        public static IntPtr call_000_ExportToJson(IntPtr h, PyStringArg* filename)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_ExportToJson", J(h), J(filename));
                return Obj(Wb(h).ExportToJson(Str(filename)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_001_ExportToJson(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_001_ExportToJson", J(h));
                return Obj(Wb(h).ExportToJson());
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        // ---- saving -------------------------------------------------------------------------

        [UnmanagedCallersOnly]
        public static void call_000_SaveToExcelFile(IntPtr h, VariantArg* stream)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_SaveToExcelFile", J(h), J(stream));
                Wb(h).SaveToExcelFile(Stream(stream)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_001_SaveToExcelFile(IntPtr h, PyStringArg* path)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_001_SaveToExcelFile", J(h), J(path));
                Wb(h).SaveToExcelFile(Str(path)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_000_SaveToPdf(IntPtr h, PyStringArg* path)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_SaveToPdf", J(h), J(path));
                Wb(h).SaveToPdf(Str(path)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_001_SaveToPdf(IntPtr h, VariantArg* stream)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_001_SaveToPdf", J(h), J(stream));
                Wb(h).SaveToPdf(Stream(stream)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_000_SaveToXlsx(IntPtr h, PyStringArg* path)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_SaveToXlsx", J(h), J(path));
                Wb(h).SaveToXlsx(Str(path)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_001_SaveToXlsx(IntPtr h, VariantArg* stream)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_001_SaveToXlsx", J(h), J(stream));
                Wb(h).SaveToXlsx(Stream(stream)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_000_SaveToHtml(IntPtr h, PyStringArg* path)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_SaveToHtml", J(h), J(path));
                Wb(h).SaveToHtml(Str(path)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_001_SaveToHtml(IntPtr h, VariantArg* stream)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_001_SaveToHtml", J(h), J(stream));
                Wb(h).SaveToHtml(Stream(stream)!);
            }
            catch (Exception e) { Report(e); }
        }

        // ---- JSON and lazy loading ----------------------------------------------------------

        [UnmanagedCallersOnly]
        public static byte call_000_JsonToStreamByUid(IntPtr h, VariantArg* stream, PyStringArg* uid, PyStringArg* filename)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_JsonToStreamByUid", J(h), J(stream), J(uid), J(filename));
                return Bool(Wb(h).JsonToStreamByUid(Stream(stream)!, Str(uid)!, Str(filename)));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void call_000_JsonToStream(IntPtr h, VariantArg* stream, PyStringArg* filename)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_JsonToStream", J(h), J(stream), J(filename));
                Wb(h).JsonToStream(Stream(stream)!, Str(filename));
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_000_LazyLoadingStream(IntPtr h, VariantArg* stream, PyStringArg* uid, PyStringArg* sheetName)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_LazyLoadingStream", J(h), J(stream), J(uid), J(sheetName));
                Wb(h).LazyLoadingStream(Stream(stream)!, Str(uid), Str(sheetName)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetJsonStrByUid(IntPtr h, PyStringArg* uid, PyStringArg* filename)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetJsonStrByUid", J(h), J(uid), J(filename));
                return Obj(Wb(h).GetJsonStrByUid(Str(uid)!, Str(filename)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_LazyLoadingJsonStr(IntPtr h, PyStringArg* uid, PyStringArg* sheetName)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_LazyLoadingJsonStr", J(h), J(uid), J(sheetName));
                return Obj(Wb(h).LazyLoadingJsonStr(Str(uid), Str(sheetName)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetUidForFile(PyStringArg* fileName)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetUidForFile", J(fileName));
                return Obj(VellumWorkbook.GetUidForFile(Str(fileName)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void call_000_ImportExcelFileFromJson(IntPtr h, PyStringArg* json)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_ImportExcelFileFromJson", J(h), J(json));
                Wb(h).ImportExcelFileFromJson(Str(json)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_000_MergeExcelFileFromJson(IntPtr h, PyStringArg* uid, PyStringArg* json)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_MergeExcelFileFromJson", J(h), J(uid), J(json));
                Wb(h).MergeExcelFileFromJson(Str(uid), Str(json)!);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static void call_000_SaveToCacheWithFileName(IntPtr h, PyStringArg* uid, PyStringArg* filename, PyStringArg* password)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_SaveToCacheWithFileName", J(h), J(uid), J(filename), J(password));
                Wb(h).SaveToCacheWithFileName(Str(uid), Str(filename), Str(password));
            }
            catch (Exception e) { Report(e); }
        }

        // ---- pictures and embedded objects --------------------------------------------------

        [UnmanagedCallersOnly]
        public static void call_000_GetImageStream(PyStringArg* uid, PyStringArg* picid, PyCollectionArg* result)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetImageStream", J(uid), J(picid));
                if (FaultSwitches.WritesNothing("call_000_GetImageStream")) return;
                Put(result, null);
                Put(result, VellumWorkbook.GetImageStream(Str(uid)!, Str(picid)!));
            }
            catch (Exception e) { Report(e); }
        }

        /// <summary>The object's bytes (a bytearray) or None; on every successful return
        /// *labelOut holds a new reference to the output label (a str, or None).</summary>
        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetOle(IntPtr h, PyStringArg* uid, PyStringArg* sheetname, int oleid, PyStringArg* labelIn, IntPtr* labelOut)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetOle", J(h), J(uid), J(sheetname), J(oleid), J(labelIn));
                if (labelOut == null) throw new ArgumentNullException(nameof(labelOut));
                string? label = Str(labelIn);
                byte[]? data = Wb(h).GetOle(Str(uid), Str(sheetname)!, oleid, ref label);
                return BytesAndText(data, label, labelOut);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static byte call_000_CheckInCacheForCollaborative(IntPtr h, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_CheckInCacheForCollaborative", J(h), J(uid));
                return Bool(Wb(h).CheckInCacheForCollaborative(Str(uid)!));
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_UpdateCell(IntPtr h, PyStringArg* p, PyStringArg* uid)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_UpdateCell", J(h), J(p), J(uid));
                return Obj(Wb(h).UpdateCell(Str(p)!, Str(uid)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_InsertImage(IntPtr h, PyStringArg* uid, PyStringArg* p, VariantArg* s, PyStringArg* imageUrl)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_InsertImage", J(h), J(uid), J(p), J(s), J(imageUrl));
                return Obj(Wb(h).InsertImage(Str(uid), Str(p), Stream(s), Str(imageUrl)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_CopyImageOrShape(IntPtr h, PyStringArg* uid, PyStringArg* p)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_CopyImageOrShape", J(h), J(uid), J(p));
                return Obj(Wb(h).CopyImageOrShape(Str(uid), Str(p)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_ErrorJson(IntPtr h, PyStringArg* msg)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_ErrorJson", J(h), J(msg));
                return Obj(Wb(h).ErrorJson(Str(msg)));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        // ---- static helpers -----------------------------------------------------------------

        [UnmanagedCallersOnly]
        public static int call_000_GetWeftLoadFormat(PyStringArg* extension)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetWeftLoadFormat", J(extension));
                return (int)VellumWorkbook.GetWeftLoadFormat(Str(extension)!);
            }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static IntPtr call_000_GetImageUrl(PyStringArg* uid, PyStringArg* picid, PyStringArg* delimiter)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_GetImageUrl", J(uid), J(picid), J(delimiter));
                return Obj(VellumWorkbook.GetImageUrl(Str(uid)!, Str(picid)!, Str(delimiter)!));
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void call_000_SetImageUrlBase(PyStringArg* baseImageUrl)
        {
            try
            {
                if (Journal.Enabled) Log(C, "call_000_SetImageUrlBase", J(baseImageUrl));
                VellumWorkbook.SetImageUrlBase(Str(baseImageUrl)!);
            }
            catch (Exception e) { Report(e); }
        }

        // ---- properties ---------------------------------------------------------------------

        [UnmanagedCallersOnly]
        public static IntPtr get_Settings(IntPtr h)
        {
            try
            {
                if (Journal.Enabled) Log(C, "get_Settings", J(h));
                return Handles.Add(Wb(h).Settings);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void set_Settings(IntPtr h, IntPtr value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "set_Settings", J(h), J(value));
                Wb(h).Settings = Borrow<WeftWorkbookSettings>(value);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr getsa_CacheImp()
        {
            try
            {
                if (Journal.Enabled) Log(C, "getsa_CacheImp");
                return Handles.Add(VellumWorkbook.CacheImp);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_CacheImp(IntPtr value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "setsa_CacheImp", J(value));
                VellumWorkbook.CacheImp = Borrow<WeftCacheForStream>(value);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr getsa_CalculateEngine()
        {
            try
            {
                if (Journal.Enabled) Log(C, "getsa_CalculateEngine");
                return Handles.Add(VellumWorkbook.CalculateEngine);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_CalculateEngine(IntPtr value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "setsa_CalculateEngine", J(value));
                VellumWorkbook.CalculateEngine = Borrow<WeftAbstractCalculationEngine>(value);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr getsa_UpdateMonitor()
        {
            try
            {
                if (Journal.Enabled) Log(C, "getsa_UpdateMonitor");
                return Handles.Add(VellumWorkbook.UpdateMonitor);
            }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_UpdateMonitor(IntPtr value)
        {
            try
            {
                if (Journal.Enabled) Log(C, "setsa_UpdateMonitor", J(value));
                VellumWorkbook.UpdateMonitor = Borrow<WeftUpdateMonitor>(value);
            }
            catch (Exception e) { Report(e); }
        }

        // ---- casts and type queries ---------------------------------------------------------

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* typeOut) => WrpCasts<VellumWorkbook>.TypeOf(C, typeOut);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<VellumWorkbook>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<VellumWorkbook>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<VellumWorkbook>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<VellumWorkbook>.IsAssignable(C, handle);
    }
}
