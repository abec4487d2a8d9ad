/*
 * Splits avcC and hvcC records into their fixed fields and their lists of parameter-set units. An
 * AVC record is read in one pass. An HEVC record is read twice from its start, first by bits for
 * the header fields and then by bytes for the unit arrays. Neither parser fails on short input:
 * each returns what it could read and reports the cut through `whole`.
 */
#include "streams/video/ConfigRecords.h"

#include "base/BitReader.h"
#include "base/ByteReader.h"

namespace KvMetaData {
namespace {

std::vector<Bytes> ReadUnits(ByteReader& in, uint32_t count) {
    std::vector<Bytes> units;
    while (units.size() < count) {
        // A 16-bit length stands in front of each unit. The check follows Take so that a unit
        // whose bytes run out is not added, and the loop ends there whatever the count says.
        const Bytes unit = in.Take(in.U16Be());
        if (!in.Ok()) break;
        units.push_back(unit);
    }
    return units;
}

HevcConfigRecord ReadHevcFields(Bytes record) {
    BitReader in(record);
    const auto afterReserved = [&in](unsigned reserved, unsigned count) {
        in.Skip(reserved);
        return in.Read(count);
    };
    // Braced initializers run from left to right, so the order of the fields is the order of the
    // bits in the record.
    return {.version = uint8_t(in.Read(8)),
            .profileSpace = uint8_t(in.Read(2)),
            .tier = in.Flag(),
            .profileIdc = uint8_t(in.Read(5)),
            .compatibilityFlags = in.Read(32),
            .constraintFlags = in.Read64(48),
            .levelIdc = uint8_t(in.Read(8)),
            .minSpatialSegmentationIdc = uint16_t(afterReserved(4, 12)),
            .parallelismType = uint8_t(afterReserved(6, 2)),
            .chromaFormat = uint8_t(afterReserved(6, 2)),
            .bitDepthLumaMinus8 = uint8_t(afterReserved(5, 3)),
            .bitDepthChromaMinus8 = uint8_t(afterReserved(5, 3)),
            .avgFrameRate = uint16_t(in.Read(16)),
            .constantFrameRate = uint8_t(in.Read(2)),
            .numTemporalLayers = uint8_t(in.Read(3)),
            .temporalIdNested = in.Flag(),
            .lengthSizeMinusOne = uint8_t(in.Read(2))};
}

}  // namespace

AvcConfigRecord ParseAvcConfigRecord(Bytes record) {
    ByteReader in(record);
    // The order of the reads matters here too: the PPS count stands behind the last SPS, and
    // `whole` must come last to cover all reads. A count byte of 0xE1 means one SPS.
    return {.version = in.U8(),
            .profile = in.U8(),
            .profileCompatibility = in.U8(),
            .level = in.U8(),
            .lengthSizeMinusOne = uint8_t(in.U8() & 0x03),
            .sequenceParameterSets = ReadUnits(in, in.U8() & 0x1F),
            .pictureParameterSets = ReadUnits(in, in.U8()),
            .whole = in.Ok()};
}

HevcConfigRecord ParseHevcConfigRecord(Bytes record) {
    HevcConfigRecord config = ReadHevcFields(record);
    ByteReader in(record);
    // The fields read above take 176 bits, or 22 bytes; the 23rd byte is the number of arrays.
    in.Skip(kHevcConfigHeaderSize - 1);
    for (uint32_t arrays = in.U8(); arrays > 0; --arrays) {
        const uint8_t kind = in.U8();
        const uint16_t count = in.U16Be();
        // A cut array header adds nothing, but an array cut within its units is still added with
        // those before the cut.
        if (!in.Ok()) break;
        // A kind of 0xA0 gives a complete array of type 32.
        config.arrays.push_back(
            {.complete = (kind & 0x80) != 0, .nalUnitType = uint8_t(kind & 0x3F), .units = ReadUnits(in, count)});
    }
    config.whole = in.Ok();
    return config;
}

std::vector<Bytes> HevcConfigRecord::UnitsOf(uint32_t nalUnitType) const {
    std::vector<Bytes> units;
    for (const Array& array : arrays) {
        if (array.nalUnitType == nalUnitType) units.insert(units.end(), array.units.begin(), array.units.end());
    }
    return units;
}

}  // namespace KvMetaData
