/*
 * Reads and writes the profile box, a counted run of rows for the file and its tracks, and the
 * user metadata lists, which are runs of entries that state their own size. Both lists share one
 * entry reader with different size limits, and one writer. Every size is checked before the length
 * of the data is worked out from it.
 */
#include "mp4container/boxes/PortableProfile.h"

#include "mp4container/BoxList.h"

namespace KvMetaData::Mp4 {
namespace {

// The size itself takes 2 bytes, the type 4, the flag with the language 2 and the encoding 2.
constexpr size_t kEntryHeaderSize = 10;
constexpr size_t kMaxMtdfTextSize = 32;

template <class T>
Status ReadProfileRow(ContainerFile& file, const BoxHeader& header, T& row) {
    return ReadLeaf<ReadFields<T>, WriteFields<T>>(file, header, row);
}

// Serves reader and writer alike, so the two cannot drift apart. The flag is the top bit of the 16
// it shares with the language.
void LayoutEntryFields(auto& io, auto& entry) {
    io(entry.type).Bits(1, entry.flag).Bits(15, entry.language.word)(entry.encoding);
}

Status ReadEntries(BoxReader& in, UserMetadataList& list, size_t minDataSize, size_t maxDataSize) {
    for (uint16_t left = in.U16Be(); left > 0; --left) {
        const size_t size = in.U16Be();
        // The first test also keeps the subtraction in the second from wrapping. For 'MTDF' the
        // sizes 11 to 42 pass.
        if (size < kEntryHeaderSize + minDataSize || size - kEntryHeaderSize > maxDataSize) return Status::Malformed;
        UserMetadataEntry& entry = list.entries.emplace_back();
        LayoutEntryFields(in, entry);
        entry.data = ToVector(in.TakeUpTo(size - kEntryHeaderSize));
    }
    return Status::Ok;
}

}  // namespace

Status ReadProfileBox(ContainerFile& file, const BoxHeader& header, ProfileBox& box) {
    uint32_t count = 0;
    ReadStartOfBody(file, header, 8)(box.full, count);
    if (count == 0) return Status::Malformed;
    file.flags |= ContainerFlag::kProfile;

    uint32_t seen = 0;
    const Status status = ForEachChild(file, header, Overrun::IsCut, [&](const BoxHeader& child) {
        if (seen == count) return file.NoteLoss();
        // The file's row has to come first. Every child counts towards the stated number, unknown
        // ones too.
        if (seen++ == 0) return child.type == "FPRF"_4cc ? ReadProfileRow(file, child, box.file) : Status::Malformed;
        if (child.type == "APRF"_4cc) return ReadProfileRow(file, child, box.audio.emplace_back());
        if (child.type == "VPRF"_4cc) return ReadProfileRow(file, child, box.video.emplace_back());
        return SkipUnknownBox(file, child);
    });
    return seen == 0 ? Status::Malformed : status;
}

Status WriteProfileBox(BoxWriter& out, const ProfileBox& box) {
    // The 1 is the file's own row, which is always written.
    out(box.full).U32Be(1 + box.audio.size() + box.video.size());
    out.Box("FPRF"_4cc, [&] { out(box.file); });
    for (const VideoProfile& row : box.video) out.Box("VPRF"_4cc, [&] { out(row); });
    for (const AudioProfile& row : box.audio) out.Box("APRF"_4cc, [&] { out(row); });
    return Status::Ok;
}

Status ReadMtdfBox(BoxReader& in, UserMetadataList& list) {
    const Status status = ReadEntries(in, list, 1, kMaxMtdfTextSize);
    // Runs even after a failure, so that the entries read up to then end in a terminator as well.
    // The last byte is overwritten, not added to.
    for (UserMetadataEntry& entry : list.entries) {
        if (!entry.data.empty()) entry.data.back() = 0;
    }
    return status;
}

Status ReadMtdtBox(BoxReader& in, UserMetadataList& list) {
    return ReadEntries(in, list, 0, UINT16_MAX);
}

Status WriteUserMetadataList(BoxWriter& out, const UserMetadataList& list) {
    out.U16Be(list.entries.size());
    for (const UserMetadataEntry& entry : list.entries) {
        // The size field holds 16 bits and includes the entry's header, which leaves 65525 bytes
        // for the data.
        if (entry.data.size() > UINT16_MAX - kEntryHeaderSize) return Status::NotFound;
        out.U16Be(kEntryHeaderSize + entry.data.size());
        LayoutEntryFields(out, entry);
        out.Put(entry.data);
    }
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
