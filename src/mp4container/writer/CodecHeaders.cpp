/*
 * Reads from H.264 parameter sets and MPEG-4 Part 2 headers the few fields that a sample entry
 * needs, and edits the latter. The H.264 parsers read a single set from its front and stop early,
 * while the Part 2 functions go from start code to start code. Parsers read first and ask
 * afterwards whether the data sufficed. Of the two edits, one changes a byte in place and the
 * other returns a shortened copy.
 */
#include "mp4container/writer/CodecHeaders.h"

#include "base/Table.h"
#include "mp4container/ContainerBitReader.h"
#include "streams/video/H264Syntax.h"
#include "streams/video/StartCode.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint8_t kVisualObjectSequence = 0xB0;
constexpr uint8_t kUserData = 0xB2;

// Matches the sixteen start codes from 0x20 to 0x2F.
bool IsVideoObjectLayer(uint8_t code) {
    return code >> 4 == 2;
}

Status ParseVideoObjectLayer(Mpeg4VisualSummary& summary, Bytes layer) {
    constexpr uint32_t kExtendedAspect = 15;
    BitReader in(layer);
    in.Skip(1);  // random_accessible_vol
    summary.objectType = uint8_t(in.Read(8));
    if (in.Flag()) in.Skip(4 + 3);  // verid and priority
    const uint32_t code = in.Read(4);
    // Braces evaluate their parts from left to right, which keeps the two reads in stream order,
    // width before height. Parentheses would not guarantee that.
    const AspectPair aspect =
        code == kExtendedAspect ? AspectPair{in.Read(8), in.Read(8)} : SampleAspectOfCode(code, kLastH263AspectCode);
    if (!in.Ok()) return Status::End;
    summary.pixelAspect = aspect.OrSquare();
    return Status::Ok;
}

}  // namespace

Status ParseAvcSps(AvcSpsSummary& summary, Bytes set) {
    constexpr uint32_t kLastKnownAspectCode = 13;
    NalReader in(set);
    H264Sps sps;
    // A set whose layout is unknown past some value is taken as square.
    const bool isReadable = ReadH264SpsSyntax(in, sps, H264SpsDepth::AspectRatio);
    // Filled before the reader is checked, so the summary is overwritten even when the result is a
    // failure.
    summary = {.profile = sps.profileIdc, .constraints = sps.constraintFlags, .level = sps.levelIdc};
    if (!in.Ok()) return Status::End;
    const VuiAspect& aspect = sps.vui.aspect;
    if (isReadable && (aspect.idc <= kLastKnownAspectCode || aspect.idc == kExtendedSarCode))
        summary.sampleAspect = aspect.Plain().OrSquare();
    return Status::Ok;
}

Status ParseAvcPps(bool& usesCabac, Bytes set) {
    ContainerBitReader in(set, true);
    uint32_t ppsId = 0, spsId = 0, flag = 0;
    if (Failed(in.ReadUe(ppsId)) || Failed(in.ReadUe(spsId)) || Failed(in.Read(1, flag))) return Status::End;
    usesCabac = flag != 0;
    return Status::Ok;
}

Status ParseMpeg4VisualHeaders(Mpeg4VisualSummary& summary, Bytes headers) {
    summary = {};
    bool hasSequence = false, hasLayer = false;
    // Stops as soon as both headers were seen. When one never turns up the result is still Ok, and
    // its fields keep the defaults set above.
    for (auto at = FindStartCode(headers); at && !(hasSequence && hasLayer);
         at = FindStartCode(headers, *at + kStartCodeSize)) {
        const uint8_t code = headers[*at + kStartCodePrefixSize];
        const Bytes unit = Slice(headers, *at + kStartCodeSize);
        if (code == kVisualObjectSequence) {
            if (unit.empty()) return Status::End;
            summary.profileAndLevel = unit[0];
            hasSequence = true;
        } else if (IsVideoObjectLayer(code)) {
            if (const Status status = ParseVideoObjectLayer(summary, unit); Failed(status)) return status;
            hasLayer = true;
        }
    }
    return Status::Ok;
}

void PatchMpeg4VisualProfile(MutableBytes headers) {
    const auto at = FindStartCodeOf(kVisualObjectSequence, headers);
    // A start code at the very end has no byte behind it to patch.
    if (!at || *at + kStartCodeSize == headers.size()) return;
    uint8_t& profileAndLevel = headers[*at + kStartCodeSize];
    if (IsOneOf(profileAndLevel, 2, 3, 4, 5, 8)) profileAndLevel = 1;
}

ByteVector StripMpeg4UserData(Bytes headers) {
    ByteVector kept;
    while (const auto at = FindStartCodeOf(kUserData, headers)) {
        Append(kept, headers.first(*at));
        // Drops everything up to the next start code of whatever kind, or up to the end when there
        // is none.
        headers = Slice(headers, FindStartCode(headers, *at + kStartCodeSize).value_or(headers.size()));
    }
    Append(kept, headers);
    return kept;
}

}  // namespace KvMetaData::Mp4
