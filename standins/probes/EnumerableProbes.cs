using System;
using System.Collections;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using Orlask.Bindery.Core;

namespace Orlask.Bindery.Interop
{
    /// <summary>
    /// Test probes for the disposable, enumerator and enumerable wrappers: factories of real
    /// .NET disposables and enumerables (a new handle, or null with a reported
    /// ArgumentOutOfRangeException for an unknown kind), and readers of what the managed
    /// side saw. Not part of the module's contract.
    /// </summary>
    public static unsafe class EnumerableProbes
    {
        /// <summary>Kinds of <see cref="MakeDisposable"/>.</summary>
        public const int DisposableCounting = 0, DisposableThrowing = 1;

        /// <summary>Kinds of <see cref="MakeEnumerable"/>.</summary>
        public const int EnumerableValues = 0, EnumerableThrowsAtThird = 1, EnumerableList = 2,
            EnumerableNullEnumerator = 3, EnumerableGetEnumeratorThrows = 4, EnumerableUnregisteredItem = 5,
            EnumerableSilentGetEnumerator = 6, EnumerableSilentMoveNext = 7, EnumerableString = 8,
            EnumerableRange = 9, EnumerableArrayList = 10, EnumerableCountingMoveNext = 11;

        /// <summary>0: counts Dispose calls; 1: counts them and throws
        /// InvalidOperationException("dispose probe failure").</summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeDisposable(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    DisposableCounting => new CountingDisposable(false),
                    DisposableThrowing => new CountingDisposable(true),
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown disposable kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>
        /// 0: List&lt;object&gt; of ints, strs, null, a bool, a double and the 64-bit limits;
        /// 1: an iterator yielding 1, 2 and then throwing FormatException("bad item 3");
        /// 2: List&lt;object&gt; { 1, 2, 3 } (change it with <see cref="AppendToList"/>);
        /// 3: GetEnumerator gives null; 4: GetEnumerator throws NotSupportedException;
        /// 5: yields 1, an object of an unregistered type, 3;
        /// 6: SiApiEnumerable.GetEnumerator fails with -1 and reports nothing;
        /// 7: SiApiEnumerator.MoveNext fails with 5 and reports nothing, at the second item;
        /// 8: the string "héllo" (an IEnumerable of chars);
        /// 9: Enumerable.Range(-2, 5); 10: ArrayList { "a", 1, null };
        /// 11: yields 10, 20 and counts MoveNext calls (read with <see cref="MoveNextCalls"/>).
        /// </summary>
        [UnmanagedCallersOnly]
        public static IntPtr MakeEnumerable(int kind)
        {
            try
            {
                object obj = kind switch
                {
                    EnumerableValues => new List<object?>
                    {
                        1, "two", null, true, 2.5, long.MinValue, ulong.MaxValue, (short)-7, 'c',
                    },
                    EnumerableThrowsAtThird => ThrowingAtThird(),
                    EnumerableList => new List<object> { 1, 2, 3 },
                    EnumerableNullEnumerator => new ProbeEnumerable(ProbeEnumerable.Mode.NullEnumerator),
                    EnumerableGetEnumeratorThrows => new ProbeEnumerable(ProbeEnumerable.Mode.Throwing),
                    EnumerableUnregisteredItem => new object[] { 1, new ProbeUnregistered(), 3 },
                    EnumerableSilentGetEnumerator => new ProbeEnumerable(ProbeEnumerable.Mode.SilentGetEnumerator),
                    EnumerableSilentMoveNext => new ProbeEnumerable(ProbeEnumerable.Mode.SilentMoveNext),
                    EnumerableString => "h\u00e9llo",
                    EnumerableRange => Enumerable.Range(-2, 5),
                    EnumerableArrayList => new ArrayList { "a", 1, null },
                    EnumerableCountingMoveNext => new ProbeEnumerable(ProbeEnumerable.Mode.Counting),
                    _ => throw new ArgumentOutOfRangeException(nameof(kind), kind, "Unknown enumerable kind."),
                };
                return Handles.Add(obj);
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return IntPtr.Zero;
            }
        }

        /// <summary>Dispose calls seen by a disposable of <see cref="MakeDisposable"/>; -1 with a
        /// reported error.</summary>
        [UnmanagedCallersOnly]
        public static int DisposeCalls(IntPtr handle)
        {
            try
            {
                return Handles.Get<CountingDisposable>(handle).Calls;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>MoveNext calls made on the enumerators of a counting enumerable (kind 11);
        /// -1 with a reported error.</summary>
        [UnmanagedCallersOnly]
        public static int MoveNextCalls(IntPtr handle)
        {
            try
            {
                return Handles.Get<ProbeEnumerable>(handle).MoveNextCalls;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        /// <summary>Appends the value to the IList of the handle: the new count, or -1 with a
        /// reported error.</summary>
        [UnmanagedCallersOnly]
        public static int AppendToList(IntPtr handle, int value)
        {
            try
            {
                var list = Handles.Get<IList>(handle);
                list.Add(value);
                return list.Count;
            }
            catch (Exception e)
            {
                PyApi.Report(e);
                return -1;
            }
        }

        private static IEnumerable ThrowingAtThird()
        {
            yield return 1;
            yield return 2;
            throw new FormatException("bad item 3");
        }
    }

    /// <summary>A disposable that counts its Dispose calls and may throw from Dispose.</summary>
    public sealed class CountingDisposable : IDisposable
    {
        private readonly bool _throws;
        public int Calls { get; private set; }

        public CountingDisposable(bool throws) { _throws = throws; }

        public void Dispose()
        {
            Calls++;
            if (_throws) throw new InvalidOperationException("dispose probe failure");
        }
    }

    /// <summary>An object of a managed type that no Python wrapper type is registered for.</summary>
    public sealed class ProbeUnregistered
    {
    }

    /// <summary>Enumerables that misbehave in the ways the probes need.</summary>
    public sealed class ProbeEnumerable : IEnumerable
    {
        public enum Mode { NullEnumerator, Throwing, SilentGetEnumerator, SilentMoveNext, Counting }

        private readonly Mode _mode;
        public int MoveNextCalls;

        public ProbeEnumerable(Mode mode) { _mode = mode; }

        public IEnumerator GetEnumerator() => _mode switch
        {
            Mode.NullEnumerator => null!,
            Mode.Throwing => throw new NotSupportedException("GetEnumerator probe failure"),
            Mode.SilentGetEnumerator => throw new ProbeSilentFailure(-1),
            Mode.SilentMoveNext => new Sequence(this, new object[] { 1, 2 }, silentAt: 1),
            _ => new Sequence(this, new object[] { 10, 20 }, silentAt: -1),
        };

        private sealed class Sequence : IEnumerator
        {
            private readonly ProbeEnumerable _owner;
            private readonly object[] _items;
            private readonly int _silentAt;
            private int _index = -1;

            public Sequence(ProbeEnumerable owner, object[] items, int silentAt)
            {
                _owner = owner;
                _items = items;
                _silentAt = silentAt;
            }

            public object Current => _items[_index];

            public bool MoveNext()
            {
                _owner.MoveNextCalls++;
                if (_index + 1 == _silentAt) throw new ProbeSilentFailure(5);
                if (_index + 1 >= _items.Length) return false;
                _index++;
                return true;
            }

            public void Reset() => _index = -1;
        }
    }
}
