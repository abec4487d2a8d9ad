// The byte stream through which factories read and change the host's file.
#pragma once

#include <optional>

#include "platform/StreamBase.h"

namespace KvMetaData {

/// A stream that can move a range of its content without copying it byte by byte, as one that holds its changes
/// until the end does; `CStream::MoveData` uses it where the stream has it.
class IMovingStream {
public:
    /// As a copy of `count` bytes from `from` to `to` that reads all of them before it writes any.
    virtual HRESULT MoveRange(uint64_t from, uint64_t to, uint64_t count) = 0;

protected:
    ~IMovingStream() = default;
};

/// A stream that holds a write's changes and makes them in place where readers find the old content or the new one
/// after each call; it keeps the file's end as it is while other bytes change, for readers that look for a tag there.
class IEndAwareStream {
public:
    /// Readers of the held changes' file find each of its parts through the sizes in front of it and look for nothing
    /// at its end, as in a file of chunks: what ends it may grow or shrink together with other changes.
    virtual void SetEndFoundFromStart() = 0;

protected:
    ~IEndAwareStream() = default;
};

/// Transfers whole amounts and keeps the result of the last call to the host's stream. Copies share the position.
class CStream {
public:
    explicit CStream(IStream* stream) : m_stream(stream) {}

    IStream* Get() const { return m_stream.Get(); }
    HRESULT LastResult() const { return m_lastResult; }
    /// Whether a call that a sound stream never refuses has failed; tells a broken stream from a short file.
    bool HasFailed() const { return m_failed; }

    bool GetPosition(uint64_t* position);
    /// -1 on failure.
    int64_t GetSize();
    /// The path of the file behind the stream; empty when there is none.
    std::u16string GetName();
    /// The new position, or -1.
    int64_t Seek(int64_t offset, uint32_t origin);
    bool SeekTo(uint64_t position);
    bool SetSize(uint64_t size);
    /// Tells a stream that holds its changes that readers find the file's end from its start (`IEndAwareStream`).
    void SetEndFoundFromStart();

    /// The number of bytes transferred, which is less than `count` only at the end; -1 on failure or for a count
    /// below 1.
    int64_t Read(void* buffer, int64_t count);
    int64_t Write(const void* buffer, int64_t count);

    /// The filled part of the buffer; empty on failure.
    Bytes ReadInto(MutableBytes buffer);
    bool ReadExact(MutableBytes buffer) { return ReadInto(buffer).size() == buffer.size(); }
    bool ReadExactAt(uint64_t position, MutableBytes buffer) { return SeekTo(position) && ReadExact(buffer); }

    /// At most `count` bytes; none on failure. Safe with a count from a file: no more is allocated than is there.
    ByteVector ReadUpTo(uint64_t count);
    /// The same for tags and pictures, whose room is not cleared before the read fills it.
    ReadBuffer ReadBufferUpTo(uint64_t count);
    ByteVector ReadAt(uint64_t position, uint64_t count) { return SeekTo(position) ? ReadUpTo(count) : ByteVector(); }

    /// The same for headers, without an allocation.
    template <size_t kCount>
    SmallBytes<kCount> ReadUpTo() {
        SmallBytes<kCount> bytes;
        bytes.used = ReadInto(bytes.storage).size();
        return bytes;
    }

    template <size_t kCount>
    SmallBytes<kCount> ReadAt(uint64_t position) {
        SmallBytes<kCount> bytes;
        if (SeekTo(position)) bytes.used = ReadInto(bytes.storage).size();
        return bytes;
    }

    bool WriteAll(Bytes bytes) { return bytes.empty() || Write(bytes.data(), std::ssize(bytes)) == std::ssize(bytes); }
    bool WriteAt(uint64_t position, Bytes bytes) { return SeekTo(position) && WriteAll(bytes); }

    /// Moves `length` bytes (below 1: all up to the end) from `from` to `to`. With a length of exactly 0 the stream
    /// is resized to end with them; it grows before anything moves.
    bool MoveData(uint64_t from, uint64_t to, int64_t length);
    /// Puts `bytes` in place of `oldSize` bytes at `position` and shifts what follows. Without room to grow, nothing
    /// is changed.
    bool ReplaceRange(uint64_t position, uint64_t oldSize, Bytes bytes);
    /// Copies exactly `count` bytes from this stream's position to the target's, in constant memory.
    bool CopyTo(CStream& target, uint64_t count);
    /// The first place from `position` on, in steps of `stride`, where `stride` bytes that are not all zeros begin
    /// before `end`, or where the stream ends or fails. Gigabytes of empty records, as in a file that was reserved
    /// before it was filled, are passed a block at a time.
    uint64_t SkipZeros(uint64_t position, uint64_t end, size_t stride);

private:
    bool Begin();
    bool Note(HRESULT result);
    bool MoveRange(uint64_t from, uint64_t to, uint64_t count, MutableBytes buffer);

    Ref<IStream> m_stream;
    HRESULT m_lastResult = S_OK;
    bool m_failed = false;
};

}  // namespace KvMetaData
