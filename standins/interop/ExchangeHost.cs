using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Bridge class: callback registration, handle release, type names and boxing.
    /// Every entry point is static, [UnmanagedCallersOnly], blittable and uniquely named;
    /// none lets a managed exception escape (it is reported through the exception callback).
    /// </summary>
    public static unsafe class ExchangeHost
    {
        private static int _initServicesCalls;

        /// <summary>How often InitServices ran (a re-import repeats it).</summary>
        public static int InitServicesCalls => _initServicesCalls;

        /// <summary>Full managed type name of the handle's object as a new native UTF-16
        /// string object (made by the registered UTF-16 builder); null on failure.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr GetTypeName(IntPtr handle)
        {
            try
            {
                Journal.Call("ExchangeHost.GetTypeName");
                Type t = Handles.Get(handle).GetType();
                return PyApi.NewU16(t.FullName ?? t.Name);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        [UnmanagedCallersOnly]
        public static void SetExceptionCallback(IntPtr fn)
        {
            Journal.Call("ExchangeHost.SetExceptionCallback");
            PyApi.OnClrException = (delegate* unmanaged<IntPtr, IntPtr, void>)fn;
            FaultSwitches.AfterStartStep("SetExceptionCallback");
        }

        [UnmanagedCallersOnly]
        public static void SetCatchAndClearErrorCallback(IntPtr fn)
        {
            Journal.Call("ExchangeHost.SetCatchAndClearErrorCallback");
            PyApi.CatchAndClear = (delegate* unmanaged<IntPtr*, PyStringArg*, int>)fn;
            FaultSwitches.AfterStartStep("SetCatchAndClearErrorCallback");
        }

        [UnmanagedCallersOnly]
        public static void SetU16StrBuilderCallback(IntPtr fn)
        {
            Journal.Call("ExchangeHost.SetU16StrBuilderCallback");
            PyApi.U16Builder = (delegate* unmanaged<char*, int, IntPtr>)fn;
            FaultSwitches.AfterStartStep("SetU16StrBuilderCallback");
        }

        [UnmanagedCallersOnly]
        public static void SetPyUnraisableStrBuilderCallback(IntPtr fn)
        {
            Journal.Call("ExchangeHost.SetPyUnraisableStrBuilderCallback");
            PyApi.UnraisableStrBuilder = (delegate* unmanaged<char*, int, IntPtr>)fn;
            FaultSwitches.AfterStartStep("SetPyUnraisableStrBuilderCallback");
        }

        [UnmanagedCallersOnly]
        public static void SetPyStrBuilderCallback(IntPtr fn)
        {
            Journal.Call("ExchangeHost.SetPyStrBuilderCallback");
            PyApi.StrBuilder = (delegate* unmanaged<char*, int, IntPtr>)fn;
            FaultSwitches.AfterStartStep("SetPyStrBuilderCallback");
        }

        [UnmanagedCallersOnly]
        public static void SetPyBytesBuilderCallback(IntPtr fn)
        {
            Journal.Call("ExchangeHost.SetPyBytesBuilderCallback");
            PyApi.BytesBuilder = (delegate* unmanaged<void*, int, IntPtr>)fn;
            FaultSwitches.AfterStartStep("SetPyBytesBuilderCallback");
        }

        /// <summary>Object API table of 3 rows: get_none, xinc_ref, xdec_ref.</summary>
        [UnmanagedCallersOnly]
        public static void SetPyObjApiCallbacks(IntPtr* table)
        {
            Journal.Call("ExchangeHost.SetPyObjApiCallbacks");
            PyApi.SetObjApi(table);
            FaultSwitches.AfterStartStep("SetPyObjApiCallbacks");
        }

        /// <summary>Table of the nine static callback tables (rows 11, 14, 4, 1, 1, 11, 11, 3, 13).</summary>
        [UnmanagedCallersOnly]
        public static void SetPyStaticCallbacks(IntPtr** tables)
        {
            Journal.Call("ExchangeHost.SetPyStaticCallbacks");
            PyApi.StaticTables = tables;
            FaultSwitches.AfterStartStep("SetPyStaticCallbacks");
        }

        /// <summary>Table of the two generic callback tables (one row each).</summary>
        [UnmanagedCallersOnly]
        public static void SetPyGenericCallbacks(IntPtr** tables)
        {
            Journal.Call("ExchangeHost.SetPyGenericCallbacks");
            PyApi.GenericTables = tables;
            FaultSwitches.AfterStartStep("SetPyGenericCallbacks");
        }

        /// <summary>Nothing in the module calls it; argument records own nothing here.</summary>
        [UnmanagedCallersOnly]
        public static void FreePendingArgs(VariantArg* args, int count)
        {
            Journal.Call("ExchangeHost.FreePendingArgs " + count);
        }

        /// <summary>Releases a class or struct handle. A null, unknown or already freed
        /// handle is counted (see StubProbes), never an error.</summary>
        [UnmanagedCallersOnly]
        public static void FreeInstance(IntPtr handle)
        {
            bool freed = false;
            try
            {
                freed = Handles.Free(handle);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
            if (Journal.Enabled)
                Journal.Call("ExchangeHost.FreeInstance " + handle.ToInt64() +
                             (freed ? " ok" : handle == IntPtr.Zero ? " null" : " bad"));
        }

        /// <summary>Starts the managed services. Safe to call again (a re-import repeats it).</summary>
        [UnmanagedCallersOnly]
        public static void InitServices()
        {
            try
            {
                Journal.Call("ExchangeHost.InitServices");
                System.Threading.Interlocked.Increment(ref _initServicesCalls);
                FaultSwitches.AfterStartStep("InitServices");
            }
            catch (Exception e)
            {
                PyApi.Report(e);
            }
        }

        /// <summary>A new handle of a boxed copy of the struct behind the handle.</summary>
        [UnmanagedCallersOnly]
        public static IntPtr BoxStcTarget(IntPtr handle)
        {
            try
            {
                Journal.Call("ExchangeHost.BoxStcTarget");
                return Handles.AddBoxedCopy(Handles.Get(handle));
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }
    }
}
