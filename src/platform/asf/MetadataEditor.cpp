/*
 * Opens a file, hands out its attributes for changing, and stores them on Flush. The header read
 * at opening is the base for everything later: the attribute list refers to it, the new header is
 * laid out from it, and its size decides whether the file is overwritten in place or copied. Flush
 * works only after an opening for writing, and it ends the session whether or not storing
 * succeeds.
 */
#include "platform/asf/MetadataEditor.h"

#include "platform/FileName.h"
#include "platform/FileReplacement.h"
#include "platform/FileStream.h"
#include "platform/StreamBase.h"
#include "platform/SystemError.h"
#include "platform/asf/HeaderLayout.h"

namespace KvMetaData::Asf {
namespace {

HRESULT WriteAtStart(IStream& file, Bytes bytes) {
    size_t written = 0;
    HRESULT result = file.Seek(0, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result)) result = WriteFully(file, bytes, written);
    // A write that stops short without an error is reported as a full medium.
    return SUCCEEDED(result) && written < bytes.size() ? STG_E_MEDIUMFULL : result;
}

}  // namespace

HRESULT MetadataEditor::OpenEx(std::u16string_view path, FileAccess access) {
    Close();
    Ref<IStream> file;
    if (const HRESULT result = OpenFileStream(path, access, file.Put()); FAILED(result)) return result;
    if (const HRESULT result = ReadHeader(*file, m_header); FAILED(result)) return result;
    // The list refers to m_header, which therefore has to be filled first and must not be replaced
    // while the list is in use.
    m_attributes = HeaderInfo(m_header);
    m_path = path;
    // Set only once the header has been read. After a failed opening the access is still Read, as
    // Close left it, and Flush is refused.
    m_access = access;
    m_file = std::move(file);
    return S_OK;
}

HRESULT MetadataEditor::Flush() {
    if (m_access == FileAccess::Read) return E_ACCESSDENIED;
    const HRESULT result = Store();
    Close();
    return result;
}

HRESULT MetadataEditor::Store() {
    const auto changes = m_attributes.ChangedObjects();
    if (!changes) return E_FAIL;
    if (changes->empty()) return S_OK;
    const auto header = LayOutHeader(m_header, *changes);
    if (!header) return E_FAIL;
    // What was read is another program's file by now: it stays as it is.
    if (const HRESULT named = CheckStreamStillNamed(*m_file); FAILED(named)) return named;
    // With an equal size the media data keeps its place, so only the header needs writing.
    return header->size() == m_header.bytes.size() ? WriteInPlace(*header) : WriteCopy(*header);
}

HRESULT MetadataEditor::WriteInPlace(Bytes header) {
    HRESULT result = WriteAtStart(*m_file, header);
    if (SUCCEEDED(result)) result = m_file->Commit(0);
    // The caller gets the first failure, whatever comes of this second write.
    if (FAILED(result)) WriteAtStart(*m_file, m_header.bytes);  // as far as the new one got, the old one will
    return result;
}

HRESULT MetadataEditor::WriteCopy(Bytes header) {
    const uint64_t dataStart = m_header.bytes.size();
    const uint64_t dataSize = m_header.fileSize - dataStart;
    const auto read = FileIdentityOf(*m_file);
    if (!read) return E_FAIL;
    return ReplaceFile(
        m_path,
        [&](const CFile& copy) {
            // If a header of 5000 bytes grows to 9096 in a file of 1,000,000, the data moves from
            // 5000 to 9096 and the copy has 1,004,096 bytes.
            HRESULT result = copy.SetSize(header.size() + dataSize);
            if (SUCCEEDED(result)) result = copy.WriteAt(0, header);
            if (SUCCEEDED(result)) result = CopyStreamRange(*m_file, dataStart, dataSize, copy, header.size());
            // The lock is advisory, and a recorder that has added to the file meanwhile must not lose that.
            STATSTG now;
            if (SUCCEEDED(result)) result = m_file->Stat(&now, STATFLAG_NONAME);
            return SUCCEEDED(result) && now.cbSize != m_header.fileSize ? E_FAIL : result;
        },
        read);
}

}  // namespace KvMetaData::Asf
