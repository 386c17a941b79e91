using System;
using Orlask.Bindery.Core;
using Orlask.Bindery.Generic;
using Orlask.Bindery.Interop;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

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
        public static byte get_SaveHtmlAsZip(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_SaveHtmlAsZip", GenLog.V(h)); return Bool(O(h).SaveHtmlAsZip); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_SaveHtmlAsZip(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_SaveHtmlAsZip", GenLog.V(h), GenLog.V(value)); O(h).SaveHtmlAsZip = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_SkipInvisibleShapes(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_SkipInvisibleShapes", GenLog.V(h)); return Bool(O(h).SkipInvisibleShapes); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_SkipInvisibleShapes(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_SkipInvisibleShapes", GenLog.V(h), GenLog.V(value)); O(h).SkipInvisibleShapes = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_LazyLoading(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_LazyLoading", GenLog.V(h)); return Bool(O(h).LazyLoading); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_LazyLoading(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_LazyLoading", GenLog.V(h), GenLog.V(value)); O(h).LazyLoading = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_SameImageDetecting(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_SameImageDetecting", GenLog.V(h)); return Bool(O(h).SameImageDetecting); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_SameImageDetecting(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_SameImageDetecting", GenLog.V(h), GenLog.V(value)); O(h).SameImageDetecting = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_AutoOptimizeForLargeCells(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_AutoOptimizeForLargeCells", GenLog.V(h)); return Bool(O(h).AutoOptimizeForLargeCells); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_AutoOptimizeForLargeCells(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_AutoOptimizeForLargeCells", GenLog.V(h), GenLog.V(value)); O(h).AutoOptimizeForLargeCells = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_IslimitShapeOrImage(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_IslimitShapeOrImage", GenLog.V(h)); return Bool(O(h).IslimitShapeOrImage); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_IslimitShapeOrImage(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_IslimitShapeOrImage", GenLog.V(h), GenLog.V(value)); O(h).IslimitShapeOrImage = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int get_MaxShapeOrImageCount(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_MaxShapeOrImageCount", GenLog.V(h)); return O(h).MaxShapeOrImageCount; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_MaxShapeOrImageCount(IntPtr h, int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_MaxShapeOrImageCount", GenLog.V(h), GenLog.V(value)); O(h).MaxShapeOrImageCount = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int get_MaxTotalShapeOrImageCount(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_MaxTotalShapeOrImageCount", GenLog.V(h)); return O(h).MaxTotalShapeOrImageCount; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_MaxTotalShapeOrImageCount(IntPtr h, int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_MaxTotalShapeOrImageCount", GenLog.V(h), GenLog.V(value)); O(h).MaxTotalShapeOrImageCount = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int get_MaxShapeOrImageWidthOrHeight(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_MaxShapeOrImageWidthOrHeight", GenLog.V(h)); return O(h).MaxShapeOrImageWidthOrHeight; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_MaxShapeOrImageWidthOrHeight(IntPtr h, int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_MaxShapeOrImageWidthOrHeight", GenLog.V(h), GenLog.V(value)); O(h).MaxShapeOrImageWidthOrHeight = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int get_MaxPdfSaveSeconds(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_MaxPdfSaveSeconds", GenLog.V(h)); return O(h).MaxPdfSaveSeconds; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_MaxPdfSaveSeconds(IntPtr h, int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_MaxPdfSaveSeconds", GenLog.V(h), GenLog.V(value)); O(h).MaxPdfSaveSeconds = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_IgnoreEmptyContent(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_IgnoreEmptyContent", GenLog.V(h)); return Bool(O(h).IgnoreEmptyContent); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_IgnoreEmptyContent(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_IgnoreEmptyContent", GenLog.V(h), GenLog.V(value)); O(h).IgnoreEmptyContent = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_UsePrintArea(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_UsePrintArea", GenLog.V(h)); return Bool(O(h).UsePrintArea); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_UsePrintArea(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_UsePrintArea", GenLog.V(h), GenLog.V(value)); O(h).UsePrintArea = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_IsCollaborative(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_IsCollaborative", GenLog.V(h)); return Bool(O(h).IsCollaborative); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_IsCollaborative(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_IsCollaborative", GenLog.V(h), GenLog.V(value)); O(h).IsCollaborative = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int get_LoadTimeOut(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_LoadTimeOut", GenLog.V(h)); return O(h).LoadTimeOut; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_LoadTimeOut(IntPtr h, int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_LoadTimeOut", GenLog.V(h), GenLog.V(value)); O(h).LoadTimeOut = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte get_ShowChartSheet(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_ShowChartSheet", GenLog.V(h)); return Bool(O(h).ShowChartSheet); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_ShowChartSheet(IntPtr h, byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_ShowChartSheet", GenLog.V(h), GenLog.V(value)); O(h).ShowChartSheet = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int get_EmptySheetMaxRow(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_EmptySheetMaxRow", GenLog.V(h)); return O(h).EmptySheetMaxRow; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_EmptySheetMaxRow(IntPtr h, int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_EmptySheetMaxRow", GenLog.V(h), GenLog.V(value)); O(h).EmptySheetMaxRow = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int get_EmptySheetMaxCol(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_EmptySheetMaxCol", GenLog.V(h)); return O(h).EmptySheetMaxCol; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void set_EmptySheetMaxCol(IntPtr h, int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_EmptySheetMaxCol", GenLog.V(h), GenLog.V(value)); O(h).EmptySheetMaxCol = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr get_PictureCacheDirectory(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_PictureCacheDirectory", GenLog.V(h)); return Obj(O(h).PictureCacheDirectory); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void set_PictureCacheDirectory(IntPtr h, PyStringArg* value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_PictureCacheDirectory", GenLog.V(h), GenLog.V(value)); O(h).PictureCacheDirectory = Str(value); }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr get_FileCacheDirectory(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_FileCacheDirectory", GenLog.V(h)); return Obj(O(h).FileCacheDirectory); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void set_FileCacheDirectory(IntPtr h, PyStringArg* value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_FileCacheDirectory", GenLog.V(h), GenLog.V(value)); O(h).FileCacheDirectory = Str(value); }
            catch (Exception e) { Report(e); }
        }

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
        public static IntPtr get_BaseRouteName(IntPtr h)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "get_BaseRouteName", GenLog.V(h)); return Obj(O(h).BaseRouteName); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void set_BaseRouteName(IntPtr h, PyStringArg* value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "set_BaseRouteName", GenLog.V(h), GenLog.V(value)); O(h).BaseRouteName = Str(value); }
            catch (Exception e) { Report(e); }
        }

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
