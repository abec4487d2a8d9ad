/*
 * Wraps the memory stream with injected failures, short transfers, a capacity and a record of what
 * was done. The public calls each ask Fails() once, which advances the call count, so asking twice
 * would shift failingCall. WriteAt does not ask.
 */
#include "support/TestStream.h"

namespace KvMetaData::Testing {

HRESULT TestStream::Read(void* buffer, ULONG size, ULONG* read) {
    // A local count keeps bytesRead right when the caller passes no `read`.
    ULONG count = 0;
    const HRESULT result = Fails() ? E_ABORT : CMemoryStream::Read(buffer, std::min(size, longestTransfer), &count);
    ++reads;
    bytesRead += count;
    if (read) *read = count;
    return result;
}

HRESULT TestStream::Write(const void* buffer, ULONG size, ULONG* written) {
    if (written) *written = 0;
    return Fails() ? E_ABORT : CMemoryStream::Write(buffer, std::min(size, longestTransfer), written);
}

HRESULT TestStream::WriteAt(uint64_t position, Bytes bytes) {
    // A write that does not fit is refused whole and leaves no journal entry; four bytes at 10 add
    // "w10+4 ".
    if (!Fits(position, bytes.size(), capacity)) return STG_E_MEDIUMFULL;
    bytesWritten += bytes.size();
    journal += "w" + std::to_string(position) + "+" + std::to_string(bytes.size()) + " ";
    return CMemoryStream::WriteAt(position, bytes);
}

HRESULT TestStream::Seek(int64_t distance, DWORD origin, uint64_t* position) {
    return Fails() ? E_ABORT : CMemoryStream::Seek(distance, origin, position);
}

HRESULT TestStream::SetSize(uint64_t size) {
    // Recorded before the checks, so refused size changes appear too.
    journal += "z" + std::to_string(size) + " ";
    return Fails() ? E_ABORT : size > capacity ? STG_E_MEDIUMFULL : CMemoryStream::SetSize(size);
}

HRESULT TestStream::Stat(STATSTG* status, DWORD flags) {
    return Fails() ? E_ABORT : CMemoryStream::Stat(status, flags);
}

}  // namespace KvMetaData::Testing
