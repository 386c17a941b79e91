using System;
using Orlask.Bindery.Core;
using Orlask.Bindery.Generic;
using Orlask.Bindery.Interop;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;
using E = WrpNs_Orlask.WrpNs_SheetVellum.SettingEntries<Orlask.SheetVellum.VellumOptions>;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.VellumOptions (50, bound by name): the
    /// constructor, twenty-two instance properties (get_/set_ with the handle first) and the
    /// casts. Every call is logged (journal and call log).</summary>
    public static unsafe class WrpCs_VellumOp_A3D751D8
    {
        private const string C = "WrpCs_VellumOp_A3D751D8";

        private static VellumOptions O(IntPtr h) => Self<VellumOptions>(h);

        [UnmanagedCallersOnly]
        public static IntPtr ctor_000_VellumOptions()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "ctor_000_VellumOptions"); return Handles.Add(new VellumOptions()); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static byte get_SaveHtmlAsZip(IntPtr h) => E.GetBool(C, h, o => o.SaveHtmlAsZip);

        [UnmanagedCallersOnly]
        public static void set_SaveHtmlAsZip(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.SaveHtmlAsZip = v);

        [UnmanagedCallersOnly]
        public static byte get_SkipInvisibleShapes(IntPtr h) => E.GetBool(C, h, o => o.SkipInvisibleShapes);

        [UnmanagedCallersOnly]
        public static void set_SkipInvisibleShapes(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.SkipInvisibleShapes = v);

        [UnmanagedCallersOnly]
        public static byte get_LazyLoading(IntPtr h) => E.GetBool(C, h, o => o.LazyLoading);

        [UnmanagedCallersOnly]
        public static void set_LazyLoading(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.LazyLoading = v);

        [UnmanagedCallersOnly]
        public static byte get_SameImageDetecting(IntPtr h) => E.GetBool(C, h, o => o.SameImageDetecting);

        [UnmanagedCallersOnly]
        public static void set_SameImageDetecting(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.SameImageDetecting = v);

        [UnmanagedCallersOnly]
        public static byte get_AutoOptimizeForLargeCells(IntPtr h) => E.GetBool(C, h, o => o.AutoOptimizeForLargeCells);

        [UnmanagedCallersOnly]
        public static void set_AutoOptimizeForLargeCells(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.AutoOptimizeForLargeCells = v);

        [UnmanagedCallersOnly]
        public static byte get_IslimitShapeOrImage(IntPtr h) => E.GetBool(C, h, o => o.IslimitShapeOrImage);

        [UnmanagedCallersOnly]
        public static void set_IslimitShapeOrImage(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.IslimitShapeOrImage = v);

        [UnmanagedCallersOnly]
        public static int get_MaxShapeOrImageCount(IntPtr h) => E.GetInt(C, h, o => o.MaxShapeOrImageCount);

        [UnmanagedCallersOnly]
        public static void set_MaxShapeOrImageCount(IntPtr h, int value) => E.SetInt(C, h, value, (o, v) => o.MaxShapeOrImageCount = v);

        [UnmanagedCallersOnly]
        public static int get_MaxTotalShapeOrImageCount(IntPtr h) => E.GetInt(C, h, o => o.MaxTotalShapeOrImageCount);

        [UnmanagedCallersOnly]
        public static void set_MaxTotalShapeOrImageCount(IntPtr h, int value) => E.SetInt(C, h, value, (o, v) => o.MaxTotalShapeOrImageCount = v);

        [UnmanagedCallersOnly]
        public static int get_MaxShapeOrImageWidthOrHeight(IntPtr h) => E.GetInt(C, h, o => o.MaxShapeOrImageWidthOrHeight);

        [UnmanagedCallersOnly]
        public static void set_MaxShapeOrImageWidthOrHeight(IntPtr h, int value) => E.SetInt(C, h, value, (o, v) => o.MaxShapeOrImageWidthOrHeight = v);

        [UnmanagedCallersOnly]
        public static int get_MaxPdfSaveSeconds(IntPtr h) => E.GetInt(C, h, o => o.MaxPdfSaveSeconds);

        [UnmanagedCallersOnly]
        public static void set_MaxPdfSaveSeconds(IntPtr h, int value) => E.SetInt(C, h, value, (o, v) => o.MaxPdfSaveSeconds = v);

        [UnmanagedCallersOnly]
        public static byte get_IgnoreEmptyContent(IntPtr h) => E.GetBool(C, h, o => o.IgnoreEmptyContent);

        [UnmanagedCallersOnly]
        public static void set_IgnoreEmptyContent(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.IgnoreEmptyContent = v);

        [UnmanagedCallersOnly]
        public static byte get_UsePrintArea(IntPtr h) => E.GetBool(C, h, o => o.UsePrintArea);

        [UnmanagedCallersOnly]
        public static void set_UsePrintArea(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.UsePrintArea = v);

        [UnmanagedCallersOnly]
        public static byte get_IsCollaborative(IntPtr h) => E.GetBool(C, h, o => o.IsCollaborative);

        [UnmanagedCallersOnly]
        public static void set_IsCollaborative(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.IsCollaborative = v);

        [UnmanagedCallersOnly]
        public static int get_LoadTimeOut(IntPtr h) => E.GetInt(C, h, o => o.LoadTimeOut);

        [UnmanagedCallersOnly]
        public static void set_LoadTimeOut(IntPtr h, int value) => E.SetInt(C, h, value, (o, v) => o.LoadTimeOut = v);

        [UnmanagedCallersOnly]
        public static byte get_ShowChartSheet(IntPtr h) => E.GetBool(C, h, o => o.ShowChartSheet);

        [UnmanagedCallersOnly]
        public static void set_ShowChartSheet(IntPtr h, byte value) => E.SetBool(C, h, value, (o, v) => o.ShowChartSheet = v);

        [UnmanagedCallersOnly]
        public static int get_EmptySheetMaxRow(IntPtr h) => E.GetInt(C, h, o => o.EmptySheetMaxRow);

        [UnmanagedCallersOnly]
        public static void set_EmptySheetMaxRow(IntPtr h, int value) => E.SetInt(C, h, value, (o, v) => o.EmptySheetMaxRow = v);

        [UnmanagedCallersOnly]
        public static int get_EmptySheetMaxCol(IntPtr h) => E.GetInt(C, h, o => o.EmptySheetMaxCol);

        [UnmanagedCallersOnly]
        public static void set_EmptySheetMaxCol(IntPtr h, int value) => E.SetInt(C, h, value, (o, v) => o.EmptySheetMaxCol = v);

        [UnmanagedCallersOnly]
        public static IntPtr get_PictureCacheDirectory(IntPtr h) => E.GetStr(C, h, o => o.PictureCacheDirectory);

        [UnmanagedCallersOnly]
        public static void set_PictureCacheDirectory(IntPtr h, PyStringArg* value) => E.SetStr(C, h, value, (o, v) => o.PictureCacheDirectory = v);

        [UnmanagedCallersOnly]
        public static IntPtr get_FileCacheDirectory(IntPtr h) => E.GetStr(C, h, o => o.FileCacheDirectory);

        [UnmanagedCallersOnly]
        public static void set_FileCacheDirectory(IntPtr h, PyStringArg* value) => E.SetStr(C, h, value, (o, v) => o.FileCacheDirectory = v);

        /// <summary>A new handle of the options' own string[] (null for none), so changes made
        /// through the wrapper are the options' changes.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr get_FontFolders(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_FontFolders", GenLog.V(h)); return Handles.Add(O(h).FontFolders); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        /// <summary>Keeps a string[] handed in as itself; a list or sequence is read into a
        /// new array. A failing read leaves its Python error pending and changes nothing.</summary>
        [UnmanagedCallersOnly]
        public static void set_FontFolders(IntPtr h, VariantArg* value)
        {
            try
            {
                VellumOptions o = O(h);
                if (!StringArrays.TryRead(value, out string?[]? folders)) return;
                if (GenLog.Wanted) GenLog.Log(C, "set_FontFolders", GenLog.V(h), GenLog.V(value), StringArrays.Text(folders));
                o.FontFolders = folders;
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr get_BaseRouteName(IntPtr h) => E.GetStr(C, h, o => o.BaseRouteName);

        [UnmanagedCallersOnly]
        public static void set_BaseRouteName(IntPtr h, PyStringArg* value) => E.SetStr(C, h, value, (o, v) => o.BaseRouteName = v);

        [UnmanagedCallersOnly]
        public static IntPtr get_CacheImp(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_CacheImp", GenLog.V(h)); return Handles.Add(O(h).CacheImp); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void set_CacheImp(IntPtr h, IntPtr value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_CacheImp", GenLog.V(h), GenLog.V(value)); O(h).CacheImp = Borrow<WeftCacheForStream>(value); }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => WrpCasts<VellumOptions>.TypeOf(C, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<VellumOptions>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<VellumOptions>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<VellumOptions>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<VellumOptions>.IsAssignable(C, handle);
    }
}
