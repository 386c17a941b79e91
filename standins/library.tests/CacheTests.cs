using System;
using System.IO;
using System.Linq;
using Orlask.SheetVellum;
using Xunit;

namespace Orlask.SheetVellum.Tests
{
    public class StreamCopyTests
    {
        /// <summary>A stream whose Length says less or more than it holds.</summary>
        private sealed class MisreportedStream : MemoryStream
        {
            private readonly long _said;
            public MisreportedStream(byte[] b, long said) : base(b) => _said = said;
            public override long Length => _said;
        }

        /// <summary>A stream that cannot seek.</summary>
        private sealed class Forward : MemoryStream
        {
            public Forward(byte[] b) : base(b) { }
            public override bool CanSeek => false;
            public override long Length => throw new NotSupportedException();
        }

        [Fact]
        public void TheCacheStoresTheRestOfTheStreamWhateverItSaysOfItsLength()
        {
            byte[] data = Enumerable.Range(0, 100000).Select(i => (byte)(i * 7)).ToArray();
            byte[] rest = data[3..];
            var cache = new MemoryCacheForStream();
            var cases = new Stream[]
            {
                new MemoryStream(data), new Forward(data), new MisreportedStream(data, 1000),
                new MisreportedStream(data, data.Length + 5000), new MisreportedStream(data, 0),
            };
            foreach (Stream s in cases)
            {
                s.Position = 3;
                cache.SaveStream(s, "k");
                using Stream back = cache.LoadStream("k")!;
                Assert.Equal(rest, ((MemoryStream)back).ToArray());
            }
            var atEnd = new MemoryStream(data) { Position = data.Length + 10 };
            cache.SaveStream(atEnd, "k");
            Assert.Equal(0, cache.LoadStream("k")!.Length);
        }

        [Fact]
        public void ASeekableStreamIsReadIntoOneArray()
        {
            byte[] data = new byte[8 << 20];
            var cache = new MemoryCacheForStream();
            var s = new MemoryStream(data);
            cache.SaveStream(s, "warm");
            s.Position = 0;
            long before = GC.GetAllocatedBytesForCurrentThread();
            cache.SaveStream(s, "k");
            long allocated = GC.GetAllocatedBytesForCurrentThread() - before;
            Assert.InRange(allocated, data.Length, data.Length + 64 * 1024);
        }
    }
}
