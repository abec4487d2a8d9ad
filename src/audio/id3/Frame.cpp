/*
 * Reads, writes, copies and converts single frames, with the differences between tag versions kept
 * in one layout table. A frame that was read points into the reader's bytes; a copied or rebuilt
 * one points into its own buffer. New content goes through Store, which clears the flags that
 * described the old payload, marks the tag dirty and applies unsynchronisation. CopyFrom takes
 * flags and payload over without marking the tag dirty.
 */
#include "audio/id3/Frame.h"

#include <optional>

#include "audio/id3/Unsynchronisation.h"

namespace KvMetaData::Id3 {
namespace {

struct FrameLayout {
    size_t idSize;
    size_t sizeFieldSize;
    size_t flagsSize;
    bool syncSafe;
    uint32_t maxDataSize;
    // A zero means that the version lacks the flag: GetFlag is then false and SetFlag changes
    // nothing. The entries left out of the version 2.3 row are zero too.
    std::array<uint16_t, 8> flagBits;  // in the order of FrameFlag
};

constexpr FrameLayout kLayouts[] = {
    {3, 3, 0, false, 0xFFFFFF, {}},
    {4, 4, 2, false, INT32_MAX, {0x8000, 0x4000, 0x2000, 0x0080, 0x0040, 0x0020}},
    {4, 4, 2, true, kMaxSyncSafe, {0x4000, 0x2000, 0x1000, 0x0008, 0x0004, 0x0040, 0x0002, 0x0001}},
};

constexpr size_t kDataLengthSize = 4;

const FrameLayout& LayoutOf(uint8_t version) {
    // Version 2 is row 0 and version 4 is row 2; any other version would index outside the table.
    return kLayouts[version - 2];
}

struct FormerId {
    std::string_view former;
    std::string_view id;
};

constexpr FormerId kFormerSortOrders[] = {{"XSOA", "TSOA"}, {"XSOP", "TSOP"}, {"XSOT", "TSOT"}};

}  // namespace

std::string_view KinId(std::string_view id) {
    const auto row = std::ranges::find(kFormerSortOrders, id, &FormerId::former);
    return row == std::end(kFormerSortOrders) ? id : row->id;
}

bool ID3v2Frame::Read(ByteReader& in) {
    const FrameLayout& layout = LayoutOf(Version());
    std::ranges::copy(in.Text(layout.idSize), m_id.begin());
    const auto size = uint32_t(in.UBe(layout.sizeFieldSize));
    m_flags = uint16_t(in.UBe(layout.flagsSize));
    // Sizes in version 2.4 carry seven bits a byte: 00 00 02 01 means 257, where version 2.3 reads
    // 513. A payload that runs past the input shows only in the final Ok.
    m_payload = in.Take(layout.syncSafe ? FromSyncSafe(size) : size);
    if (GetFlag(FrameFlag::Unsynchronisation)) m_decoded = RemoveUnsynchronisation(m_payload);
    return in.Ok();
}

bool ID3v2Frame::Write(ByteWriter& out) const {
    const FrameLayout& layout = LayoutOf(Version());
    // Checked before anything is written, so a refused frame leaves the output untouched.
    if (GetDataSize() > layout.maxDataSize) return false;
    const auto size = uint32_t(GetDataSize());
    out.Text({m_id.data(), layout.idSize});
    out.UBe(layout.syncSafe ? ToSyncSafe(size) : size, layout.sizeFieldSize);
    out.UBe(m_flags, layout.flagsSize).Put(m_payload);
    return true;
}

void ID3v2Frame::CopyFrom(const ID3v2Frame& other) {
    m_id = other.m_id;
    // The flags must come first, because ConvertPayload asks this frame which fields to take.
    for (size_t flag = 0; flag < LayoutOf(Version()).flagBits.size(); ++flag) {
        SetFlag(FrameFlag(flag), other.GetFlag(FrameFlag(flag)));
    }
    if (Version() == other.Version()) {
        m_built = ToVector(other.m_payload);
        m_decoded = other.m_decoded;
    } else {
        m_built = ConvertPayload(other);
    }
    m_payload = m_built;
}

bool ID3v2Frame::CopyAs(const ID3v2Frame& other, std::string_view id) {
    const bool sameLayout = Version() == other.Version() || (Version() >= 3 && other.Version() >= 3);
    if (sameLayout) {
        CopyFrom(other);
    } else if (other.IsOpaque()) {
        return false;
    }
    // Zeroing first keeps the id terminated, as GetId reads up to a NUL; a shorter id would
    // otherwise keep old characters.
    m_id = {};
    id.copy(m_id.data(), LayoutOf(Version()).idSize);
    if (sameLayout) return true;
    // Version 2.2 names the format of a picture where the others give its MIME type.
    if (other.Is(Frames::kPicture)) {
        return SetPicture(other.GetPictureType(), other.GetPicture());
    }
    return Store(ToVector(other.GetData()));
}

// Version 2.3 has the fields that the flags announce in the opposite order, and a length only when compressed, which
// version 2.4 gives in seven bits a byte and whenever a compressed frame has one.
ByteVector ID3v2Frame::ConvertPayload(const ID3v2Frame& other) {
    using enum FrameFlag;
    ByteReader in(other.Plain());
    const auto field = [&](FrameFlag flag) { return in.Take(GetFlag(flag) ? 1 : 0); };
    Bytes group, method;
    std::optional<uint32_t> length;
    if (other.Version() == 3) {
        if (GetFlag(Compression)) length = in.U32Be();
        method = field(Encryption);
        group = field(GroupingIdentity);
    } else {
        group = field(GroupingIdentity);
        method = field(Encryption);
        if (other.GetFlag(DataLengthIndicator)) length = FromSyncSafe(in.U32Be());
    }

    ByteWriter out;
    if (Version() == 3) {
        // The field must be there even when a version 2.4 source gave no length, or payload bytes
        // would be taken for it.
        if (GetFlag(Compression)) out.U32Be(length.value_or(0));
        return out.Put(method).Put(group).Put(in.Rest()).Take();
    }
    out.Put(group).Put(method);
    SetFlag(DataLengthIndicator, length.has_value());
    // A length of 200 is stored as 00 00 01 48. The cap keeps a larger value within 28 bits.
    if (length) out.U32Be(ToSyncSafe(std::min(*length, kMaxSyncSafe)));
    return out.Put(in.Rest()).Take();
}

void ID3v2Frame::SetId(FrameId id) {
    m_id = {};
    (Version() == 2 ? id.id3 : id.id4).copy(m_id.data(), LayoutOf(Version()).idSize);
}

bool ID3v2Frame::IsId(std::string_view id) const {
    return GetId() == id.substr(0, LayoutOf(Version()).idSize);
}

bool ID3v2Frame::Is(FrameId id) const {
    const std::string_view own = GetId();
    // An empty id must not match, since kPrivate has an empty version 2.2 id.
    return !own.empty() && (own == id.id4 || own == id.id3);
}

bool ID3v2Frame::IsTextFrame() const {
    return GetId().starts_with('T') && !Is(Frames::kUserText);
}

size_t ID3v2Frame::GetFrameSize() const {
    const FrameLayout& layout = LayoutOf(Version());
    return layout.idSize + layout.sizeFieldSize + layout.flagsSize + GetDataSize();
}

Bytes ID3v2Frame::GetData() const {
    if (IsOpaque()) return {};
    Bytes data = Plain();
    // The group byte precedes the data length, so it has to go first.
    if (GetFlag(FrameFlag::GroupingIdentity)) data = Slice(data, 1);
    if (GetFlag(FrameFlag::DataLengthIndicator) && data.size() >= kDataLengthSize) data = data.subspan(kDataLengthSize);
    return data;
}

uint16_t ID3v2Frame::BitOf(FrameFlag flag) const {
    return LayoutOf(Version()).flagBits[size_t(flag)];
}

bool ID3v2Frame::SetFlag(FrameFlag flag, bool on) {
    m_flags = uint16_t(on ? m_flags | BitOf(flag) : m_flags & ~BitOf(flag));
    return SupportsFlag(flag);
}

uint16_t ID3v2Frame::DefinedFlags() const {
    uint16_t defined = 0;
    for (const uint16_t bit : LayoutOf(Version()).flagBits) defined |= bit;
    return defined;
}

bool ID3v2Frame::Store(ByteVector payload) {
    PrepareForUpdate();
    m_built = std::move(payload);
    ApplyFrameUnsynchronisation();
    // Set only now, since the step above may replace m_built and so move its bytes.
    m_payload = m_built;
    return true;
}

void ID3v2Frame::PrepareForUpdate() {
    using enum FrameFlag;
    for (const FrameFlag flag : {DataLengthIndicator, GroupingIdentity, Encryption, Compression}) SetFlag(flag, false);
    m_flags &= DefinedFlags();  // whatever unknown flags meant, they meant it of the old payload
    m_tag.dirty = true;
}

void ID3v2Frame::ApplyFrameUnsynchronisation() {
    // Version 2.3 has no such bit, so its frames stay plain here and are unsynchronised with the
    // whole tag.
    const bool apply =
        SupportsFlag(FrameFlag::Unsynchronisation) && m_tag.applyUnsyncOnWrite && NeedsUnsynchronisation(m_built);
    SetFlag(FrameFlag::Unsynchronisation, apply);
    // The new bytes are computed from m_built before the exchange, so m_decoded gets the plain
    // payload and m_built the stored one.
    if (apply) m_decoded = std::exchange(m_built, ApplyUnsynchronisation(m_built));
}

}  // namespace KvMetaData::Id3
