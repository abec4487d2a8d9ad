/*
 * Collects the sound and picture packs of a DV frame from fixed places, or from a short record
 * that lists them one after another. In a frame the packs recur in each sequence, and ReadGroup
 * accepts a group only when all copies are found and equal. A group that fails this keeps the
 * missing value, so the others can still be used.
 */
#include "streams/video/DvFrame.h"

#include "base/ByteReader.h"

namespace KvMetaData {
namespace {

struct PackPlace {
    uint8_t id;
    size_t offset[2];  // within an even and an odd sequence
};

struct PackGroup {
    PackPlace source;
    PackPlace control;
};

constexpr PackGroup kAudioPacks = {{0x50, {4323, 483}}, {0x51, {5603, 1763}}};
constexpr PackGroup kVideoPacks = {{0x60, {448, 243}}, {0x61, {453, 248}}};

std::optional<uint32_t> ReadPack(Bytes frame, size_t sequence, const PackPlace& place) {
    // The parity of the sequence picks the offset: the audio source pack of sequence 3 is at 3 *
    // 12000 + 483 = 36483.
    ByteReader in(Slice(frame, sequence * kDvSequenceSize + place.offset[sequence % 2]));
    if (in.U8() != place.id) return std::nullopt;
    return in.U32Le();
}

DvPacks ReadGroup(Bytes frame, size_t firstSequence, size_t sequences, const PackGroup& group) {
    DvPacks agreed;
    for (size_t sequence = firstSequence; sequence < firstSequence + sequences; ++sequence) {
        const auto source = ReadPack(frame, sequence, group.source);
        const auto control = ReadPack(frame, sequence, group.control);
        if (!source || !control) return {};
        const DvPacks packs{.source = *source, .control = *control};
        // The first sequence has nothing to be compared with, as `agreed` still holds the missing
        // values.
        if (sequence != firstSequence && packs != agreed) return {};
        agreed = packs;
    }
    return agreed;
}

}  // namespace

std::optional<DvFrameInfo> ParseDvFrameInfo(Bytes frame, DvSystem system) {
    // This is 5 sequences for 525 lines and 6 for 625.
    const size_t half = DvFrameSize(system) / kDvSequenceSize / 2;
    const DvFrameInfo info{.audio = {ReadGroup(frame, 0, half, kAudioPacks), ReadGroup(frame, half, half, kAudioPacks)},
                           .video = ReadGroup(frame, 0, 2 * half, kVideoPacks)};
    const DvPacks none;
    if (info.audio[0] == none && info.audio[1] == none && info.video == none) return std::nullopt;
    return info;
}

DvFrameInfo ParseDvHeaderRecord(Bytes record) {
    ByteReader in(record);
    const auto packs = [&in] { return DvPacks{.source = in.U32Le(), .control = in.U32Le()}; };
    // Three pairs of words use the first 24 bytes of the record.
    return {.audio = {packs(), packs()}, .video = packs()};
}

}  // namespace KvMetaData
