/*
 * Walks a GIF from its screen descriptor to the trailer and adds one image record for each frame
 * that fits the screen. The walk runs entirely inside the constructor of a local class that reads
 * through a buffer, jumps over colour tables and pixel data, and leaves its results in public
 * fields. The reader's constructor takes these over and turns the collected colour counts into
 * records. Whether the content is accepted follows from the records alone: without a frame that
 * fits, there is none.
 */
#include "images/headers/GifHeader.h"

#include "base/ByteReader.h"
#include "foundation/BufferedStreamReader.h"

namespace KvMetaData {
namespace {

enum Introducer : uint8_t { kTerminator = 0, kExtension = 0x21, kImageDescriptor = 0x2C, kTrailer = 0x3B };
enum Label : uint8_t { kGraphicControl = 0xF9, kApplication = 0xFF };

constexpr uint8_t kHasColourTable = 0x80;

// The low three bits hold the exponent less one: 0 gives 2 colours, 7 gives 256.
constexpr uint32_t ColourCount(uint8_t flags) {
    return 2u << (flags & 7);
}

class GifWalk {
public:
    explicit GifWalk(IStream* stream) : m_in(stream, 16 * KiB) {
        if (ReadScreen()) ReadBlocks();
    }

    bool StreamFailed() const { return m_in.Failed(); }

    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint32_t> frameColours;
    std::vector<ByteExtent> xmpExtensions;

private:
    // Only the first four signature bytes are compared, so the version in the next two does not
    // matter. All 13 bytes are consumed, which leaves the stream at the global colour table or,
    // without one, at the first block.
    bool ReadScreen() {
        std::array<uint8_t, 13> header;
        if (!m_in.ReadExact(header) || !StartsWith(header, "GIF8")) return false;
        ByteReader in(Slice(header, 6));
        width = in.U16Le();
        height = in.U16Le();
        const uint8_t flags = in.U8();
        m_globalColours = ColourCount(flags);
        return SkipColourTable(flags);
    }

    void ReadBlocks() {
        bool atBoundary = true;  // after a stray byte, only a terminator brings the walk back in step
        bool more = true;
        // In the bytes 05 2C 00 2C the first 2C is passed over, because 05 is no introducer; the
        // 00 restores the boundary and the second 2C starts an image.
        for (uint8_t byte = m_in.ReadByte(&more); more; byte = m_in.ReadByte(&more)) {
            if (atBoundary && byte == kTrailer) return;
            if (atBoundary && byte == kExtension) {
                ReadExtension();
            } else if (atBoundary && byte == kImageDescriptor) {
                ReadImage();
            } else {
                atBoundary = byte == kTerminator;
            }
        }
    }

    void ReadExtension() {
        constexpr uint8_t kGraphicControlSize = 4;
        std::array<uint8_t, 11> application{};

        const uint8_t label = m_in.ReadByte();
        // These two labels open with a block of fixed size. Where the size differs, the method
        // gives up on the extension and the main loop goes on from the current byte.
        if (label == kGraphicControl && (m_in.ReadByte() != kGraphicControlSize || !Skip(kGraphicControlSize))) return;
        if (label == kApplication && (m_in.ReadByte() != application.size() || !m_in.ReadExact(application))) return;
        const int64_t start = m_in.Tell();
        SkipSubBlocks();
        // The array stays zeroed for other labels, so they cannot match. The extent runs from the
        // byte after the identifier through the terminating zero.
        if (AsText(application) == "XMP DataXMP")
            xmpExtensions.push_back({uint64_t(start), uint64_t(m_in.Tell() - start)});
    }

    void ReadImage() {
        std::array<uint8_t, 9> descriptor;
        if (!m_in.ReadExact(descriptor)) return;
        ByteReader in(descriptor);
        const int left = in.U16Le();
        const int top = in.U16Le();
        const uint16_t imageWidth = in.U16Le();
        const uint16_t imageHeight = in.U16Le();
        const uint8_t flags = in.U8();

        // A screen of 0 by 0 takes the size of the first image. This must precede the test below,
        // which no image with a size could pass otherwise.
        if (width == 0 && height == 0) {
            width = imageWidth;
            height = imageHeight;
        }
        // The sums are formed as int, so 65535 + 65535 does not wrap. A frame that sticks out gets
        // no record, but its data is still skipped to keep the walk in step.
        if (left + imageWidth <= width && top + imageHeight <= height) {
            frameColours.push_back(flags & kHasColourTable ? ColourCount(flags) : m_globalColours);
        }
        SkipColourTable(flags);
        Skip(1);  // the LZW code size
        SkipSubBlocks();
    }

    bool SkipColourTable(uint8_t flags) { return !(flags & kHasColourTable) || Skip(3 * ColourCount(flags)); }

    void SkipSubBlocks() {
        while (const uint8_t size = m_in.ReadByte()) Skip(size);
    }

    /// Stops at the end of a file that is cut short.
    bool Skip(int64_t count) {
        // With 100 bytes left, a skip of 768 moves by 100 and returns false.
        const int64_t left = m_in.GetSize() - m_in.Tell();
        return m_in.Seek(std::min(count, left), STREAM_SEEK_CUR) && count <= left;
    }

    CBufferedStreamReader m_in;
    uint32_t m_globalColours = 0;
};

}  // namespace

CGIFHeader::CGIFHeader(IStream* source, bool* ok) {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t) {
        GifWalk gif(stream.Get());
        m_xmpExtensions = std::move(gif.xmpExtensions);
        m_streamFailed = gif.StreamFailed();
        if (gif.width == 0 || gif.height == 0) return;
        const uint16_t bits = gif.frameColours.size() == 1 ? 8 : 32;  // frames may each have a palette of their own
        // Records carry the size of the screen, not that of the single frame.
        for (const uint32_t colours : gif.frameColours) AddImageRecord({gif.width, gif.height, bits, colours});
    });
}

}  // namespace KvMetaData
