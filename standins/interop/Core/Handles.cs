using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Orlask.Bindery.Core
{
    /// <summary>
    /// Managed objects handed to native code. A handle is an id from an ever-increasing
    /// counter, so a freed handle is never reused and a stale one is always recognised.
    /// The null handle stands for None.
    /// </summary>
    public static class Handles
    {
        private static readonly object Gate = new object();
        private static readonly Dictionary<long, object> Table = new Dictionary<long, object>();
        private static long _lastId;
        private static int _badFrees;
        private static int _nullFrees;

        /// <summary>A new handle of the object; null gives the null handle.</summary>
        public static IntPtr Add(object? obj)
        {
            if (obj is null) return IntPtr.Zero;
            lock (Gate)
            {
                long id = ++_lastId;
                Table.Add(id, obj);
                return new IntPtr(id);
            }
        }

        /// <summary>The object of a live handle. A null, unknown or freed handle throws.</summary>
        public static object Get(IntPtr handle)
        {
            if (handle == IntPtr.Zero)
                throw new ArgumentNullException(nameof(handle), "Null managed handle.");
            lock (Gate)
            {
                if (Table.TryGetValue(handle.ToInt64(), out object? obj)) return obj;
            }
            throw new ArgumentException($"Unknown or freed managed handle {handle.ToInt64()}.", nameof(handle));
        }

        /// <summary>The object of a handle, or null for the null handle.</summary>
        public static object? GetOrNull(IntPtr handle) => handle == IntPtr.Zero ? null : Get(handle);

        public static T Get<T>(IntPtr handle) where T : class
        {
            object obj = Get(handle);
            return obj as T ?? throw new InvalidCastException(
                $"Managed handle {handle.ToInt64()} holds a {obj.GetType().FullName}, not a {typeof(T).FullName}.");
        }

        /// <summary>The object of a handle record: kind 0 (class) or 1 (struct) with a handle,
        /// null for the null handle. A null record or any other kind throws.</summary>
        public static unsafe object? OfRecord(VariantArg* record, string paramName = "value")
        {
            if (record == null) throw new ArgumentNullException(paramName, "Null argument record.");
            if (record->Kind != HandleKind.ClassHandle && record->Kind != HandleKind.StructHandle)
                throw new ArgumentException($"Record kind {record->Kind} is not a managed handle.");
            return GetOrNull(record->Payload);
        }

        /// <summary>Releases a handle. Null, unknown and already freed handles are only
        /// counted (they never throw); the result says whether a live handle was freed.</summary>
        public static bool Free(IntPtr handle)
        {
            lock (Gate)
            {
                if (handle == IntPtr.Zero)
                {
                    _nullFrees++;
                    return false;
                }
                if (Table.Remove(handle.ToInt64())) return true;
                _badFrees++;
                return false;
            }
        }

        /// <summary>A new handle of a copy of a boxed value (the same object for a class).</summary>
        public static IntPtr AddBoxedCopy(object obj) => Add(RuntimeHelpers.GetObjectValue(obj));

        public static int Live { get { lock (Gate) return Table.Count; } }
        public static int BadFrees { get { lock (Gate) return _badFrees; } }
        public static int NullFrees { get { lock (Gate) return _nullFrees; } }
        public static long LastId { get { lock (Gate) return _lastId; } }
    }

    /// <summary>The 64-bit managed type id: stable per managed type for the life of the process.</summary>
    public static class TypeIds
    {
        private static readonly object Gate = new object();
        private static readonly Dictionary<long, Type> Known = new Dictionary<long, Type>();

        public static long Of(Type type)
        {
            long id = type.TypeHandle.Value.ToInt64();
            lock (Gate) Known.TryAdd(id, type);
            return id;
        }

        public static long OfObject(object? obj) => obj is null ? 0 : Of(obj.GetType());

        /// <summary>The type of an id returned by <see cref="Of"/>, or null.</summary>
        public static Type? Find(long id)
        {
            lock (Gate) return Known.TryGetValue(id, out Type? t) ? t : null;
        }
    }
}
