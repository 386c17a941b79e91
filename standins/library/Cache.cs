// The file cache hook and its default, kept in memory; reading and writing streams whole.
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
        /// <summary>The rest of a stream, from its current position. A stream that knows its
        /// length is read into one array of the remaining size; should it hold more than it
        /// said, the rest is appended, so the result is what reading to the end gives.</summary>
        public static byte[] ReadToEnd(Stream s)
        {
            if (!s.CanRead) throw new NotSupportedException("The stream cannot be read.");
            long remaining = s.CanSeek ? s.Length - s.Position : -1;
            MemoryStream rest;
            if (remaining >= 0 && remaining <= Array.MaxLength)
            {
                var bytes = new byte[remaining];
                int got = s.ReadAtLeast(bytes, bytes.Length, throwOnEndOfStream: false);
                if (got < bytes.Length) return bytes[..got];
                int next = s.ReadByte();
                if (next < 0) return bytes;
                rest = new MemoryStream();
                rest.Write(bytes);
                rest.WriteByte((byte)next);
            }
            else rest = new MemoryStream();
            s.CopyTo(rest);
            return rest.ToArray();
        }

        public static void Write(Stream s, byte[] bytes)
        {
            if (!s.CanWrite) throw new NotSupportedException("The stream cannot be written.");
            s.Write(bytes, 0, bytes.Length);
            s.Flush();
        }
    }
}
