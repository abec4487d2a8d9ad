// PSI sections and their descriptors: the program association and program map tables (ISO/IEC 13818-1, 2.4.4).
#pragma once

#include "base/FourCc.h"
#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

inline constexpr uint8_t kPatTableId = 0;
inline constexpr uint8_t kPmtTableId = 2;
inline constexpr size_t kSectionHeaderSize = 8;

constexpr size_t LoadLength12(Bytes bytes, size_t offset) {
    return LoadBe<uint16_t>(bytes, offset) & 0x0FFF;
}

/// CRC-32/MPEG-2; 0 over a section that ends in the right one.
uint32_t MpegCrc32(Bytes bytes);

/// The body of the first descriptor with this tag. One that runs past the loop ends the search.
std::optional<Bytes> FindDescriptor(Bytes loop, uint8_t tag);
/// Asks the first registration descriptor only.
bool HasRegistrationDescriptor(Bytes loop, FourCC formatIdentifier);

struct PatSection {
    struct Entry {
        uint16_t programNumber;
        StreamKey pmtPid;
    };

    uint8_t sectionNumber = 0;
    uint8_t lastSectionNumber = 0;
    std::vector<Entry> programs;  // without the network PID
};

/// The views point into the section.
struct PmtSection {
    struct Stream {
        uint8_t type = 0;
        StreamKey pid = 0;
        Bytes descriptors;
        std::array<char, 3> language{};
        uint8_t objectType = 0;  // this and the next are from the initial object descriptor
        Bytes decoderConfig;
    };

    uint16_t programNumber = 0;
    uint8_t version = 0;
    StreamKey pcrPid = 0;
    Bytes descriptors;
    std::vector<Stream> streams;
};

/// Nothing for another table or for one that does not apply yet.
std::optional<PatSection> ParsePatSection(Bytes section);
std::optional<PmtSection> ParsePmtSection(Bytes section);

}  // namespace KvMetaData::Mpeg
