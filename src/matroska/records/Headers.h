// The records that open a file: the EBML header, the seek head and the segment information.
#pragma once

#include <vector>

#include "matroska/ebml/Walk.h"

namespace KvMetaData::Matroska {

struct MkvEbmlHeader : EbmlMaster<0x1A45DFA3> {
    // Sets the values before Parse runs, so that they stand for children that the header leaves
    // out.
    MkvEbmlHeader() {
        EbmlSetUInt(version, 1);
        EbmlSetUInt(readVersion, 1);
        EbmlSetUInt(maxIdLength, 4);
        EbmlSetUInt(maxSizeLength, 8);
        EbmlSetUInt(docTypeVersion, 2);
        EbmlSetUInt(docTypeReadVersion, 2);
        EbmlSetString(docType, "matroska");
    }

    bool Parse(EbmlReader& reader) {
        return ParseChildren(*this, reader, version, readVersion, maxIdLength, maxSizeLength, docTypeVersion,
                             docTypeReadVersion, docType);
    }

    EbmlUIntElement version{0x4286};
    EbmlUIntElement readVersion{0x42F7};
    EbmlUIntElement maxIdLength{0x42F2};
    EbmlUIntElement maxSizeLength{0x42F3};
    EbmlUIntElement docTypeVersion{0x4287};
    EbmlUIntElement docTypeReadVersion{0x4285};
    EbmlStringElement docType{0x4282};
};

struct MkvSeek : EbmlMaster<0x4DBB> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, seekId, seekPosition); }

    // The target's ID read as a number, marker bits included, so that ReadSeekTarget can compare
    // it with a head's id: the bytes 1C 53 BB 6B match MkvCues::kId.
    EbmlUIntElement seekId{0x53AB};
    // MatroskaSegmentToFile makes a file position of it: with segment data starting at 52, a
    // stored 4096 means 4148.
    EbmlUIntElement seekPosition{0x53AC};  // from the Segment's data start
};

// An entry may point to a further SeekHead, which MkvSegment then loads and follows in turn.
struct MkvSeekHead : EbmlMaster<0x114D9B74> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, seeks); }

    std::vector<MkvSeek> seeks;
};

struct MkvInfo : EbmlMaster<0x1549A966> {
    static constexpr uint64_t kDefaultTimecodeScale = 1'000'000;

    // Use this and not timecodeScale itself, as a zero there would collapse every time to zero.
    // The default makes a tick one millisecond.
    uint64_t NanosecondsPerTick() const {
        return timecodeScale.value != 0 ? timecodeScale.value : kDefaultTimecodeScale;
    }

    bool Parse(EbmlReader& reader) {
        return ParseChildren(*this, reader, crc32, writingApp, segmentUid, duration, muxingApp, title, timecodeScale,
                             padding);
    }

    EbmlCrc32Element crc32;
    EbmlStringElement writingApp{0x5741};
    EbmlSegmentUidElement segmentUid;
    // A floating-point count that needs NanosecondsPerTick() to become a time: 5'400'000 ticks at
    // the default scale are 90 minutes.
    EbmlFloatElement duration{0x4489};  // in ticks
    EbmlStringElement muxingApp{0x4D80};
    EbmlStringElement title{0x7BA9};
    EbmlUIntElement timecodeScale{0x2AD7B1};
    EbmlVoidElement padding;
};

}  // namespace KvMetaData::Matroska
