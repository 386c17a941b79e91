using System;
using System.Collections.Generic;
using System.IO;

namespace Orlask.SheetVellum
{
    /// <summary>File cache: streams saved and loaded by unique id.</summary>
    public abstract class WeftCacheForStream
    {
        /// <summary>Stores the rest of the stream (from its current position) under the id.</summary>
        public abstract void SaveStream(Stream s, string uid);

        /// <summary>A new read-only stream of the bytes stored under the id, or null.</summary>
        public abstract Stream? LoadStream(string uid);

        public abstract bool IsExisted(string uid);

        /// <summary>A URL for a stored id, or null when nothing is stored under it.</summary>
        public abstract string? GetFileUrl(string uid);
    }

    /// <summary>The default cache: byte arrays in process memory. Disposing it empties it and
    /// makes every later use fail.</summary>
    public sealed class MemoryCacheForStream : WeftCacheForStream, IDisposable
    {
        private readonly object _gate = new object();
        private readonly Dictionary<string, byte[]> _files = new Dictionary<string, byte[]>(StringComparer.Ordinal);
        private bool _disposed;

        public override void SaveStream(Stream s, string uid)
        {
            if (s is null) throw new ArgumentNullException(nameof(s));
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            byte[] bytes = StreamBytes.ReadToEnd(s);
            lock (_gate)
            {
                ThrowIfDisposed();
                _files[uid] = bytes;
            }
        }

        public override Stream? LoadStream(string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            lock (_gate)
            {
                ThrowIfDisposed();
                return _files.TryGetValue(uid, out byte[]? b) ? new MemoryStream(b, writable: false) : null;
            }
        }

        public override bool IsExisted(string uid)
        {
            if (uid is null) throw new ArgumentNullException(nameof(uid));
            lock (_gate)
            {
                ThrowIfDisposed();
                return _files.ContainsKey(uid);
            }
        }

        public override string? GetFileUrl(string uid)
        {
            return IsExisted(uid) ? "memory-cache://" + Uri.EscapeDataString(uid) : null;
        }

        public int Count
        {
            get { lock (_gate) return _files.Count; }
        }

        public void Dispose()
        {
            lock (_gate)
            {
                _files.Clear();
                _disposed = true;
            }
        }

        private void ThrowIfDisposed()
        {
            if (_disposed) throw new ObjectDisposedException(nameof(MemoryCacheForStream));
        }

        public override string ToString()
        {
            lock (_gate) return $"MemoryCacheForStream(files={_files.Count}{(_disposed ? ", disposed" : "")})";
        }
    }

    internal static class StreamBytes
    {
        /// <summary>The rest of a stream, from its current position.</summary>
        public static byte[] ReadToEnd(Stream s)
        {
            if (!s.CanRead) throw new NotSupportedException("The stream cannot be read.");
            var ms = new MemoryStream();
            s.CopyTo(ms);
            return ms.ToArray();
        }

        public static void Write(Stream s, byte[] bytes)
        {
            if (!s.CanWrite) throw new NotSupportedException("The stream cannot be written.");
            s.Write(bytes, 0, bytes.Length);
            s.Flush();
        }
    }
}
