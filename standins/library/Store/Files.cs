// Files at a path, for loads, saves and the store: what a path names, files in folders others
// share examined without following links, file names the runtime can open, and safe saves.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Microsoft.Win32.SafeHandles;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// What a path names, found without opening it (opening a FIFO waits for a writer, a
    /// device may never end). The base library tells files from directories only, so on Unix
    /// the runtime's own native shim answers stat(2) (links followed, as an open would).
    /// </summary>
    internal static class PathKind
    {
        private const int TypeMask = 0xF000, Fifo = 0x1000, CharDevice = 0x2000, Directory = 0x4000,
                          BlockDevice = 0x6000, Socket = 0xC000;

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate int StatFn([MarshalAs(UnmanagedType.LPUTF8Str)] string path, [Out] byte[] status);

        // SystemNative_Stat fills a FileStatus record: int32 flags, then int32 mode (S_IF* type bits
        // as in POSIX), then sizes and times; the buffer is larger than the record.
        private static readonly StatFn? Stat = OperatingSystem.IsWindows() ? null : Shim<StatFn>("SystemNative_Stat");

        /// <summary>An entry point of the runtime's native shim, or null where there is none.</summary>
        internal static T? Shim<T>(string name) where T : Delegate
        {
            if (!NativeLibrary.TryLoad("libSystem.Native", typeof(object).Assembly, null, out IntPtr lib) ||
                !NativeLibrary.TryGetExport(lib, name, out IntPtr fn))
                return null;
            return Marshal.GetDelegateForFunctionPointer<T>(fn);
        }

        /// <summary>"a directory", "a FIFO (named pipe)", ... for a path that exists and is not a
        /// regular file; null for a regular file or a path that cannot be examined (the open
        /// that follows then reports why).</summary>
        public static string? NotRegular(string path)
        {
            if (Stat is null) return System.IO.Directory.Exists(path) ? "a directory" : null;
            var status = new byte[256];
            if (path.Length == 0 || path.IndexOf('\0') >= 0 || Stat(path, status) != 0) return null;
            return (BitConverter.ToInt32(status, 4) & TypeMask) switch
            {
                Directory => "a directory",
                Fifo => "a FIFO (named pipe)",
                CharDevice => "a character device",
                BlockDevice => "a block device",
                Socket => "a socket",
                _ => null,
            };
        }

        /// <summary>Refuses a path that names something other than a regular file, naming both.</summary>
        public static void RequireRegular(string path, string doing)
        {
            string? what = NotRegular(path);
            if (what != null)
                throw new IOException($"Cannot {doing} '{path}': it is {what}, not a regular file.");
        }
    }

    /// <summary>
    /// Files and folders in folders others share (the temporary folder, a cache folder, a
    /// save's target folder), examined without following links and opened without blocking,
    /// so that a link, FIFO or device planted under a name of ours is never followed or read.
    /// Linux only (its open(2) flag values); elsewhere nothing is taken to be ours.
    /// </summary>
    internal static class OwnFiles
    {
        private const int ORdOnly = 0, ORdWr = 2, OCreat = 0x40, OExcl = 0x80, ONonBlock = 0x800, ODirectory = 0x10000,
                          ONoFollow = 0x20000, OCloExec = 0x80000, AtFdCwd = -100, AtRemoveDir = 0x200,
                          LockEx = 2, LockNb = 4, PunchHole = 3, TypeMask = 0xF000, Regular = 0x8000, Folder = 0x4000;

        [DllImport("libc.so.6", EntryPoint = "openat", SetLastError = true)]
        private static extern int OpenAt(int dir, [MarshalAs(UnmanagedType.LPUTF8Str)] string name, int flags, int mode);

        [DllImport("libc.so.6", EntryPoint = "unlinkat", SetLastError = true)]
        private static extern int UnlinkAt(int dir, [MarshalAs(UnmanagedType.LPUTF8Str)] string name, int flags);

        [DllImport("libc.so.6", EntryPoint = "flock", SetLastError = true)]
        private static extern int Flock(int fd, int operation);

        [DllImport("libc.so.6", EntryPoint = "fallocate", SetLastError = true)]
        private static extern int Fallocate(int fd, int mode, long offset, long length);

        [DllImport("libc.so.6", EntryPoint = "geteuid")]
        private static extern uint GetEUid();

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate int LStatFn([MarshalAs(UnmanagedType.LPUTF8Str)] string path, [Out] byte[] status);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate int FStatFn(IntPtr fd, [Out] byte[] status);

        // The runtime's native shim fills a FileStatus record: int32 flags, int32 mode (S_IF* type
        // bits), uint32 uid, uint32 gid, int64 size, then pairs of int64 seconds and nanoseconds
        // (access, modification, ...). lstat and fstat have moved between glibc's exported names.
        private static readonly LStatFn? LinkStat = OperatingSystem.IsLinux() ? PathKind.Shim<LStatFn>("SystemNative_LStat") : null;
        private static readonly FStatFn? HandleStat = OperatingSystem.IsLinux() ? PathKind.Shim<FStatFn>("SystemNative_FStat") : null;

        /// <summary>Whether files can be examined and opened here as this class does.</summary>
        public static bool Supported => LinkStat != null && HandleStat != null;

        /// <summary>What a file or folder is: its type bits, owner, permission bits and when it
        /// was last modified.</summary>
        public readonly record struct Status(int Type, uint Owner, int Mode, DateTime Modified)
        {
            public bool Own => Owner == GetEUid();
            public bool OwnRegular => Type == Regular && Own;
            public bool OwnFolder => Type == Folder && Own;
        }

        private static Status? Decode(byte[] s) =>
            new Status(BitConverter.ToInt32(s, 4) & TypeMask, BitConverter.ToUInt32(s, 8), BitConverter.ToInt32(s, 4) & 0xFFF,
                       DateTime.UnixEpoch.AddSeconds(BitConverter.ToInt64(s, 40)));

        /// <summary>The path's own status, a link's not followed (lstat); null when it cannot be examined.</summary>
        public static Status? Of(string path)
        {
            var s = new byte[256];
            if (LinkStat is null || path.Length == 0 || path.IndexOf('\0') >= 0 || LinkStat(path, s) != 0) return null;
            return Decode(s);
        }

        public static Status? Of(SafeFileHandle handle)
        {
            var s = new byte[256];
            if (HandleStat is null || HandleStat(handle.DangerousGetHandle(), s) != 0) return null;
            return Decode(s);
        }

        private static int Fd(SafeFileHandle? dir) => dir is null ? AtFdCwd : (int)dir.DangerousGetHandle();

        private static SafeFileHandle? Open(SafeFileHandle? dir, string name, int flags, int mode = 0)
        {
            if (!Supported || name.Length == 0 || name.IndexOf('\0') >= 0) return null;
            int fd = OpenAt(Fd(dir), name, flags | OCloExec, mode);
            return fd < 0 ? null : new SafeFileHandle((IntPtr)fd, ownsHandle: true);
        }

        /// <summary>A folder of this user's, opened (relative to <paramref name="dir"/>, or as a
        /// path), the last name not followed when it is a link; null for anything else.</summary>
        public static SafeFileHandle? OpenFolder(SafeFileHandle? dir, string name)
        {
            SafeFileHandle? h = Open(dir, name, ORdOnly | ODirectory | ONoFollow);
            if (h != null && Of(h) is not { OwnFolder: true }) { h.Dispose(); h = null; }
            return h;
        }

        /// <summary>A folder anybody's, as a path names it (links followed); null when it cannot be opened.</summary>
        public static SafeFileHandle? OpenAnyFolder(string path) => Open(null, path, ORdOnly | ODirectory);

        /// <summary>A regular file of this user's, opened for reading (relative to
        /// <paramref name="dir"/>, or as a path): <paramref name="path"/> is examined first
        /// without following a link, and only a regular file of this user's is opened, without
        /// following a link and without waiting (should it have changed meanwhile), then
        /// checked again; null for anything else.</summary>
        public static SafeFileHandle? OpenRegular(SafeFileHandle? dir, string name, string path)
        {
            if (Of(path) is not { OwnRegular: true }) return null;
            SafeFileHandle? h = Open(dir, name, ORdOnly | ONonBlock | ONoFollow);
            if (h != null && Of(h) is not { OwnRegular: true }) { h.Dispose(); h = null; }
            return h;
        }

        /// <summary>A new file in the folder, readable and writable by its owner alone; it must
        /// not exist yet, under any kind.</summary>
        public static SafeFileHandle Create(SafeFileHandle dir, string name)
        {
            if (!Supported) throw new PlatformNotSupportedException("The store's files are made on Linux only.");
            return Open(dir, name, ORdWr | OCreat | OExcl | ONoFollow, 0x180)
                   ?? throw new IOException($"Cannot make '{name}': {Marshal.GetPInvokeErrorMessage(Marshal.GetLastPInvokeError())}");
        }

        /// <summary>Takes the file's exclusive lock if nobody holds one; false when somebody does
        /// (or locks are not kept there).</summary>
        public static bool TryLock(SafeFileHandle h) => Flock(Fd(h), LockEx | LockNb) == 0;

        /// <summary>Removes the name from the folder (a folder's when <paramref name="folder"/>);
        /// a link is removed, never followed. False when it could not be.</summary>
        public static bool Remove(SafeFileHandle? dir, string name, bool folder = false) =>
            Supported && UnlinkAt(Fd(dir), name, folder ? AtRemoveDir : 0) == 0;

        /// <summary>Gives the disk blocks under the range back, the file's size kept (best effort:
        /// not every file system can).</summary>
        public static void Release(SafeFileHandle h, long offset, long length)
        {
            if (Supported && length > 0) _ = Fallocate(Fd(h), PunchHole, offset, length);
        }

        /// <summary>Whether a process of that id runs (or may: one that cannot be asked counts as running).</summary>
        public static bool Running(int pid)
        {
            if (pid == Environment.ProcessId) return true;
            try
            {
                using Process p = Process.GetProcessById(pid);
                return true;
            }
            catch (ArgumentException)
            {
                return false;
            }
            catch (Exception e) when (e is InvalidOperationException || e is System.ComponentModel.Win32Exception || e is NotSupportedException)
            {
                return true;
            }
        }
    }

    /// <summary>
    /// File names that the runtime can open as given. It encodes a path to UTF-8 with U+FFFD
    /// for a lone surrogate (which a name made from bytes that are not UTF-8 holds), so such a
    /// name would open or replace another file: it is refused before anything is opened.
    /// </summary>
    internal static class FileNames
    {
        public static void RequireUtf8(string path, string paramName)
        {
            int bad = LoneSurrogate(path);
            if (bad >= 0)
                throw new ArgumentException(
                    $"Cannot use the file name '{Escaped(path)}': it holds a lone surrogate (\\u{(int)path[bad]:x4}), and .NET " +
                    "can only open file names that are valid UTF-8.", paramName);
        }

        /// <summary>The index of the first surrogate that is not half of a pair, or -1.</summary>
        private static int LoneSurrogate(string s)
        {
            for (int i = 0; i < s.Length; i++)
            {
                if (!char.IsSurrogate(s[i])) continue;
                if (char.IsHighSurrogate(s[i]) && i + 1 < s.Length && char.IsLowSurrogate(s[i + 1])) i++;
                else return i;
            }
            return -1;
        }

        /// <summary>The name with each lone surrogate written as \uXXXX, so the message itself is valid text.</summary>
        private static string Escaped(string s)
        {
            var b = new StringBuilder(s.Length + 8);
            for (int i = 0; i < s.Length; i++)
            {
                if (char.IsHighSurrogate(s[i]) && i + 1 < s.Length && char.IsLowSurrogate(s[i + 1])) b.Append(s, i++, 2);
                else if (char.IsSurrogate(s[i])) b.Append("\\u").Append(((int)s[i]).ToString("x4"));
                else b.Append(s[i]);
            }
            return b.ToString();
        }
    }

    /// <summary>
    /// Saves to a path without ever leaving a partial file under its name: the bytes go to a
    /// temporary file in the same folder, which is flushed to disk and then renamed over the
    /// target; on failure the temporary file is removed and an earlier file stays as it was. A
    /// new file gets the default mode; a replaced one keeps its mode; a link is followed, so
    /// the file it names is replaced. The temporary file is created exclusively under a fresh
    /// name (another is tried when one is taken), and only a file made here is ever removed,
    /// besides the temporary files of saves whose process ended before they finished, which
    /// saves remove from their folder (<see cref="SweepIfDue"/>).
    /// </summary>
    internal static class SafeFile
    {
        /// <summary>Tests: with SVSTUB_SAVE_FAIL_AFTER=n set before the runtime starts, every
        /// save to a path fails with "No space left on device" after writing n bytes.</summary>
        private static readonly long SwitchFailAfter = Switch("SVSTUB_SAVE_FAIL_AFTER");

        /// <summary>Tests: with SVSTUB_SAVE_KILL_AFTER=n set before the runtime starts, the
        /// process kills itself (SIGKILL) after a save to a path has written n bytes, as a
        /// machine losing power or the kernel's out-of-memory killer would end it.</summary>
        private static readonly long SwitchKillAfter = Switch("SVSTUB_SAVE_KILL_AFTER");

        private static long Switch(string name) =>
            long.TryParse(Environment.GetEnvironmentVariable(name), out long n) && n >= 0 ? n : -1;

        /// <summary>The name of a temporary file: "." and the target's name, then ".~sv", the
        /// writer's process id, "-", eight hex digits and ".tmp". What a later save removes is
        /// recognised by this pattern alone.</summary>
        private static readonly Regex TempName = new Regex(@"^\..*\.~sv([1-9][0-9]{0,9})-[0-9a-f]{8}\.tmp\z",
                                                           RegexOptions.CultureInvariant | RegexOptions.Singleline);

        /// <summary>The same for saves on the current thread (null: the switch decides).</summary>
        [ThreadStatic] internal static long? FailAfter;

        /// <summary>Tests: the random part of the temporary names tried on the current thread
        /// (null: random numbers).</summary>
        [ThreadStatic] internal static Func<string>? TempSuffix;

        /// <summary>Names tried for the temporary file before a save gives up.</summary>
        internal const int TempAttempts = 16;

        public static void Write(string path, Func<byte[]> content)
        {
            if (path is null) throw new ArgumentNullException(nameof(path));
            FileNames.RequireUtf8(path, nameof(path));
            string full = Path.GetFullPath(path);
            if (Path.EndsInDirectorySeparator(full))
                throw new IOException($"Cannot save to '{full}': a name ending in '{Path.DirectorySeparatorChar}' names a folder, not a file.");
            string target = full;
            var info = new FileInfo(target);
            if (info.LinkTarget != null) target = info.ResolveLinkTarget(returnFinalTarget: true)?.FullName ?? target;
            PathKind.RequireRegular(target, "save to");
            string folder = Path.GetDirectoryName(target)!;
            if (!Directory.Exists(folder))
            {
                string where = target == full ? $"'{target}'" : $"'{target}' (where the link '{full}' points)";
                throw new DirectoryNotFoundException(File.Exists(folder)
                    ? $"Cannot save to {where}: '{folder}' is a file, not a folder."
                    : $"Cannot save to {where}: the folder '{folder}' does not exist.");
            }
            bool exists = File.Exists(target);
            // A file that may not be written is not replaced either (a rename would ignore its mode).
            if (exists) using (File.Open(target, FileMode.Open, FileAccess.Write, FileShare.ReadWrite)) { }
            byte[] bytes = content();

            SweepIfDue(folder);
            string name = Path.GetFileName(target);
            if (Encoding.UTF8.GetByteCount(name) > 200) name = "";
            (FileStream fs, string temp) = CreateTemporary(folder, name, target);
            try
            {
                bool unix = !OperatingSystem.IsWindows();
                using (fs)
                {
                    long limit = FailAfter ?? SwitchFailAfter;
                    if (limit >= 0 && limit < bytes.Length)
                    {
                        fs.Write(bytes, 0, (int)limit);
                        throw new IOException($"No space left on device : '{temp}'");
                    }
                    if (SwitchKillAfter >= 0 && SwitchKillAfter < bytes.Length)
                    {
                        fs.Write(bytes, 0, (int)SwitchKillAfter);
                        fs.Flush(flushToDisk: true);
                        Process.GetCurrentProcess().Kill();
                        Thread.Sleep(Timeout.Infinite);
                    }
                    fs.Write(bytes, 0, bytes.Length);
                    fs.Flush(flushToDisk: true);
                    // On Unix the file is renamed while its lock is still held, so that no save
                    // elsewhere (another process, even in another pid namespace) takes it for a
                    // leftover meanwhile; Windows renames no file open without sharing.
                    if (unix)
                    {
                        if (exists) File.SetUnixFileMode(temp, File.GetUnixFileMode(target));
                        File.Move(temp, target, overwrite: true);
                    }
                }
                if (!unix) File.Move(temp, target, overwrite: true);
            }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
            {
                // The user knows the file by its own name, not by the temporary one; one that
                // cannot be removed (an append-only folder) is named, as it stays behind.
                string text = e.Message.Replace(temp, target);
                try { File.Delete(temp); }
                catch (Exception d) when (d is IOException || d is UnauthorizedAccessException)
                {
                    text += $" The temporary file '{temp}' was left behind: it could not be removed ({d.Message}).";
                }
                throw Like(e, text);
            }
        }

        /// <summary>A new temporary file beside the target (named as <see cref="TempName"/>
        /// says), opened exclusively and locked until it is renamed or removed (FileShare.None:
        /// an exclusive flock on Unix, unless DOTNET_SYSTEM_IO_DISABLEFILELOCKING turns .NET's
        /// locks off, when the writer's running process alone keeps its file): a name already
        /// taken (a file a killed save left, or anybody's) is left alone and another is tried.</summary>
        private static (FileStream, string) CreateTemporary(string folder, string name, string target)
        {
            string mark = ".~sv" + Environment.ProcessId.ToString(CultureInfo.InvariantCulture) + "-";
            for (int attempt = 1; ; attempt++)
            {
                string temp = Path.Combine(folder, "." + name + mark + (TempSuffix?.Invoke() ?? Random.Shared.Next().ToString("x8")) + ".tmp");
                try
                {
                    return (new FileStream(temp, FileMode.CreateNew, FileAccess.Write, FileShare.None, bufferSize: 0), temp);
                }
                catch (IOException) when (Taken(temp))
                {
                    if (attempt == TempAttempts)
                        throw new IOException($"Cannot save to '{target}': no temporary file could be made beside it " +
                                              $"(the {TempAttempts} names tried, such as '{temp}', were taken).");
                }
                catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
                {
                    throw Like(e, e.Message.Replace(temp, target));
                }
            }
        }

        /// <summary>Saves to a folder between two sweeps of it (<see cref="SweepIfDue"/>).</summary>
        internal const int SweepEvery = 64;

        /// <summary>The most folders <see cref="Swept"/> holds; past it, it starts again empty.</summary>
        private const int SweptFolders = 1024;

        /// <summary>Folders whose last sweep left nothing pending, with the saves to each since.</summary>
        private static readonly Dictionary<string, int> Swept = new Dictionary<string, int>(StringComparer.Ordinal);

        /// <summary>Sweeps the folder (<see cref="RemoveLeftovers"/>) at the first save to it in
        /// this process, at every <see cref="SweepEvery"/>th save after, and at the next save
        /// after a sweep that left a file pending (a running process's, or one held locked).
        /// Reading a folder costs about 0.2 µs an entry: every save sweeping would make saves
        /// into a folder of 100,000 files 20 ms slower each.</summary>
        private static void SweepIfDue(string folder)
        {
            lock (Swept)
            {
                if (Swept.TryGetValue(folder, out int saves) && saves + 1 < SweepEvery)
                {
                    Swept[folder] = saves + 1;
                    return;
                }
                Swept.Remove(folder);
            }
            if (RemoveLeftovers(folder)) return;
            lock (Swept)
            {
                if (Swept.Count >= SweptFolders) Swept.Clear();
                Swept[folder] = 0;
            }
        }

        /// <summary>Removes from <paramref name="folder"/> the temporary files of saves that
        /// never finished: files named as <see cref="TempName"/> says whose writer's process
        /// is gone and which no process holds locked (a writer holds its file locked until it
        /// is renamed). A file of a process still running (its save may be under way), one
        /// locked, a link, a folder, any other name, and whatever cannot be examined or removed
        /// stay; nothing here fails the save. True when a file of that name form stays
        /// pending (its process runs, or it is locked or could not be removed).</summary>
        internal static bool RemoveLeftovers(string folder)
        {
            bool pending = false;
            try
            {
                foreach (string path in Directory.EnumerateFiles(folder, ".*.~sv*.tmp", LeftoverSearch))
                {
                    Match m = TempName.Match(Path.GetFileName(path));
                    if (m.Success && int.TryParse(m.Groups[1].ValueSpan, NumberStyles.None, CultureInfo.InvariantCulture, out int pid) &&
                        StaysPending(path, pid))
                        pending = true;
                }
            }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
            {
                pending = true;
            }
            return pending;
        }

        /// <summary>Removes one file of the temporary name form unless its writer may still be
        /// at work: true when it stays for that (its process runs, or it is locked). Only a
        /// regular file of this user's is opened (examined without following a link, opened
        /// without waiting): a link, FIFO, device or another user's file stays, as do a file
        /// gone meanwhile and one this process may not remove, and they are no reason to sweep
        /// again soon: false.</summary>
        private static bool StaysPending(string path, int pid)
        {
            try
            {
                if (OwnFiles.Of(path) is not { OwnRegular: true }) return false;
                if (OwnFiles.Running(pid)) return true;
                using (SafeFileHandle? file = OwnFiles.OpenRegular(null, path, path))
                {
                    if (file is null) return false;
                    // A writer holds its lock on the file until it is renamed or removed.
                    if (!OwnFiles.TryLock(file)) return true;
                    File.Delete(path);
                }
                return false;
            }
            catch (Exception e) when (e is FileNotFoundException || e is DirectoryNotFoundException || e is UnauthorizedAccessException)
            {
                return false;
            }
            catch (IOException)
            {
                return true;
            }
        }

        /// <summary>Hidden names (a leading '.') included; what cannot be read is passed over.</summary>
        private static readonly EnumerationOptions LeftoverSearch = new EnumerationOptions
        {
            MatchType = MatchType.Simple,
            AttributesToSkip = 0,
            IgnoreInaccessible = true,
        };

        /// <summary>Whether something (a file, a folder, a link, even a dangling one) has the name.</summary>
        private static bool Taken(string path) =>
            File.Exists(path) || Directory.Exists(path) || new FileInfo(path).LinkTarget != null;

        private static Exception Like(Exception e, string text) => e switch
        {
            UnauthorizedAccessException => new UnauthorizedAccessException(text, e),
            DirectoryNotFoundException => new DirectoryNotFoundException(text, e),
            _ => new IOException(text, e),
        };
    }
}
