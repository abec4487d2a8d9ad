#include "lib/Stream.h"

#include <cstring>

#include "base/Numbers.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kCopyBufferSize = 256 * KiB;
// Below this, allocating on trust is cheaper than asking for the size.
constexpr uint64_t kTrustedCount = 64 * KiB;

template <class Buffer>
Buffer ReadBounded(CStream& stream, uint64_t count) {
    if (count > kTrustedCount) {
        uint64_t position = 0;
        const int64_t size = stream.GetSize();
        if (size < 0 || !stream.GetPosition(&position) || position >= uint64_t(size)) return {};
        count = std::min(count, uint64_t(size) - position);
    }
    Buffer bytes(count);
    bytes.resize(stream.ReadInto(bytes).size());
    return bytes;
}

}  // namespace

bool CStream::Begin() {
    m_lastResult = E_POINTER;
    return bool(m_stream);
}

bool CStream::Note(HRESULT result) {
    m_lastResult = result;
    m_failed |= FAILED(result);
    return SUCCEEDED(result);
}

bool CStream::GetPosition(uint64_t* position) {
    const int64_t current = Seek(0, STREAM_SEEK_CUR);
    if (current >= 0) *position = uint64_t(current);
    return current >= 0;
}

int64_t CStream::GetSize() {
    STATSTG status;
    return Begin() && Note(m_stream->Stat(&status, STATFLAG_NONAME)) ? Saturate<int64_t>(status.cbSize) : -1;
}

std::u16string CStream::GetName() {
    StreamStatus status;
    if (Begin()) m_lastResult = StatusOf(*m_stream, status);
    return std::move(status.name);
}

int64_t CStream::Seek(int64_t offset, uint32_t origin) {
    if (!Begin()) return -1;
    uint64_t position = 0;
    m_lastResult = m_stream->Seek(offset, origin, &position);
    // A position from a damaged file may be refused by a sound stream; one inside a file never is.
    if (offset == 0 || (origin == STREAM_SEEK_SET && offset > 0)) Note(m_lastResult);
    return SUCCEEDED(m_lastResult) ? int64_t(position) : -1;
}

bool CStream::SeekTo(uint64_t position) {
    return Seek(int64_t(position), STREAM_SEEK_SET) >= 0;
}

bool CStream::SetSize(uint64_t size) {
    return Begin() && Note(m_stream->SetSize(size));
}

int64_t CStream::Read(void* buffer, int64_t count) {
    if (!Begin() || !buffer || count <= 0) return -1;
    size_t read = 0;
    return Note(ReadFully(*m_stream, {static_cast<uint8_t*>(buffer), size_t(count)}, read)) ? int64_t(read) : -1;
}

int64_t CStream::Write(const void* buffer, int64_t count) {
    if (!Begin() || !buffer || count <= 0) return -1;
    size_t written = 0;
    const Bytes bytes(static_cast<const uint8_t*>(buffer), size_t(count));
    return Note(WriteFully(*m_stream, bytes, written)) ? int64_t(written) : -1;
}

Bytes CStream::ReadInto(MutableBytes buffer) {
    if (buffer.empty()) return {};
    return buffer.first(size_t(std::max<int64_t>(Read(buffer.data(), std::ssize(buffer)), 0)));
}

ByteVector CStream::ReadUpTo(uint64_t count) {
    return ReadBounded<ByteVector>(*this, count);
}

ReadBuffer CStream::ReadBufferUpTo(uint64_t count) {
    return ReadBounded<ReadBuffer>(*this, count);
}

void CStream::SetEndFoundFromStart() {
    if (auto* held = dynamic_cast<IEndAwareStream*>(m_stream.Get())) held->SetEndFoundFromStart();
}

bool CStream::MoveData(uint64_t from, uint64_t to, int64_t length) {
    const int64_t size = GetSize();
    if (size < 0) return false;  // and the stream's answer is the last result
    if (from > uint64_t(size) || to > INT64_MAX) {
        m_lastResult = E_INVALIDARG;
        return false;
    }
    if (to == from) return true;

    const uint64_t rest = uint64_t(size) - from;
    const uint64_t count = length > 0 ? std::min(uint64_t(length), rest) : rest;
    ByteVector buffer(std::min(count, kCopyBufferSize));
    if (length != 0) return MoveRange(from, to, count, buffer);
    if (to > from) return SetSize(to + count) && MoveRange(from, to, count, buffer);
    return MoveRange(from, to, count, buffer) && SetSize(to + count);
}

bool CStream::MoveRange(uint64_t from, uint64_t to, uint64_t count, MutableBytes buffer) {
    if (auto* moving = dynamic_cast<IMovingStream*>(m_stream.Get())) return Note(moving->MoveRange(from, to, count));
    for (uint64_t done = 0; done < count;) {
        const MutableBytes piece = buffer.first(std::min<uint64_t>(buffer.size(), count - done));
        // Towards the end the last piece goes first, so that nothing is overwritten before it is read.
        const uint64_t offset = to < from ? done : count - done - piece.size();
        if (!ReadExactAt(from + offset, piece) || !WriteAt(to + offset, piece)) return false;
        done += piece.size();
    }
    return true;
}

bool CStream::ReplaceRange(uint64_t position, uint64_t oldSize, Bytes bytes) {
    return MoveData(position + oldSize, position + bytes.size(), 0) && WriteAt(position, bytes);
}

bool CStream::CopyTo(CStream& target, uint64_t count) {
    ByteVector buffer(std::min(count, kCopyBufferSize));
    while (count > 0) {
        const MutableBytes piece(buffer.data(), std::min<uint64_t>(buffer.size(), count));
        if (!ReadExact(piece) || !target.WriteAll(piece)) return false;
        count -= piece.size();
    }
    return true;
}

uint64_t CStream::SkipZeros(uint64_t position, uint64_t end, size_t stride) {
    constexpr uint64_t kBlockSize = 1 * MiB;
    static const ByteVector zeros(kBlockSize);
    while (Fits(position, stride, end)) {
        const uint64_t wanted = std::min(kBlockSize / stride, (end - position) / stride) * stride;
        const ByteVector block = ReadAt(position, wanted);
        const bool isZero = std::memcmp(block.data(), zeros.data(), block.size()) == 0;
        const auto data = isZero ? block.end() : std::ranges::find_if(block, [](uint8_t byte) { return byte != 0; });
        position += uint64_t(data - block.begin()) / stride * stride;
        if (data != block.end() || block.size() < wanted) break;
    }
    return position;
}

}  // namespace KvMetaData
