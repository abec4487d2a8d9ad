/*
 * Accepts HEIC and camera raw streams by the name the stream reports; only for HEIC is the content
 * then read, to find the size of the primary image.
 */
#include "images/headers/NamedHeaders.h"

#include "images/headers/ImageFileNames.h"
#include "platform/imaging/Heif.h"

namespace KvMetaData {
namespace {

class StreamSource final : public Heif::Source {
public:
    explicit StreamSource(CStream& stream) : m_stream(stream) {}

    uint64_t Size() override { return uint64_t(std::max<int64_t>(m_stream.GetSize(), 0)); }
    ByteVector ReadAt(uint64_t offset, size_t size) override { return m_stream.ReadAt(offset, size); }

private:
    CStream& m_stream;
};

}  // namespace

CHEICHeader::CHEICHeader(IStream* source, bool* ok) {
    CStream stream(source);
    *ok = IsHeicExtension(stream.GetName());
    if (!*ok) return;
    StreamSource file(stream);
    // Acceptance is already settled here, so a file whose size cannot be found stays accepted,
    // with no record.
    if (const auto size = Heif::PrimaryImageSize(Heif::ReadMetaBoxes(file))) AddImageRecord({size->x, size->y, 32, 0});
}

CRAWHeader::CRAWHeader(IStream* source, bool* ok) {
    *ok = IsCameraRawExtension(CStream(source).GetName());
}

}  // namespace KvMetaData
