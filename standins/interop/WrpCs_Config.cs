using System;
using Orlask.Bindery.Core;
using Orlask.Bindery.Generic;
using Orlask.Bindery.Interop;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>Native entry points of Orlask.SheetVellum.Config (48, bound by name): the
    /// constructor, the two font-folder methods, twenty static properties (getsa_/setsa_,
    /// booleans as one byte) and the casts. Every call is logged (journal and call log).</summary>
    public static unsafe class WrpCs_Config_30373446
    {
        private const string C = "WrpCs_Config_30373446";

        [UnmanagedCallersOnly]
        public static IntPtr ctor_000_Config()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "ctor_000_Config"); return Handles.Add(new Config()); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void call_000_SetFontFolder(PyStringArg* fontFolder, byte recursive)
        {
            try
            {
                if (GenLog.Wanted) GenLog.Log(C, "call_000_SetFontFolder", GenLog.V(fontFolder), GenLog.V(recursive));
                Config.SetFontFolder(Str(fontFolder), recursive != 0);
            }
            catch (Exception e) { Report(e); }
        }

        /// <summary>A failing read of a list or sequence leaves its Python error pending and
        /// changes nothing.</summary>
        [UnmanagedCallersOnly]
        public static void call_000_SetFontFolders(VariantArg* fontFolders, byte recursive)
        {
            try
            {
                if (!StringArrays.TryRead(fontFolders, out string?[]? folders)) return;
                if (GenLog.Wanted) GenLog.Log(C, "call_000_SetFontFolders", GenLog.V(fontFolders), StringArrays.Text(folders), GenLog.V(recursive));
                Config.SetFontFolders(folders, recursive != 0);
            }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_SaveHtmlAsZip()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_SaveHtmlAsZip"); return Bool(Config.SaveHtmlAsZip); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_SaveHtmlAsZip(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_SaveHtmlAsZip", GenLog.V(value)); Config.SaveHtmlAsZip = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_SkipInvisibleShapes()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_SkipInvisibleShapes"); return Bool(Config.SkipInvisibleShapes); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_SkipInvisibleShapes(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_SkipInvisibleShapes", GenLog.V(value)); Config.SkipInvisibleShapes = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_LazyLoading()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_LazyLoading"); return Bool(Config.LazyLoading); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_LazyLoading(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_LazyLoading", GenLog.V(value)); Config.LazyLoading = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_SameImageDetecting()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_SameImageDetecting"); return Bool(Config.SameImageDetecting); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_SameImageDetecting(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_SameImageDetecting", GenLog.V(value)); Config.SameImageDetecting = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_AutoOptimizeForLargeCells()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_AutoOptimizeForLargeCells"); return Bool(Config.AutoOptimizeForLargeCells); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_AutoOptimizeForLargeCells(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_AutoOptimizeForLargeCells", GenLog.V(value)); Config.AutoOptimizeForLargeCells = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_IslimitShapeOrImage()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_IslimitShapeOrImage"); return Bool(Config.IslimitShapeOrImage); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_IslimitShapeOrImage(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_IslimitShapeOrImage", GenLog.V(value)); Config.IslimitShapeOrImage = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int getsa_MaxShapeOrImageCount()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_MaxShapeOrImageCount"); return Config.MaxShapeOrImageCount; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_MaxShapeOrImageCount(int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_MaxShapeOrImageCount", GenLog.V(value)); Config.MaxShapeOrImageCount = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int getsa_MaxTotalShapeOrImageCount()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_MaxTotalShapeOrImageCount"); return Config.MaxTotalShapeOrImageCount; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_MaxTotalShapeOrImageCount(int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_MaxTotalShapeOrImageCount", GenLog.V(value)); Config.MaxTotalShapeOrImageCount = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int getsa_MaxShapeOrImageWidthOrHeight()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_MaxShapeOrImageWidthOrHeight"); return Config.MaxShapeOrImageWidthOrHeight; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_MaxShapeOrImageWidthOrHeight(int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_MaxShapeOrImageWidthOrHeight", GenLog.V(value)); Config.MaxShapeOrImageWidthOrHeight = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int getsa_MaxPdfSaveSeconds()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_MaxPdfSaveSeconds"); return Config.MaxPdfSaveSeconds; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_MaxPdfSaveSeconds(int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_MaxPdfSaveSeconds", GenLog.V(value)); Config.MaxPdfSaveSeconds = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_IgnoreEmptyContent()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_IgnoreEmptyContent"); return Bool(Config.IgnoreEmptyContent); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_IgnoreEmptyContent(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_IgnoreEmptyContent", GenLog.V(value)); Config.IgnoreEmptyContent = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_UsePrintArea()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_UsePrintArea"); return Bool(Config.UsePrintArea); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_UsePrintArea(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_UsePrintArea", GenLog.V(value)); Config.UsePrintArea = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_IsCollaborative()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_IsCollaborative"); return Bool(Config.IsCollaborative); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_IsCollaborative(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_IsCollaborative", GenLog.V(value)); Config.IsCollaborative = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int getsa_LoadTimeOut()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_LoadTimeOut"); return Config.LoadTimeOut; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_LoadTimeOut(int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_LoadTimeOut", GenLog.V(value)); Config.LoadTimeOut = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static byte getsa_ShowChartSheet()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_ShowChartSheet"); return Bool(Config.ShowChartSheet); }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_ShowChartSheet(byte value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_ShowChartSheet", GenLog.V(value)); Config.ShowChartSheet = value != 0; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int getsa_EmptySheetMaxRow()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_EmptySheetMaxRow"); return Config.EmptySheetMaxRow; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_EmptySheetMaxRow(int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_EmptySheetMaxRow", GenLog.V(value)); Config.EmptySheetMaxRow = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int getsa_EmptySheetMaxCol()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_EmptySheetMaxCol"); return Config.EmptySheetMaxCol; }
            catch (Exception e) { Report(e); return 0; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_EmptySheetMaxCol(int value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_EmptySheetMaxCol", GenLog.V(value)); Config.EmptySheetMaxCol = value; }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr getsa_PictureCacheDirectory()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_PictureCacheDirectory"); return Obj(Config.PictureCacheDirectory); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_PictureCacheDirectory(PyStringArg* value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_PictureCacheDirectory", GenLog.V(value)); Config.PictureCacheDirectory = Str(value); }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr getsa_FileCacheDirectory()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_FileCacheDirectory"); return Obj(Config.FileCacheDirectory); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_FileCacheDirectory(PyStringArg* value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_FileCacheDirectory", GenLog.V(value)); Config.FileCacheDirectory = Str(value); }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static IntPtr getsa_BaseRouteName()
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "getsa_BaseRouteName"); return Obj(Config.BaseRouteName); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        [UnmanagedCallersOnly]
        public static void setsa_BaseRouteName(PyStringArg* value)
        {
            try { if (GenLog.Wanted) GenLog.Log(C, "setsa_BaseRouteName", GenLog.V(value)); Config.BaseRouteName = Str(value); }
            catch (Exception e) { Report(e); }
        }

        [UnmanagedCallersOnly]
        public static int btp_TypeOf(IntPtr* type) => WrpCasts<Config>.TypeOf(C, type);

        [UnmanagedCallersOnly]
        public static int btp_CastTo(VariantArg* value, IntPtr* result) => WrpCasts<Config>.CastTo(C, value, result);

        [UnmanagedCallersOnly]
        public static int btp_ReInterpretObj(IntPtr handle, IntPtr* result) => WrpCasts<Config>.ReInterpretObj(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_CastAs(IntPtr handle, IntPtr* result) => WrpCasts<Config>.CastAs(C, handle, result);

        [UnmanagedCallersOnly]
        public static int btp_IsAssignable(IntPtr handle) => WrpCasts<Config>.IsAssignable(C, handle);
    }
}
