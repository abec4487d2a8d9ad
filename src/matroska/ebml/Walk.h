// The walk over the children of a master element, which all records share.
//
// A record derives from EbmlElementHead and has a field for each child that it knows. Its `Parse` is called with the
// head filled and the reader at the element's data, and hands its fields to `ParseChildren`.
#pragma once

#include <concepts>
#include <utility>
#include <vector>

#include "matroska/ebml/Element.h"

namespace KvMetaData::Matroska {

template <uint32_t Id>
struct EbmlMaster : EbmlElementHead {
    static constexpr uint32_t kId = Id;
    EbmlMaster() : EbmlElementHead(Id) {}
};

/// Yields the heads of an element's children. The caller reads or skips each child before asking for the next.
class ChildWalk {
public:
    ChildWalk(const EbmlElementHead& parent, EbmlReader& reader)
        : ChildWalk(EbmlIsUnknownSize(parent) ? UINT64_MAX : parent.dataSize, reader) {}
    ChildWalk(uint64_t dataSize, EbmlReader& reader) : m_reader(reader), m_left(dataSize) {}

    /// Ends with the parent's data, at a head that cannot be read, or at an element that does not fit the parent. That
    /// one is left for the parent's parent.
    bool Next(EbmlElementHead& child) {
        if (m_left == 0) return false;
        if (EbmlReadElementHeader(child, m_reader)) {
            if (EbmlTotalSize(child) <= m_left) {
                m_left -= EbmlTotalSize(child);
                return true;
            }
            m_reader.SetPosition(child.position);
        }
        m_reader.NoteDamage();
        return false;
    }

private:
    EbmlReader& m_reader;
    uint64_t m_left;
};

/// Reads an element into its field. A later occurrence replaces a value and adds to a record.
template <std::derived_from<EbmlElementHead> Field>
bool ReadField(Field& field, const EbmlElementHead& head, EbmlReader& reader) {
    EbmlCopyHead(field, head);
    if constexpr (std::same_as<Field, EbmlUIntElement>) {
        return EbmlReadUInt(field, reader);
    } else if constexpr (std::same_as<Field, EbmlIntElement>) {
        return EbmlReadInt(field, reader);
    } else if constexpr (std::same_as<Field, EbmlFloatElement>) {
        return EbmlReadFloat(field, reader);
    } else if constexpr (std::same_as<Field, EbmlStringElement>) {
        return EbmlReadString(field, reader);
    } else if constexpr (std::same_as<Field, EbmlBinaryElement>) {
        return EbmlReadBinary(field, reader);
    } else if constexpr (std::same_as<Field, EbmlSegmentUidElement>) {
        return EbmlReadSegmentUid(field, reader);
    } else if constexpr (std::derived_from<Field, EbmlHeadElement>) {
        return EbmlSkipElement(field, reader);
    } else {
        return field.Parse(reader);
    }
}

/// A repeatable element joins its list only when it parses.
template <class Record>
bool ReadField(std::vector<Record>& list, const EbmlElementHead& head, EbmlReader& reader) {
    Record record;
    if (!reader.AllowRecord(sizeof record) || !ReadField(record, head, reader)) return false;
    list.push_back(std::move(record));
    return true;
}

template <class Record>
constexpr uint32_t EbmlGetId(const std::vector<Record>&) {
    return Record::kId;
}

/// Reads an element into the field that has its ID, and skips it when there is none.
template <class... Fields>
bool ReadChild(const EbmlElementHead& child, EbmlReader& reader, Fields&... fields) {
    bool read = false;
    const bool known = (... || (child.id == EbmlGetId(fields) && (read = ReadField(fields, child, reader), true)));
    return known ? read : EbmlSkipElement(child, reader);
}

/// Fails with the first child that does; what was read before it stays.
template <class... Fields>
bool ParseChildren(const EbmlElementHead& parent, EbmlReader& reader, Fields&... fields) {
    ChildWalk walk(parent, reader);
    for (EbmlElementHead child; walk.Next(child);) {
        if (!ReadChild(child, reader, fields...)) return false;
    }
    return true;
}

}  // namespace KvMetaData::Matroska
