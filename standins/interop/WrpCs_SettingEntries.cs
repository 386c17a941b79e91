using System;
using System.Runtime.CompilerServices;
using Orlask.Bindery.Core;
using Orlask.Bindery.Generic;
using static WrpNs_Orlask.WrpNs_SheetVellum.WrpArgs;

namespace WrpNs_Orlask.WrpNs_SheetVellum
{
    /// <summary>
    /// The bodies of the settings entry points of Config (static properties, getsa_/setsa_).
    /// Each call is logged under the entry point's own name with its arguments; booleans cross
    /// as one byte, strings as a new Python str (None for null). A failure is reported and a
    /// getter then gives 0 or the null pointer.
    /// </summary>
    internal static unsafe class SettingEntries
    {
        public static byte GetBool(string cls, Func<bool> read, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry); return Bool(read()); }
            catch (Exception e) { Report(e); return 0; }
        }

        public static int GetInt(string cls, Func<int> read, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry); return read(); }
            catch (Exception e) { Report(e); return 0; }
        }

        public static IntPtr GetStr(string cls, Func<string?> read, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry); return Obj(read()); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static void SetBool(string cls, byte value, Action<bool> write, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(value)); write(value != 0); }
            catch (Exception e) { Report(e); }
        }

        public static void SetInt(string cls, int value, Action<int> write, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(value)); write(value); }
            catch (Exception e) { Report(e); }
        }

        public static void SetStr(string cls, PyStringArg* value, Action<string?> write, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(value)); write(Str(value)); }
            catch (Exception e) { Report(e); }
        }
    }

    /// <summary>
    /// The same bodies for the instance properties of a T (get_/set_ with the handle first,
    /// logged before the handle is resolved).
    /// </summary>
    internal static unsafe class SettingEntries<T> where T : class
    {
        public static byte GetBool(string cls, IntPtr h, Func<T, bool> read, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(h)); return Bool(read(Self<T>(h))); }
            catch (Exception e) { Report(e); return 0; }
        }

        public static int GetInt(string cls, IntPtr h, Func<T, int> read, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(h)); return read(Self<T>(h)); }
            catch (Exception e) { Report(e); return 0; }
        }

        public static IntPtr GetStr(string cls, IntPtr h, Func<T, string?> read, [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(h)); return Obj(read(Self<T>(h))); }
            catch (Exception e) { Report(e); return IntPtr.Zero; }
        }

        public static void SetBool(string cls, IntPtr h, byte value, Action<T, bool> write,
                                   [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(h), GenLog.V(value)); write(Self<T>(h), value != 0); }
            catch (Exception e) { Report(e); }
        }

        public static void SetInt(string cls, IntPtr h, int value, Action<T, int> write,
                                  [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(h), GenLog.V(value)); write(Self<T>(h), value); }
            catch (Exception e) { Report(e); }
        }

        public static void SetStr(string cls, IntPtr h, PyStringArg* value, Action<T, string?> write,
                                  [CallerMemberName] string entry = "")
        {
            try { if (GenLog.Wanted) GenLog.Log(cls, entry, GenLog.V(h), GenLog.V(value)); write(Self<T>(h), Str(value)); }
            catch (Exception e) { Report(e); }
        }
    }
}
