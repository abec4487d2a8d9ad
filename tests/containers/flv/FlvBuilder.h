// Builds FLV files and AMF0 values.
#pragma once

#include "support/Builders.h"

namespace KvMetaData::Testing {

// Tag and its wrappers each append one whole tag and return the builder, so calls chain in file
// order. File() copies what is there so far, and more tags can follow.
class FlvBuilder {
public:
    /// `sizeBias` is what the PreviousTagSize fields add to the data size.
    explicit FlvBuilder(uint32_t sizeBias = 11) : m_sizeBias(sizeBias) { m_out.Text("FLV\1\5").U32Be(9).U32Be(0); }

    FlvBuilder& Tag(uint8_t type, uint32_t milliseconds, Bytes data) {
        // The low 24 bits of the time come first, the top 8 after them: 0x01000000 ms becomes
        // 000000, then 01.
        m_out.U8(type).U24Be(data.size()).U24Be(milliseconds).U8(milliseconds >> 24).U24Be(0);
        m_out.Put(data).U32Be(data.size() + m_sizeBias);
        return *this;
    }

    FlvBuilder& Audio(uint32_t milliseconds, std::string_view hex) { return Tag(8, milliseconds, Hex(hex)); }
    FlvBuilder& Video(uint32_t milliseconds, std::string_view hex) { return Tag(9, milliseconds, Hex(hex)); }
    FlvBuilder& Metadata(std::initializer_list<Bytes> members) { return Tag(18, 0, OnMetaData(members)); }
    ByteVector File() const { return ToVector(m_out.View()); }

    static ByteVector OnMetaData(std::initializer_list<Bytes> members) {
        return Join({Hex("02 000A"), Raw("onMetaData"), Hex("08 00000000"), Join(members), Hex("000009")});
    }

private:
    ByteWriter m_out;
    uint32_t m_sizeBias;
};

inline ByteVector AmfMember(std::string_view name, Bytes value) {
    return ByteWriter().U16Be(name.size()).Text(name).Put(value).Take();
}

inline ByteVector AmfNumber(std::string_view name, double value) {
    return AmfMember(name, ByteWriter().U8(0).F64Be(value).View());
}

/// An AVC sequence-header tag's data: 1920 x 1080, samples of 4:3, 30000/1001 frames a second.
inline ByteVector AvcSequenceHeader(uint32_t cropBottom = 4) {
    BitWriter sps;
    // 119 and 67 are macroblock counts less one: 120 x 16 = 1920 and 68 x 16 = 1088. A bottom crop
    // of 4 removes 4 x 2 = 8 rows, leaving 1080.
    sps.Put(8, 0x67).Put(8, 77).Put(8, 0).Put(8, 40).Ue(0).Ue(0).Ue(2).Ue(1).Flag(false).Ue(119).Ue(67);
    sps.Flag(true).Flag(true).Flag(true).Ue(0).Ue(0).Ue(0).Ue(cropBottom);
    // The factor 0x1111 keeps the ratio but breaks up the zeros: a plain 1001 begins with 22 zero
    // bits, which can form the 00 00 byte pair that H.264 escapes, and nothing is escaped here.
    sps.Flag(true)
        .Flag(true)
        .Put(8, 14)
        .Put(3, 0)
        .Flag(true)
        .Put(32, 1001 * 0x1111)
        .Put(32, 60000 * 0x1111)
        .Flag(false);
    const ByteVector unit = sps.Take();
    return ByteWriter().Put(Hex("17 00 000000  01 4D 00 28 FF E1")).U16Be(unit.size()).Put(unit).U8(0).Take();
}

}  // namespace KvMetaData::Testing
