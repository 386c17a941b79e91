using System;
using Orlask.Bindery.Core;
using Orlask.Bindery.Generic;
using Orlask.Bindery.Interop;
using Orlask.SheetVellum;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;
using E = WrpNs_Orlask.WrpNs_SheetVellum.SettingEntries;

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
        public static byte getsa_SaveHtmlAsZip() => E.GetBool(C, () => Config.SaveHtmlAsZip);

        [UnmanagedCallersOnly]
        public static void setsa_SaveHtmlAsZip(byte value) => E.SetBool(C, value, v => Config.SaveHtmlAsZip = v);

        [UnmanagedCallersOnly]
        public static byte getsa_SkipInvisibleShapes() => E.GetBool(C, () => Config.SkipInvisibleShapes);

        [UnmanagedCallersOnly]
        public static void setsa_SkipInvisibleShapes(byte value) => E.SetBool(C, value, v => Config.SkipInvisibleShapes = v);

        [UnmanagedCallersOnly]
        public static byte getsa_LazyLoading() => E.GetBool(C, () => Config.LazyLoading);

        [UnmanagedCallersOnly]
        public static void setsa_LazyLoading(byte value) => E.SetBool(C, value, v => Config.LazyLoading = v);

        [UnmanagedCallersOnly]
        public static byte getsa_SameImageDetecting() => E.GetBool(C, () => Config.SameImageDetecting);

        [UnmanagedCallersOnly]
        public static void setsa_SameImageDetecting(byte value) => E.SetBool(C, value, v => Config.SameImageDetecting = v);

        [UnmanagedCallersOnly]
        public static byte getsa_AutoOptimizeForLargeCells() => E.GetBool(C, () => Config.AutoOptimizeForLargeCells);

        [UnmanagedCallersOnly]
        public static void setsa_AutoOptimizeForLargeCells(byte value) => E.SetBool(C, value, v => Config.AutoOptimizeForLargeCells = v);

        [UnmanagedCallersOnly]
        public static byte getsa_IslimitShapeOrImage() => E.GetBool(C, () => Config.IslimitShapeOrImage);

        [UnmanagedCallersOnly]
        public static void setsa_IslimitShapeOrImage(byte value) => E.SetBool(C, value, v => Config.IslimitShapeOrImage = v);

        [UnmanagedCallersOnly]
        public static int getsa_MaxShapeOrImageCount() => E.GetInt(C, () => Config.MaxShapeOrImageCount);

        [UnmanagedCallersOnly]
        public static void setsa_MaxShapeOrImageCount(int value) => E.SetInt(C, value, v => Config.MaxShapeOrImageCount = v);

        [UnmanagedCallersOnly]
        public static int getsa_MaxTotalShapeOrImageCount() => E.GetInt(C, () => Config.MaxTotalShapeOrImageCount);

        [UnmanagedCallersOnly]
        public static void setsa_MaxTotalShapeOrImageCount(int value) => E.SetInt(C, value, v => Config.MaxTotalShapeOrImageCount = v);

        [UnmanagedCallersOnly]
        public static int getsa_MaxShapeOrImageWidthOrHeight() => E.GetInt(C, () => Config.MaxShapeOrImageWidthOrHeight);

        [UnmanagedCallersOnly]
        public static void setsa_MaxShapeOrImageWidthOrHeight(int value) => E.SetInt(C, value, v => Config.MaxShapeOrImageWidthOrHeight = v);

        [UnmanagedCallersOnly]
        public static int getsa_MaxPdfSaveSeconds() => E.GetInt(C, () => Config.MaxPdfSaveSeconds);

        [UnmanagedCallersOnly]
        public static void setsa_MaxPdfSaveSeconds(int value) => E.SetInt(C, value, v => Config.MaxPdfSaveSeconds = v);

        [UnmanagedCallersOnly]
        public static byte getsa_IgnoreEmptyContent() => E.GetBool(C, () => Config.IgnoreEmptyContent);

        [UnmanagedCallersOnly]
        public static void setsa_IgnoreEmptyContent(byte value) => E.SetBool(C, value, v => Config.IgnoreEmptyContent = v);

        [UnmanagedCallersOnly]
        public static byte getsa_UsePrintArea() => E.GetBool(C, () => Config.UsePrintArea);

        [UnmanagedCallersOnly]
        public static void setsa_UsePrintArea(byte value) => E.SetBool(C, value, v => Config.UsePrintArea = v);

        [UnmanagedCallersOnly]
        public static byte getsa_IsCollaborative() => E.GetBool(C, () => Config.IsCollaborative);

        [UnmanagedCallersOnly]
        public static void setsa_IsCollaborative(byte value) => E.SetBool(C, value, v => Config.IsCollaborative = v);

        [UnmanagedCallersOnly]
        public static int getsa_LoadTimeOut() => E.GetInt(C, () => Config.LoadTimeOut);

        [UnmanagedCallersOnly]
        public static void setsa_LoadTimeOut(int value) => E.SetInt(C, value, v => Config.LoadTimeOut = v);

        [UnmanagedCallersOnly]
        public static byte getsa_ShowChartSheet() => E.GetBool(C, () => Config.ShowChartSheet);

        [UnmanagedCallersOnly]
        public static void setsa_ShowChartSheet(byte value) => E.SetBool(C, value, v => Config.ShowChartSheet = v);

        [UnmanagedCallersOnly]
        public static int getsa_EmptySheetMaxRow() => E.GetInt(C, () => Config.EmptySheetMaxRow);

        [UnmanagedCallersOnly]
        public static void setsa_EmptySheetMaxRow(int value) => E.SetInt(C, value, v => Config.EmptySheetMaxRow = v);

        [UnmanagedCallersOnly]
        public static int getsa_EmptySheetMaxCol() => E.GetInt(C, () => Config.EmptySheetMaxCol);

        [UnmanagedCallersOnly]
        public static void setsa_EmptySheetMaxCol(int value) => E.SetInt(C, value, v => Config.EmptySheetMaxCol = v);

        [UnmanagedCallersOnly]
        public static IntPtr getsa_PictureCacheDirectory() => E.GetStr(C, () => Config.PictureCacheDirectory);

        [UnmanagedCallersOnly]
        public static void setsa_PictureCacheDirectory(PyStringArg* value) => E.SetStr(C, value, v => Config.PictureCacheDirectory = v);

        [UnmanagedCallersOnly]
        public static IntPtr getsa_FileCacheDirectory() => E.GetStr(C, () => Config.FileCacheDirectory);

        [UnmanagedCallersOnly]
        public static void setsa_FileCacheDirectory(PyStringArg* value) => E.SetStr(C, value, v => Config.FileCacheDirectory = v);

        [UnmanagedCallersOnly]
        public static IntPtr getsa_BaseRouteName() => E.GetStr(C, () => Config.BaseRouteName);

        [UnmanagedCallersOnly]
        public static void setsa_BaseRouteName(PyStringArg* value) => E.SetStr(C, value, v => Config.BaseRouteName = v);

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
