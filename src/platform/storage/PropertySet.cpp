/*
 * Finds one section of a property-set stream by its format id and reads values from it by property
 * id. StgOpenPropStg checks the header and points the storage at the section; ReadMultiple looks
 * up each id in the section's list and has ReadValue decode what stands at the offset. The section
 * is not copied, so the stream's bytes must outlive the PropertyStorage.
 */
#include "platform/storage/PropertySet.h"

#include <optional>

#include "base/ByteReader.h"
#include "base/Text.h"
#include "platform/storage/CodePage.h"

namespace KvMetaData {
namespace {

constexpr uint16_t kLittleEndianMark = 0xFFFE;
// A format id of 16 bytes and an offset of 4, counted from the start of the stream.
constexpr size_t kSectionListEntrySize = 20;
constexpr size_t kPropertyListEntrySize = 8;
constexpr uint32_t kCodePageId = 1;

/// Stands at the list of ids and offsets, and holds no more than that list.
std::optional<ByteReader> OpenPropertyList(Bytes section) {
    ByteReader in(section);
    in.Skip(4);  // the section's size, which some writers get wrong
    // Multiplied in 64 bits, since in 32 bits a count of 0x20000001 would wrap to a list of 8
    // bytes.
    const Bytes list = in.Take(uint64_t(in.U32Le()) * kPropertyListEntrySize);
    if (!in.Ok()) return std::nullopt;
    return ByteReader(list);
}

// Takes the reader by value, so each search starts at the first entry; of duplicate ids the first
// wins.
std::optional<uint32_t> FindOffset(ByteReader list, uint32_t id) {
    while (!list.AtEnd()) {
        const uint32_t listedId = list.U32Le();
        const uint32_t offset = list.U32Le();
        if (listedId == id) return offset;
    }
    return std::nullopt;
}

PROPVARIANT WideText(std::u16string_view text) {
    return {VT_LPWSTR, std::u16string(UntilNul(text))};
}

PROPVARIANT ReadValue(ByteReader& in, uint16_t codePage) {
    const auto type = VARTYPE(in.U16Le());
    in.Skip(2);  // padding
    switch (type) {
        case VT_I1: return {type, int64_t(in.I8())};
        case VT_I2:
        case VT_BOOL: return {type, int64_t(in.I16Le())};
        case VT_I4:
        case VT_INT: return {type, int64_t(in.I32Le())};
        case VT_I8:
        case VT_FILETIME: return {type, in.I64Le()};
        case VT_UI1: return {type, uint64_t(in.U8())};
        case VT_UI2: return {type, uint64_t(in.U16Le())};
        case VT_UI4:
        case VT_UINT: return {type, uint64_t(in.U32Le())};
        case VT_UI8: return {type, in.U64Le()};
        case VT_R4: return {type, double(in.F32Le())};
        case VT_R8:
        case VT_DATE: return {type, in.F64Le()};
        case VT_BSTR:
        case VT_LPSTR: return WideText(DecodeCodePage(in.Take(in.U32Le()), codePage));
        // This length counts UTF-16 units, while the one above counts bytes.
        case VT_LPWSTR: return WideText(FromUtf16(in.Take(uint64_t(in.U32Le()) * 2), std::endian::little));
        // Consumes no value, so a type not handled here does not make the whole call fail.
        default: return {type};
    }
}

}  // namespace

HRESULT PropertyStorage::ReadMultiple(std::span<const uint32_t> ids, std::vector<PROPVARIANT>& values) const {
    values.assign(ids.size(), {});
    const auto list = OpenPropertyList(m_section);
    if (!list) return STG_E_DOCFILECORRUPT;

    // Stored as a signed 16-bit value, but 65001 is meant as it stands.
    const auto codePageOffset = FindOffset(*list, kCodePageId);
    // The 4 skips the type and its padding. Page 65001 is stored as 0xFDE9, which would be -535 if
    // read as signed.
    const uint16_t codePage = codePageOffset ? LoadLe<uint16_t>(m_section, size_t(*codePageOffset) + 4) : 0;

    for (size_t i = 0; i < ids.size(); ++i) {
        const auto offset = FindOffset(*list, ids[i]);
        if (!offset) continue;
        ByteReader in(Slice(m_section, *offset));
        values[i] = ReadValue(in, codePage);
        // Values read before the damaged one stay in `values`.
        if (!in.Ok()) return STG_E_DOCFILECORRUPT;
    }
    return S_OK;
}

HRESULT StgOpenPropStg(Bytes stream, const GUID& formatId, PropertyStorage& storage) {
    ByteReader in(stream);
    if (in.U16Le() != kLittleEndianMark) return STG_E_INVALIDHEADER;
    in.Skip(2 + 4 + 16);  // version, system, class id
    const uint32_t sectionCount = in.U32Le();
    if (!in.Ok() || !in.HasRoomFor(sectionCount, kSectionListEntrySize)) return STG_E_INVALIDHEADER;

    for (uint32_t i = 0; i < sectionCount; ++i) {
        const GUID listedId = in.Guid();
        // Read before the id is compared, so that the reader stands at the next entry either way.
        const Bytes section = Slice(stream, in.U32Le());
        if (listedId != formatId) continue;
        if (!OpenPropertyList(section)) return STG_E_DOCFILECORRUPT;
        storage = PropertyStorage(section);
        return S_OK;
    }
    return STG_E_FILENOTFOUND;
}

}  // namespace KvMetaData
