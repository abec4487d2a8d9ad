#include "images/xmp/RewritableParts.h"

#include <algorithm>

#include "base/BoxPrefix.h"
#include "images/headers/ImageProperties.h"
#include "platform/asf/Objects.h"

namespace KvMetaData {
namespace {

constexpr size_t kLargeBoxHeader = 16;

/// The stretches of a file that hold media data, in the order of the file. Where the layout stops making sense the
/// rest counts as no media, and is kept.
class MediaData {
public:
    MediaData(CStream& stream, uint64_t fileSize) : m_stream(stream), m_fileSize(fileSize) {}

    std::vector<ByteExtent> Of(XmpFileFormat format) {
        switch (format) {
            case XmpFileFormat::QuickTime: AddBoxBodies("mdat"_4cc); break;
            case XmpFileFormat::Jpeg2000: AddBoxBodies("jp2c"_4cc); break;
            case XmpFileFormat::Asf: AddDataObject(); break;
            case XmpFileFormat::Flv: AddTagsAfterScripts(); break;
            case XmpFileFormat::Png:
            case XmpFileFormat::Gif: break;  // small, and kept whole
        }
        return std::move(m_media);
    }

private:
    void Add(uint64_t offset, uint64_t end) {
        if (end > offset) m_media.push_back({offset, end - offset});
    }

    void AddBoxBodies(FourCC media) {
        for (uint64_t position = 0; position < m_fileSize;) {
            const auto header = m_stream.ReadAt<kLargeBoxHeader>(position);
            ByteReader in(header);
            const auto box = TakeBoxPrefix(in, m_fileSize - position);
            if (!box) return;
            const uint64_t end = position + std::min(box->size, m_fileSize - position);
            if (box->type == media) Add(position + box->headerSize, end);
            position = end;
        }
    }

    void AddDataObject() {
        constexpr size_t kDataObjectHeader = Asf::kObjectHeaderSize + sizeof(GUID) + 8 + 2;  // file id, packet count

        for (uint64_t position = 0; position < m_fileSize;) {
            const auto object = Asf::ParseObjectHeader(m_stream.ReadAt<Asf::kObjectHeaderSize>(position));
            if (object.size < Asf::kObjectHeaderSize || !Fits(position, object.size, m_fileSize)) return;
            if (object.id == Asf::ObjectId::Data) Add(position + kDataObjectHeader, position + object.size);
            position += object.size;
        }
    }

    /// The toolkit looks for its script tag among the tags of time 0, which may hold samples too. All behind the last
    /// script tag among them is media.
    void AddTagsAfterScripts() {
        constexpr size_t kTagHeader = 11;
        constexpr size_t kBackPointer = 4;
        constexpr uint8_t kScriptTag = 18;
        constexpr uint8_t kTagTypeMask = 0x1F;

        uint64_t position = uint64_t(LoadBe<uint32_t>(m_stream.ReadAt<4>(5))) + kBackPointer;
        uint64_t scriptsEnd = position;
        while (Fits(position, kTagHeader, m_fileSize)) {
            const auto header = m_stream.ReadAt<8>(position);
            ByteReader in(header);
            const uint8_t type = in.U8() & kTagTypeMask;
            const uint32_t size = in.U24Be();
            if (in.U32Be() != 0) break;  // the time, with its high byte last
            position += kTagHeader + size + kBackPointer;
            if (type == kScriptTag) scriptsEnd = position;
        }
        Add(std::min(scriptsEnd, m_fileSize), m_fileSize);
    }

    CStream& m_stream;
    const uint64_t m_fileSize;
    std::vector<ByteExtent> m_media;
};

}  // namespace

HRESULT RewritableParts::Keep(CStream& stream, XmpFileFormat format) {
    const int64_t size = stream.GetSize();
    if (size < 0) return E_FAIL;
    m_size = uint64_t(size);
    m_parts.clear();

    uint64_t position = 0;
    const auto keepUpTo = [&](uint64_t end) {
        if (end <= position) return true;
        Part part{position, ByteVector(end - position)};
        if (!stream.ReadExactAt(position, part.bytes)) return false;
        m_parts.push_back(std::move(part));
        return true;
    };
    for (const ByteExtent& media : MediaData(stream, m_size).Of(format)) {
        if (!keepUpTo(media.offset)) return E_FAIL;
        position = std::max(position, media.offset + media.size);
    }
    return keepUpTo(m_size) ? S_OK : E_FAIL;
}

// Only what differs is written: a toolkit that rewrote the file beside itself left it as it was.
HRESULT RewritableParts::PutBack(CStream& stream) const {
    HRESULT result = S_OK;
    const auto note = [&](bool done) {
        if (!done && SUCCEEDED(result)) result = E_FAIL;
    };
    for (const Part& part : m_parts) {
        ByteVector now(part.bytes.size());
        const bool same = stream.ReadExactAt(part.offset, now) && now == part.bytes;
        if (!same) note(stream.WriteAt(part.offset, part.bytes));
    }
    if (stream.GetSize() != int64_t(m_size)) note(stream.SetSize(m_size));
    return result;
}

}  // namespace KvMetaData
