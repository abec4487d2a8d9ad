/*
 * Reads and writes codec configuration boxes that need more than a plain list of fields, and
 * counts the channels of an E-AC-3 stream. AVC and MVC share one record: all parameter sets lie in
 * a single byte vector, sequence sets first, with spsSize marking where the picture sets begin.
 * Both counts have to agree with that vector, since the writer puts them out as they are.
 */
#include "mp4container/boxes/CodecConfig.h"

#include <bit>

#include "streams/audio/Ac3Header.h"

namespace KvMetaData::Mp4 {
namespace {

// Serves reading and writing alike, so the two cannot drift apart. With 4-byte lengths and one
// sequence set, the plain form ends in the bytes 0xFF 0xE1.
void LayoutAvcStart(auto& io, auto& box, bool multiview) {
    io(box.version, box.profile, box.profileCompatibility, box.level);
    if (multiview) {
        io.Bits(1, box.completeRepresentation).Reserved(5, kOnes).Bits(2, box.lengthSizeMinusOne);
        io.Reserved(1).Bits(7, box.spsCount);
    } else {
        io.Reserved(6, kOnes).Bits(2, box.lengthSizeMinusOne).Reserved(3, kOnes).Bits(5, box.spsCount);
    }
}

// Lowers `count` to the number of sets that are there.
void ReadParameterSets(BoxReader& in, uint8_t& count, ByteWriter& sets) {
    uint8_t found = 0;
    for (; found < count && in.Remaining() >= sizeof(uint16_t); ++found) {
        const Bytes set = in.TakeUpTo(in.U16Be());
        // The length is written anew from the bytes taken: a set that claims 100 bytes when 40 are
        // left is stored as 40.
        sets.U16Be(set.size()).Put(set);
    }
    count = found;
}

Status ReadAvcRecord(BoxReader& in, AvcConfig& box, bool multiview) {
    LayoutAvcStart(in, box, multiview);
    ByteWriter sets;
    ReadParameterSets(in, box.spsCount, sets);
    // Has to be taken between the two calls, while only sequence sets are in the buffer.
    box.spsSize = sets.Size();
    ReadParameterSets(in(box.ppsCount), box.ppsCount, sets);
    box.parameterSets = sets.Take();
    return Status::Ok;
}

Status WriteAvcRecord(BoxWriter& out, const AvcConfig& box, bool multiview) {
    LayoutAvcStart(out, box, multiview);
    out.Put(box.SequenceSets()).U8(box.ppsCount).Put(box.PictureSets());
    return Status::Ok;
}

Status ReadVersionZero(BoxReader& in, auto& box, size_t minBodySize) {
    // Only peeks at version and flags; ReadFields then starts from the same place. The minimum
    // size includes these four bytes.
    if (in.Remaining() < minBodySize || LoadBe<uint32_t>(in.Rest()) != 0) return Status::Malformed;
    return ReadFields(in, box);
}

}  // namespace

// Both inputs must already carry a 16-bit length before each set. The counts are left as they are.
void AvcConfig::SetParameterSets(Bytes sequenceSets, Bytes pictureSets) {
    parameterSets = ByteWriter().Put(sequenceSets).Put(pictureSets).Take();
    spsSize = sequenceSets.size();
}

unsigned Eac3ChannelCount(const Eac3Config& config) {
    // From the first bit on: Lc/Rc, Lrs/Rrs, Cs, Ts, Lsd/Rsd, Lw/Rw, Lvh/Rvh, Cvh, LFE2.
    constexpr uint16_t kPairLocations = 0b1'1001'1100;
    const Eac3Config::Substream& main = config.substreams[0];
    const unsigned channels = Ac3ChannelCount(main.acmod, main.lfeOn);
    if (channels == 0 || main.dependentCount == 0) return channels;
    const uint16_t locations = main.channelLocations;
    // Each location counts once and each pair once more. A 5.1 main stream with Lrs/Rrs gives 6 +
    // 1 + 1 = 8.
    return channels + unsigned(std::popcount(locations)) +
           unsigned(std::popcount(uint16_t(locations & kPairLocations)));
}

Status ReadAvcConfig(BoxReader& in, AvcConfig& box) {
    return ReadAvcRecord(in, box, false);
}

Status WriteAvcConfig(BoxWriter& out, const AvcConfig& box) {
    return WriteAvcRecord(out, box, false);
}

Status ReadMvcConfig(BoxReader& in, AvcConfig& box) {
    return ReadAvcRecord(in, box, true);
}

Status WriteMvcConfig(BoxWriter& out, const AvcConfig& box) {
    return WriteAvcRecord(out, box, true);
}

Status WriteVc1Config(BoxWriter& out, const Vc1Config& box) {
    // Checked before anything is written, so a refusal leaves no partial box.
    if (box.profile == Vc1Config::kAdvanced && box.sequenceHeader.empty()) return Status::NotFound;
    return WriteFields(out, box);
}

Status ReadAlacConfig(BoxReader& in, AlacConfig& box) {
    return ReadVersionZero(in, box, 28);
}

Status ReadChannelLayout(BoxReader& in, ChannelLayout& box) {
    return ReadVersionZero(in, box, 8);
}

}  // namespace KvMetaData::Mp4
