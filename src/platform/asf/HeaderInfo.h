// The attributes of an ASF header as one list, whichever of the four kinds of object holds them.
#pragma once

#include <string>

#include "platform/asf/Header.h"

namespace KvMetaData::Asf {

/// Numbered as in the file.
enum class AttributeType : uint16_t { String, Binary, Bool, Dword, Qword, Word, Guid };

struct Attribute {
    std::u16string name;
    uint16_t stream = 0;  // 0: the file as a whole
    uint16_t language = 0;
    AttributeType type = AttributeType::String;
    Bytes value;  // lasts as long as the list; a BOOL has 32 bits
};

/// New bytes for an attribute object.
struct ObjectChange {
    Object old;  // without bytes when the header has no such object yet
    ByteVector bytes;
};

/// The order is that of the Content Description, the Extended Content Description, the Metadata and the Metadata
/// Library, and then the read-only "Duration", "Bitrate", "Seekable" and "Is_Protected". An index stays valid through
/// all changes.
class HeaderInfo {
public:
    HeaderInfo() = default;
    /// The header must outlive the list.
    explicit HeaderInfo(const Header& header);
    HeaderInfo(HeaderInfo&&) = default;
    HeaderInfo& operator=(HeaderInfo&&) = default;

    /// Names are case-sensitive.
    std::vector<size_t> GetAttributeIndices(uint16_t stream, std::u16string_view name) const;
    /// Null when there is none; valid until the next addition.
    const Attribute* GetAttributeByIndex(size_t index) const;

    /// A STRING is given without its terminator.
    HRESULT ModifyAttribute(size_t index, AttributeType type, uint16_t language, Bytes value);
    HRESULT AddAttribute(uint16_t stream, std::u16string_view name, AttributeType type, uint16_t language, Bytes value);
    HRESULT DeleteAttribute(size_t index);

    /// The objects whose bytes differ from the header's. Nothing when one of them is damaged or overfull.
    std::optional<std::vector<ObjectChange>> ChangedObjects() const;

private:
    static constexpr size_t kComputed = SIZE_MAX;

    struct Holder {
        Object object;
        Bytes tail;  // behind its last attribute
        bool isDamaged = false;
        bool isChanged = false;
    };

    struct Entry : Attribute {
        size_t holder = kComputed;
        Bytes record;  // as stored, until the attribute is changed
        bool isDeleted = false;
    };

    void ReadContentDescription(const Object& object);
    void ReadRecords(const Object& object);
    void AddComputed(std::u16string_view name, AttributeType type, uint64_t value);
    Bytes Keep(ByteVector value);

    bool IsWritable(size_t index) const;
    void Assign(Entry& entry, AttributeType type, uint16_t language, Bytes value);
    size_t HolderOfKind(const GUID& id);
    ByteVector BuildContentDescription(size_t holder) const;
    std::optional<ByteVector> BuildRecords(size_t holder) const;

    std::vector<Holder> m_holders;
    std::vector<Entry> m_entries;
    std::vector<ByteVector> m_ownValues;
};

}  // namespace KvMetaData::Asf
