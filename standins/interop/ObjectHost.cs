using System;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Bridge class: string form, hash, equality, type and disposal of managed objects.
    /// Class and struct handles live in the same table (a struct handle holds a boxed value),
    /// so each "Obj"/"Stc" pair shares one implementation. A managed failure is reported
    /// through the exception callback before the entry point returns its failure value.
    /// </summary>
    public static unsafe class ObjectHost
    {
        [UnmanagedCallersOnly]
        public static int ToStringOfObj(IntPtr handle, IntPtr* result) => ToStringOf("ToStringOfObj", handle, result);

        [UnmanagedCallersOnly]
        public static int ToStringOfStc(IntPtr handle, IntPtr* result) => ToStringOf("ToStringOfStc", handle, result);

        [UnmanagedCallersOnly]
        public static int GetHashOfObj(IntPtr handle) => HashOf("GetHashOfObj", handle);

        [UnmanagedCallersOnly]
        public static int GetHashOfStc(IntPtr handle) => HashOf("GetHashOfStc", handle);

        [UnmanagedCallersOnly]
        public static byte IsEqualsOfObj(IntPtr handle, VariantArg* other) => EqualsOf("IsEqualsOfObj", handle, other);

        [UnmanagedCallersOnly]
        public static byte IsEqualsOfStc(IntPtr handle, VariantArg* other) => EqualsOf("IsEqualsOfStc", handle, other);

        /// <summary>1 when the object is an instance of the System.Type whose handle the
        /// record holds, 0 when not, -1 on failure. Nothing in the module calls it.</summary>
        [UnmanagedCallersOnly]
        public static int IsTypeOf(IntPtr handle, VariantArg* type)
        {
            try
            {
                Journal.Call("ObjectHost.IsTypeOf");
                object obj = Handles.Get(handle);
                Type t = Handles.Get(Payload(type)) as Type
                         ?? throw new ArgumentException("The type argument is not a System.Type.");
                return t.IsInstanceOfType(obj) ? 1 : 0;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>1 and a new Python str holding the full type name of the record's object;
        /// 0 on failure. Nothing in the module calls it.</summary>
        [UnmanagedCallersOnly]
        public static int GetTypeName(VariantArg* arg, IntPtr* result)
        {
            try
            {
                Journal.Call("ObjectHost.GetTypeName");
                if (result == null) throw new ArgumentNullException(nameof(result));
                Type t = Handles.Get(Payload(arg)).GetType();
                *result = PyApi.NewStr(t.FullName ?? t.Name);
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        [UnmanagedCallersOnly]
        public static int GetObjType(IntPtr handle, IntPtr* result) => TypeOf("GetObjType", handle, result);

        [UnmanagedCallersOnly]
        public static int GetStcType(IntPtr handle, IntPtr* result) => TypeOf("GetStcType", handle, result);

        /// <summary>IDisposable.Dispose of the object: 1 done, 0 failed (reported).</summary>
        [UnmanagedCallersOnly]
        public static int Dispose(IntPtr handle)
        {
            try
            {
                Journal.Call("ObjectHost.Dispose");
                ((IDisposable)Handles.Get(handle)).Dispose();
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        // ---- shared implementations -------------------------------------------------------

        private static IntPtr Payload(VariantArg* arg)
        {
            if (arg == null) throw new ArgumentNullException(nameof(arg), "Null argument record.");
            if (arg->Kind != HandleKind.ClassHandle && arg->Kind != HandleKind.StructHandle)
                throw new ArgumentException($"Unsupported argument kind {arg->Kind}.");
            return arg->Payload;
        }

        /// <summary>1 with a new str; 0 with no str and nothing pending when ToString gives
        /// null (the caller then uses its default form); 0 with an exception on failure.</summary>
        private static int ToStringOf(string entry, IntPtr handle, IntPtr* result)
        {
            try
            {
                Journal.Call("ObjectHost." + entry);
                if (result == null) throw new ArgumentNullException(nameof(result));
                string? s = Handles.Get(handle).ToString();
                if (s is null) return 0;
                *result = PyApi.NewStr(s);
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>The hash; failure is signalled only by the pending exception.</summary>
        private static int HashOf(string entry, IntPtr handle)
        {
            try
            {
                Journal.Call("ObjectHost." + entry);
                return Handles.Get(handle).GetHashCode();
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>object.Equals against a class or struct handle (null handle = None).</summary>
        private static byte EqualsOf(string entry, IntPtr handle, VariantArg* other)
        {
            try
            {
                Journal.Call("ObjectHost." + entry);
                object self = Handles.Get(handle);
                object? that = Handles.GetOrNull(Payload(other));
                return self.Equals(that) ? FaultSwitches.TrueByte : (byte)0;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }

        /// <summary>1 with a new handle of the object's System.Type; 0 on failure.</summary>
        private static int TypeOf(string entry, IntPtr handle, IntPtr* result)
        {
            try
            {
                Journal.Call("ObjectHost." + entry);
                if (result == null) throw new ArgumentNullException(nameof(result));
                *result = Handles.Add(Handles.Get(handle).GetType());
                return 1;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return 0;
            }
        }
    }
}
