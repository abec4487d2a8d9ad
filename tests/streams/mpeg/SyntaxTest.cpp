/*
 * Checks the syntax readers one by one on packets written as hex: transport and PES headers, pack
 * and system headers, stream types, program maps and configuration records. Optional fields are
 * packed into one header so that a wrong width or order shows in the fields behind it. Failures
 * are told apart as invalid content or too little data. The last test nests records inside records
 * and follows them into a parser context.
 */
#include "streams/mpeg/Configuration.h"
#include "streams/mpeg/syntax/PackHeader.h"
#include "streams/mpeg/syntax/PesPacket.h"
#include "streams/mpeg/syntax/Sections.h"
#include "streams/mpeg/syntax/StreamTypes.h"
#include "streams/mpeg/syntax/TsPacket.h"
#include "support/Harness.h"

namespace KvMetaData::Mpeg {
namespace {

using namespace Testing;
using enum MpegCodec;

// Zeros fill the packet up to full size, so a result of MpegTooShort comes from a length inside
// the packet and not from the input.
MpegResult ParseTs(std::string_view hex, TsPacketHeader& header) {
    ByteVector packet = Hex(hex);
    packet.resize(kTsPacketSize);
    return ParseTsPacketHeader(packet, header);
}

TEST(MpegSyntax, TransportHeader) {
    TsPacketHeader header;
    // Payload starts at 4 + 1 + 0x16 = 27. The PCR bytes hold a base of 3 and an extension of 299,
    // the largest allowed.
    ASSERT_EQ(ParseTs("47 6100 35 16 17 00000001ff2b 09 01aa 0b ff 8005 c00007 1100010003", header), MpegOk);
    EXPECT_EQ(header.pid, 0x100);
    EXPECT_EQ(header.payloadOffset, 27u);
    EXPECT_EQ(header.Pcr(), 3 * 300u + 299);
    EXPECT_EQ(header.adaptation->extension->piecewiseRate, 7u);
    EXPECT_EQ(header.adaptation->extension->dtsNextAccessUnit, 1u);
    // Refused are a wrong sync byte, adaptation control 0, an adaptation field of 182 bytes where
    // 183 must fill the packet, one of 183 that leaves no room for the promised payload, and a PCR
    // extension of 300.
    for (const char* bad : {"48000010", "47000000", "47000020 b6", "47000030 b7", "47000030 07 10 00000000 7f2c"}) {
        EXPECT_EQ(ParseTs(bad, header), MpegInvalid) << bad;
    }
    // The private data claims 255 bytes within an adaptation field of 5.
    EXPECT_EQ(ParseTs("47000030 05 02 ff", header), MpegTooShort);
}

TEST(MpegSyntax, PesAndPackHeaders) {
    PesHeader pes;
    // The flag byte db turns on both time stamps, ES rate, trick mode, CRC and extension. Their 21
    // bytes and one of stuffing make the header length of 0x16.
    ASSERT_EQ(ParsePesPacket(Hex("000001fd 0000 80 db 16 3100010005 1100010003 800009 25 1234 11 6010 81 71 00"), pes),
              MpegOk);
    EXPECT_EQ(std::tuple(pes.pts, pes.dts, pes.esRate, pes.previousCrc), std::tuple(2u, 1u, 4u, 0x1234));
    EXPECT_EQ(std::tuple(pes.trickMode->repeatControl, pes.stdBuffer->size, pes.streamIdExtension),
              std::tuple(5, 16, 0x71));
    // MPEG-1 form: two stuffing bytes, two for the buffer size and five for the stamp after the
    // first 6 bytes put the payload at 15.
    ASSERT_EQ(ParsePesPacket(Hex("000001c0 000a ffff 4020 2100010007 00"), pes), MpegOk);
    EXPECT_EQ(std::tuple(pes.isMpeg2, pes.pts, pes.payloadOffset), std::tuple(false, 3u, 15u));
    EXPECT_EQ(ParsePesPacket(Hex("000001c0 000a ff 80 00 00"), pes), MpegInvalid);
    EXPECT_EQ(ParsePesPacket(Hex("000001c0 000a 80 40 00"), pes), MpegInvalid);
    EXPECT_EQ(ParsePesPacket(Hex("000001c0 000a 80 80 05 2100"), pes), MpegTooShort);

    PesInfo info;
    ASSERT_EQ(ParsePesInfo(Hex("000001bd 0004 800000 88"), true, MpegProfile::None, info), MpegOk);
    // The sub-header length is the one this sub-stream type has, although the packet holds a
    // single byte of it.
    EXPECT_EQ(std::tuple(info.Key(), info.streamClass.codec, info.subHeaderLength), std::tuple(0x88BD, Hda, 4u));
    const ByteVector unbounded = Hex("000001e0 0000 800000 aa");
    // A length of 0 is refused by the first function but accepted by the one for assembled
    // packets.
    EXPECT_EQ(ParsePesInfo(unbounded, true, MpegProfile::None, info), MpegInvalid);
    EXPECT_EQ(ParseAssembledPesInfo(unbounded, info), MpegOk);

    PackHeader pack;
    ASSERT_EQ(ParsePackHeader(Hex("000001ba 440004000c03 0189c3 f9 ff"), pack), MpegOk);
    // A clock base of 1 and an extension of 1 give 1 * 300 + 1 = 301. The low three bits of f9 add
    // one stuffing byte to the 14 of the header.
    EXPECT_EQ(std::tuple(pack.scr.Ticks(), pack.muxRate, pack.length), std::tuple(301u, 25200u, 15u));
    SystemHeader system;
    EXPECT_EQ(ParseSystemHeader(Hex("000001bb 0006 803679 04e1 7e"), system), MpegInvalid);
    // Fields read before the failure stay filled in, so a caller has to go by the result and not
    // by the values.
    EXPECT_EQ(system.rateBound, 6972u);
}

// The time stamps alone are read by a shorter path for common headers; it must agree with the full parse.
TEST(MpegSyntax, PesTimesAgreeWithFullHeader) {
    const char* const headers[] = {
        "000001e0 0000 80 80 05 21000100ff",             // PTS only
        "000001e0 0000 80 c0 0a 3fffffffff 1100010001",  // PTS and DTS, every bit of the PTS set
        "000001e0 0000 80 00 00",                        // neither
        "000001e0 0000 80 40 05 21000100ff",             // DTS alone is not allowed
        "000001e0 0000 80 80 05 31000100ff",             // wrong prefix
        "000001e0 0000 80 c0 0a 3100010003 2100010001",  // wrong DTS prefix
        "000001e0 0000 80 80 05 21000100",               // cut short
        "000001e0 0000 80 c0 0a 3100010003 11000100",    // cut short in the DTS
        "000001e0 0000 80 81 06 2100010003 ff",          // with an extension that is cut off
        "000001e0 0000 80 90 0a 2100010003 0000000001",  // with an ES rate
        "000001bf 0000 80 80 05 2100010003",             // a stream without that header
        "000001c0 000a ff 80 80 05 2100010003",          // stuffing in front of an MPEG-2 header
        "000001c0 000a 2100010007",                      // MPEG-1
        "000001b9 0000 80 80 05 2100010003",             // no PES start code
        "000001e0 00",                                   // too short for any header
    };
    for (const char* const hex : headers) {
        SCOPED_TRACE(hex);
        const ByteVector bytes = Hex(hex);
        PesHeader header;
        const bool parsed = ParsePesPacket(bytes, header) == MpegOk;
        const auto inTicks = [&](std::optional<uint64_t> stamp) {
            // A failed parse may leave stamps in the header, so these count only after success.
            // For refused headers the short path must give nothing.
            return parsed && stamp ? std::optional(*stamp * kTicksPerStamp) : std::nullopt;
        };
        const PesTimes times = ReadPesTimes(bytes);
        EXPECT_EQ(times.pts, inTicks(header.pts));
        EXPECT_EQ(times.dts, inTicks(header.dts));
    }
    // Agreement alone would also hold if both readers lost the same bits, so the largest 33-bit
    // stamp is checked against a fixed value.
    EXPECT_EQ(ReadPesTimes(Hex("000001e0 0000 80 c0 0a 3fffffffff 1100010001")).pts, 0x1FFFFFFFF * kTicksPerStamp);
}

TEST(MpegSyntax, StreamTypes) {
    struct Case {
        const char *program, *stream;
        uint8_t type, objectType;
        MpegCodec codec;
    };
    // Type 0x82 is Hda only under the program registration used here; another registration ahead
    // of it cancels that. In the last row the descriptor claims 5 bytes and has 1, so it is not
    // counted, while 6a with length 0 is enough.
    for (const Case& c : {Case{"", "", 0x0F, 0x21, Mpeg4AacAdts},
                          {"", "", 0x12, 0x6C, Jpeg},
                          {"0504 48444d56", "", 0x82, 0, Hda},
                          {"0504 48444d56", "0504 41432d33", 0x90, 0, None},
                          {"0504 00000000 0504 48444d56", "", 0x82, 0, None},
                          {"", "0504 41432d33", 0x87, 0, SOMT_Digital_Audio_Plus},
                          {"", "7b00 6a00", 0x06, 0, Ac3},
                          {"", "6a05 00", 0x06, 0, None}}) {
        EXPECT_EQ(MpegStreamTypeToCodec(Hex(c.program), Hex(c.stream), c.type, c.objectType).codec, c.codec)
            << c.stream;
    }
}

TEST(MpegSyntax, ProgramMapTakesConfigFromObjectDescriptor) {
    // The object descriptor in the program part and the stream are tied by the id 0065; that is
    // how the stream gets type 0x40 and the config 1190. Section length and CRC are zero, and the
    // stream's descriptor length ffff reaches far past the end, yet the language inside is still
    // read.
    const ByteVector section =
        Hex("02b000 0007 c3 0000 e100 f025 1d23 1001 021f 000f ffffffffff"
            "0316 0065 00 0411 40 15 000000 00000000 00000000 0502 1190"
            "12 e101 ffff 1f02 0065 0a04 656e6700 00000000");
    const auto pmt = ParsePmtSection(section);
    ASSERT_TRUE(pmt && pmt->streams.size() == 1);
    EXPECT_EQ(pmt->streams[0].objectType, 0x40);
    EXPECT_EQ(ToVector(pmt->streams[0].decoderConfig), Hex("1190"));
    EXPECT_EQ(pmt->streams[0].language[2], 'g');
    // The standard check value for this CRC, worth having because the transport tests compute
    // their sections with the same function.
    EXPECT_EQ(MpegCrc32(Raw("123456789")), 0x0376E6E7u);
}

// The stored size includes the 8 bytes of key and size.
ByteVector Record(uint32_t key, Bytes value) {
    return ByteWriter().U32Le(key).U32Le(8 + value.size()).Put(value).Take();
}

TEST(MpegConfiguration, FillsRecords) {
    MpegContainerInfo info;
    uint32_t extra = 0;
    // An 8-byte value is followed by a nested record in the same body. The offset has to be read
    // as 0x100000005, low word first, and record 264 still found behind it.
    const ByteVector overlong = Record(260, Join({Hex("0500000001000000"), Record(264, Hex("09000000"))}));
    EXPECT_EQ(MpegParseContainerRecords(Join({Record(257, Raw("tRANS")), overlong}), info, extra), MpegOk);
    EXPECT_EQ(std::tuple(info.kind, info.startOffset, extra),
              std::tuple(MpegContainerKind::Transport, 0x100000005u, 9u));
    // One byte is too short for this value. The next record states a size of 4, less than its own
    // 8-byte head.
    EXPECT_EQ(MpegParseKeyOneRecord(Record(1, Hex("00")), extra), MpegBadArgument);
    EXPECT_EQ(MpegParseKeyOneRecord(Hex("02000000 04000000"), extra), MpegBadArgument);

    const ByteVector stream =
        Join({Record(770, Raw("HdaHd")), Record(771, Hex("86 656e67")), Record(1280, Record(1287, Hex("06000000"))),
              Record(1536, Record(1552, Record(1555, Hex("03")))),
              Record(1024, Join({Record(1026, Hex("bd")), Record(1027, Hex("88"))}))});
    const ByteVector timeBase = Record(1792, Record(1808, Record(1814, Hex("0400000000000000"))));
    MpegParserContext context;
    // The program number comes last, after the stream and the time base, and must reach the same
    // program.
    ASSERT_EQ(MpegParseConfiguration(context, Join({Record(768, stream), timeBase, Record(514, Hex("0700"))})), MpegOk);
    const MpegProgram& program = *context.programs.at(0);
    EXPECT_EQ(std::tuple(program.number, program.timeBaseRows.at(0)[5]), std::tuple(7, 4u));
    const MpegStreamInfo& read = program.streams.at(0);
    EXPECT_EQ(std::tuple(read.key, read.codec, read.language[0]), std::tuple(0x88BD, HdaHd, 'e'));
    EXPECT_EQ(std::tuple(read.parameters.heightOrChannels, read.indexRows.at(0).flags), std::tuple(6, 3));

    // A text matches the first codec name that begins with it, whatever the case. An empty text
    // fits the first name of all, H stops at Hda before HdaHd, and Avc1 is longer than the name it
    // resembles.
    for (const auto& [text, codec] : {std::pair{"", Mpeg1Video}, {"mpeg2", Mpeg2Video}, {"H", Hda}, {"Avc1", None}}) {
        EXPECT_EQ(MpegCodecFromText(text), codec) << text;
    }
}

}  // namespace
}  // namespace KvMetaData::Mpeg
