// Where the Ogg demultiplexer gets its bytes.
#pragma once

#include <optional>

#include "streams/StreamWindow.h"

namespace KvMetaData {

class OggInput {
public:
    virtual ~OggInput() = default;

    /// Fewer than `count` bytes only at the end or after a failure. Good until the next call.
    virtual Bytes At(uint64_t position, size_t count) = 0;
    /// None for an input that cannot seek: it gets no look at its end, and the seeking operations do nothing.
    virtual std::optional<uint64_t> Size() const = 0;
    /// Tells a broken input from one that has ended.
    virtual bool HasFailed() const = 0;
};

class OggStreamInput final : public OggInput {
public:
    explicit OggStreamInput(CStream& stream) : m_window(stream, kBlockSize), m_size(stream.GetSize()) {}

    Bytes At(uint64_t position, size_t count) override {
        if (m_size < 0) return m_window.At(position, count);
        if (position >= uint64_t(m_size)) return {};
        return m_window.At(position, std::min<uint64_t>(count, uint64_t(m_size) - position));
    }

    std::optional<uint64_t> Size() const override {
        if (m_size < 0) return std::nullopt;
        return uint64_t(m_size);
    }

    bool HasFailed() const override { return m_size < 0 || FAILED(m_window.Error()); }

private:
    static constexpr size_t kBlockSize = 16 * KiB;  // the headers of a song and its first page of sound

    StreamWindow m_window;
    int64_t m_size;
};

}  // namespace KvMetaData
