// What the content detectors see of a stream: its status, asked once, and its bytes, read once.
#pragma once

#include <string>

#include "platform/StreamBase.h"

namespace KvMimeType {

using namespace KvMetaData;

/// Make one with `MakeRef`.
class Probe final : public CStreamBase {
public:
    /// `stream` must outlive the probe, which leaves it at any position.
    Probe(IStream& stream, uint64_t contentStart);

    /// Empty and zero when the stream does not tell them.
    const std::u16string& FileName() const { return m_status.name; }
    uint64_t Size() const { return m_status.size; }
    FILETIME CreationTime() const { return m_status.created; }
    FILETIME ModificationTime() const { return m_status.modified; }
    bool HasCameraRawName() const { return m_hasCameraRawName; }

    /// Where the detectors that look behind leading tags begin.
    uint64_t ContentStart() const { return m_contentStart; }
    void SetContentStart(uint64_t position) { m_contentStart = position; }

    /// As many of the bytes as can be read. They stay valid until the next call.
    Bytes Peek(uint64_t offset, size_t size);
    /// Whether the stream has answered a seek or a read with an error.
    bool HasFailed() const { return m_failed; }

    /// The same bytes as a read-only stream at offset 0, for parsers that read by themselves.
    IStream* Rewound() {
        Seek(0, STREAM_SEEK_SET, nullptr);
        return this;
    }

private:
    /// A stretch of the stream that grows at its end.
    struct Window {
        uint64_t start = 0;
        ReadBuffer bytes;        // not cleared before the stream fills it
        bool exhausted = false;  // nothing can be read behind it

        bool IsNear(uint64_t offset) const;
    };

    HRESULT ReadAt(uint64_t position, MutableBytes buffer, size_t& read) override;
    HRESULT Measure(STATSTG& status) override;
    void Grow(Window& window, size_t size);

    IStream& m_stream;
    StreamStatus m_status;
    bool m_hasCameraRawName = false;
    bool m_failed = false;
    uint64_t m_contentStart;
    Window m_head;  // from offset 0
    Window m_body;  // wherever else a detector last looked, mostly behind a large tag
};

}  // namespace KvMimeType
