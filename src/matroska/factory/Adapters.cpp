/*
 * Puts two kinds of stream behind the same file interface. Both keep their own position and
 * compute seeks with SeekTarget, but the read-only one moves its stream at once, whereas the
 * writable one only notes the number and seeks before each transfer. Counts are capped at the
 * largest int32_t, since the result has that type.
 */
#include "matroska/factory/Adapters.h"

#include <algorithm>

#include "base/Numbers.h"
#include "platform/FileStream.h"

namespace KvMetaData::Matroska {
namespace {

/// -1 for a target before the start or beyond all numbers.
int64_t SeekTarget(int64_t offset, iFile::Origin origin, int64_t position, int64_t size) {
    const int64_t base = origin == iFile::Origin::Start ? 0 : origin == iFile::Origin::End ? size : position;
    // A base of -1, from a size that could not be read, is refused here. As the base is not
    // negative, neither comparison can overflow: with base 100, offset -100 gives 0 and -101 gives
    // -1.
    return base >= 0 && offset >= -base && offset <= INT64_MAX - base ? base + offset : -1;
}

int64_t CurrentSize(IStream& file) {
    const auto size = SizeOf(file);
    return size ? Saturate<int64_t>(*size) : -1;
}

}  // namespace

CMatroskaStream::CMatroskaStream(CStream& stream)
    : m_stream(stream), m_size(std::max<int64_t>(stream.GetSize(), 0)), m_position(stream.Seek(0, STREAM_SEEK_CUR)) {}

int32_t CMatroskaStream::Read(void* buffer, uint32_t count) {
    const int64_t read = m_stream.Read(buffer, Saturate<int32_t>(count));
    // After a failed read the stream is asked where it stands, because Seek skips the call to it
    // when the target equals the noted position.
    m_position = read >= 0 ? m_position + read : m_stream.Seek(0, STREAM_SEEK_CUR);
    return int32_t(std::max<int64_t>(read, 0));
}

int64_t CMatroskaStream::Seek(int64_t offset, Origin origin) {
    const int64_t target = SeekTarget(offset, origin, m_position, m_size);
    if (target < 0 || target > m_size || (target != m_position && !m_stream.SeekTo(uint64_t(target)))) return -1;
    return m_position = target;
}

HRESULT CMatroskaFile::Open(std::u16string_view path) {
    Close();
    Ref<IStream> opened;
    if (const HRESULT result = OpenFileStream(path, FileAccess::ReadWrite, opened.Put()); FAILED(result)) return result;
    m_file = MakeRef<CStagedStream>(*opened);
    m_size = CurrentSize(*m_file);
    if (m_size >= 0) return S_OK;
    // Asked for before Close, which lets go of the stream that knows the reason.
    const HRESULT refusal = m_file->ReasonFor(E_FAIL);
    Close();
    return refusal;
}

void CMatroskaFile::Close() {
    m_file.Reset();
    m_size = m_position = 0;
    m_readFailure = S_OK;
}

// A failed read is reported ahead of a refusal by the staged stream, whichever happened first.
HRESULT CMatroskaFile::FirstFailure() const {
    if (FAILED(m_readFailure) || !m_file) return m_readFailure;
    return m_file->FirstRefusal();
}

int32_t CMatroskaFile::Read(void* buffer, uint32_t count) {
    const MutableBytes bytes(static_cast<uint8_t*>(buffer), size_t(Saturate<int32_t>(count)));
    size_t read = 0;
    if (!m_file) return 0;
    HRESULT result = m_file->Seek(m_position, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result)) result = ReadFully(*m_file, bytes, read);
    if (FAILED(result)) {
        // Only the first failure is kept. The position stays put and 0 is returned, even if some
        // bytes had arrived.
        if (SUCCEEDED(m_readFailure)) m_readFailure = result;
        return 0;
    }
    m_position += int64_t(read);
    return int32_t(read);
}

// All or nothing for the caller: a partial write gives 0 and leaves the position, though some
// bytes may already have reached the staged stream.
int32_t CMatroskaFile::Write(const void* buffer, uint32_t count) {
    const Bytes bytes(static_cast<const uint8_t*>(buffer), size_t(Saturate<int32_t>(count)));
    size_t written = 0;
    if (!m_file || FAILED(m_file->Seek(m_position, STREAM_SEEK_SET, nullptr)) ||
        FAILED(WriteFully(*m_file, bytes, written)) || written < bytes.size())
        return 0;
    m_position += std::ssize(bytes);
    return int32_t(bytes.size());
}

int64_t CMatroskaFile::Seek(int64_t offset, Origin origin) {
    if (!m_file) return -1;
    // The end is measured anew, as writes may have grown the file since m_size was taken. Unlike
    // CMatroskaStream, this accepts a target beyond the end.
    const int64_t target = SeekTarget(offset, origin, m_position, origin == Origin::End ? CurrentSize(*m_file) : 0);
    if (target >= 0) m_position = target;
    return target;
}

}  // namespace KvMetaData::Matroska
