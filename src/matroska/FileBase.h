// What the parser and the tag editor share: the reader and the EBML header.
#pragma once

#include "matroska/records/Headers.h"

namespace KvMetaData::Matroska {

class CMatroskaFileBase {
public:
    /// Leaves the reader behind the EBML header. The file must outlive this object.
    bool OpenHeader(iFile& file) { return m_reader.Attach(file) && ReadHeadOf(m_header) && m_header.Parse(m_reader); }

    void ResetHeader() { m_header = {}; }

    const MkvEbmlHeader& Header() const { return m_header; }
    EbmlReader& Reader() { return m_reader; }

protected:
    static constexpr std::string_view kMatroskaDocType = "matroska";
    static constexpr std::string_view kWebmDocType = "webm";

    /// A header without one is of a Matroska file.
    std::string_view DocType() const { return EbmlValueOr(m_header.docType, kMatroskaDocType); }

    /// Reads the next element's head into `record` when it is of that record's kind.
    bool ReadHeadOf(EbmlElementHead& record) {
        EbmlElementHead head;
        if (!EbmlReadElementHeader(head, m_reader) || head.id != record.id) return false;
        EbmlCopyHead(record, head);
        return true;
    }

    EbmlReader m_reader;
    MkvEbmlHeader m_header;
};

}  // namespace KvMetaData::Matroska
