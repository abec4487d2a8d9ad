/*
 * Builds small transport, program and PVA streams in memory and reads them through the parser,
 * then checks what reaches the handlers. Pes and Transport write the packets; the MpegParser
 * fixture serves the bytes as its own input callbacks, and Watch records payloads and times. A
 * test opens a stream first, adds handlers next and reads to the end last. The closing tests drive
 * the packet reader, the input window, the unit queue and the rate estimates on their own.
 */
#include "streams/mpeg/Parser.h"

#include <cmath>

#include "streams/mpeg/Programs.h"
#include "streams/mpeg/demux/Input.h"
#include "streams/mpeg/scan/FrameRateFitter.h"
#include "streams/mpeg/scan/RateEstimate.h"
#include "streams/mpeg/syntax/Sections.h"
#include "support/Harness.h"

namespace KvMetaData::Mpeg {
namespace {

using namespace Testing;
using enum MpegHandlerKind;

constexpr StreamKey kPid = 0x100;
constexpr uint64_t kTenth = 9000;  // of a second, at 90 kHz

// An unbounded packet carries length 0 and ends only where the next one starts. A bounded one
// counts 3 header bytes and 5 time stamp bytes besides the payload, hence the 8.
ByteVector Pes(uint8_t id, uint64_t pts, Bytes payload, bool bounded = true) {
    // The constant holds the prefix and the three marker bits; the stamp is split into 3, 15 and
    // 15 bits around them. A pts of 9000 becomes 0x2100014651. Bits above the 33rd are dropped, so
    // clocks may run past the wrap.
    const uint64_t stamp = 0x2100010001 | (pts >> 30 & 7) << 33 | (pts >> 15 & 0x7FFF) << 17 | (pts & 0x7FFF) << 1;
    ByteWriter out;
    out.U32Be(0x100 | id).U16Be(bounded ? 8 + payload.size() : 0).U24Be(0x808005).UBe(stamp, 5);
    return out.Put(payload).Take();
}

struct Transport {
    ByteWriter out;
    // Last continuity counter written for each PID. Tests change it between packets to fake a
    // repeat or a loss.
    std::map<StreamKey, uint8_t> counters;

    // Every packet has an adaptation field, so the payload may be 176 bytes at most: 4 header
    // bytes, 1 length byte, 7 for flags and PCR, then stuffing and payload make 188. With a larger
    // payload the unsigned subtractions wrap.
    void Packet(StreamKey pid, bool start, Bytes payload, std::optional<uint64_t> pcr = {}) {
        // A packet without payload repeats the last counter; only payload moves it on.
        const uint8_t counter = (payload.empty() ? counters[pid] : ++counters[pid]) & 15;
        out.U8(0x47).U16Be(start << 14 | pid).U8((payload.empty() ? 0x20 : 0x30) | counter).U8(183 - payload.size());
        // The clock fills the upper 33 bits of the 48-bit field; the extension below stays zero.
        pcr ? out.U8(0x10).UBe(*pcr << 15, 6) : out.Zeros(7);
        out.Fill(176 - payload.size(), 0xFF).Put(payload);
    }
    void Section(StreamKey pid, std::string_view hex, uint32_t crcDamage = 0) {
        ByteVector section = Hex(hex);
        // The length counts what follows byte 2, including the 4 CRC bytes still to come: 12 bytes
        // give 12 - 3 + 4 = 13. It has to be set before the CRC is taken. Only the low byte is
        // written, so sections must stay short.
        section[2] = uint8_t(section.size() + 1);
        // The zero byte in front is the pointer field. Any nonzero crcDamage makes the checksum
        // fail.
        Packet(pid, true, ByteWriter().U8(0).Put(section).U32Be(MpegCrc32(section) ^ crcDamage).View());
    }
    void Pad(size_t packets) {
        while (packets-- > 0) Packet(kNullPid, false, Hex("00"));
    }
    // Program 1 has its map on PID 0x20, with one AVC stream on kPid that also carries the clock.
    void Tables() {
        Section(0, "00b000 0001 c1 0000 0001e020");
        Section(0x20, "02b000 0001 c1 0000 e100 f000 1b e100 f000");
    }
    /// A PES packet in front of its PCR, and padding for 10 packets in all.
    void Frame(uint64_t clock) {
        Packet(kPid, true, Pes(0xE0, clock + kTenth, Hex("aa"), false));
        // The clock is cut to 33 bits here, as a test runs it past 2^33.
        Packet(kPid, false, {}, clock & 0x1FFFFFFFF);
        Pad(8);
    }
};

class MpegParser : public testing::Test, MpegIoCallbacks {
protected:
    // Returns null when the parser refuses the bytes. The fixture keeps its own copy and owns the
    // parser, so the pointer holds until the next Open.
    MpegParserContext* Open(Bytes bytes, MpegParserOptions options = {}) {
        m_bytes = ToVector(bytes);
        options.io = this;
        parser = MpegParserCreate(options);
        return parser.get();
    }
    MpegResult Watch(MpegHandlerKind kind, StreamKey key) {
        const auto note = [this](Bytes data, const MpegPayloadUnit& unit) {
            delivered.push_back(ToVector(data));
            // Times are noted in rounded tenths of a second, and -1 stands for a unit without a
            // time.
            tenths.push_back(unit.hasTime ? int(std::lround(double(unit.time) * 10 / kSecond)) : -1);
            return MpegOk;
        };
        // A successful call overwrites the id of the handler added before it, so only the latest
        // can be removed by a test.
        return MpegParserAddStreamHandler(*parser, kind, key, {note}, handler);
    }
    MpegResult ReadAll() {
        MpegUnitInfo unit;
        while (true) {
            // MpegOk is zero, so any other result ends the loop and is handed back. At the end of
            // the bytes that is MpegReadFailed.
            if (const MpegResult result = MpegParserReadNext(*parser, unit)) return result;
        }
    }

    MpegParserHolder parser;
    MpegHandlerId handler = 0;
    // Grows in step with tenths, one entry per unit from whichever handler was called. Open clears
    // neither.
    std::vector<ByteVector> delivered;
    std::vector<int> tenths;

private:
    MpegResult Read(MutableBytes buffer) override {
        std::ranges::copy(Slice(m_bytes, m_position, buffer.size()), buffer.begin());
        // The position moves on by the full length asked for, even past the end, so later reads
        // fail too until a Seek. A read that stops exactly at the end still succeeds.
        m_position += buffer.size();
        return m_position <= m_bytes.size() ? MpegOk : MpegReadFailed;
    }
    MpegResult Seek(uint64_t offset) override {
        m_position = offset;
        return MpegOk;
    }
    uint64_t GetSize() override { return m_bytes.size(); }

    ByteVector m_bytes;
    uint64_t m_position = 0;
};

TEST_F(MpegParser, RecognisesContainers) {
    const ByteVector late = Join({ByteVector(110'000), DataFile("mpeg/clip.m2ts")});
    EXPECT_FALSE(Open({}));
    EXPECT_FALSE(Open(Slice(DataFile("mpeg/clip.ts"), 0, 19 * 188)));
    EXPECT_FALSE(Open(late));
    // The stream begins after 110,000 zero bytes, beyond the default window but within this one.
    ASSERT_TRUE(Open(late, {.probeWindow = 120'000, .unbuffered = true}));
    EXPECT_EQ(std::tuple(parser->container.startOffset, parser->container.packetSize), std::tuple(110'000u, 192u));
    EXPECT_EQ(parser->programs.at(0)->streams.size(), 2u);

    // The pack takes 12 bytes, the padding packet 6 plus 0x0902 = 2306, together the 2324 bytes of
    // a Video CD sector.
    ByteVector sector = Hex("000001ba 2100010001 801b91 000001be 0902");
    sector.resize(2324);
    ASSERT_TRUE(Open(Join({sector, sector}), {.probeOnly = true}));
    EXPECT_EQ(parser->container.profile, MpegProfile::Vcd);
    EXPECT_TRUE(parser->programs.empty());
}

TEST_F(MpegParser, ReadsTablesInPatOrderAndSkipsBadSections) {
    Transport ts;
    ts.Packet(kPid, true, Pes(0xE0, 0, Hex("aa")));
    // Program 0 in this table is no program. Program 7 is listed before 3, and that order has to
    // hold although the map of 3 arrives first.
    ts.Section(0, "00b000 0001 c1 0000 0000e010 0007e020 0003e021");
    ts.Section(0x21, "02b000 0003 c1 0000 ffff f000 03 e101 f000");
    // This copy has a broken CRC and must be ignored, or the codec would come from type 02. The
    // later map of version 1 with type 24 must not replace the AVC stream either.
    ts.Section(0x20, "02b000 0007 c1 0000 e100 f000 02 e100 f000", 1);
    ts.Section(0x20, "02b000 0007 c1 0000 e100 f000 1b e100 f000");
    ts.Section(0x20, "02b000 0007 c3 0000 e100 f000 24 e100 f000");
    ts.Pad(20);
    ASSERT_TRUE(Open(ts.out.View()));
    ASSERT_EQ(parser->programs.size(), 2u);
    EXPECT_EQ(parser->programs[0]->streams.at(0).codec, MpegCodec::Avc);
    EXPECT_EQ(parser->programs[1]->number, 3);
    // The elementary packet ahead of the tables must leave no provisional program once real ones
    // are known.
    EXPECT_FALSE(MpegParserOpenStreamList(*parser, kProvisionalProgram));
    EXPECT_EQ(parser->container.bitRate, 0u);

    EXPECT_EQ(Watch(EsPayload, kPid), MpegOk);
    EXPECT_EQ(Watch(PSI_Section, kPid), MpegConflict);
    // The refused Watch must leave the stored id alone, so this removes the first handler.
    EXPECT_EQ(MpegParserRemoveHandler(*parser, handler), MpegOk);
    EXPECT_EQ(MpegParserRemoveHandler(*parser, handler), MpegNotFound);
}

TEST_F(MpegParser, DropsRepeatsAndBrokenUnitsAndRegainsSync) {
    Transport ts;
    ts.Packet(kPid, true, Pes(0xE0, 0, Hex("01"), false));
    ts.Packet(kPid, false, Hex("02"));
    // Packet raises the counter again, so the next packet has the same number as the last and
    // counts as a repeat: 02 is taken once.
    --ts.counters[kPid];
    ts.Packet(kPid, false, Hex("02"));
    ts.Packet(kPid, true, Pes(0xE0, kTenth, Hex("03"), false));
    // Skips one number. The unit begun with 03 has a gap and is dropped together with 04.
    ++ts.counters[kPid];
    ts.Packet(kPid, false, Hex("04"));
    ts.Pad(20);
    ts.out.Zeros(77);
    ts.Packet(kPid, true, Pes(0xE0, 2 * kTenth, Hex("05"), false));
    // This unit is 3.8 s ahead of the one before, with no clock to confirm it. Its data is
    // delivered, but without a time.
    ts.Packet(kPid, true, Pes(0xE0, 40 * kTenth, Hex("06"), false));
    ts.Pad(20);
    ASSERT_TRUE(Open(ts.out.View()));
    Watch(EsPayload, kPid);
    int ends = 0;
    MpegParserAddPacketHandler(*parser, {.end = [&] { ++ends; }}, handler);
    EXPECT_EQ(ReadAll(), MpegReadFailed);
    // A second run past the end gives the same result but must not call the end handler again.
    EXPECT_EQ(ReadAll(), MpegReadFailed);
    EXPECT_EQ(delivered, (std::vector{Hex("0102"), Hex("05"), Hex("06")}));
    EXPECT_EQ(tenths, (std::vector{0, 2, -1}));
    EXPECT_EQ(ends, 1);
}

TEST_F(MpegParser, TimeLineStartsAtTheFirstClockAndSurvivesASplice) {
    Transport ts;
    ts.Tables();
    ts.Packet(kPid, true, Pes(0xE0, 5001 * kTenth, Hex("aa")));
    // The clock starts at 5000, so the earlier unit at 5001 lands on 1. At the splice, 70 is
    // joined on where 5002 stood, at 2; the units at 72 and 74 therefore come out as 4 and 6.
    for (const uint64_t clock : {5000, 5002, 70, 72}) {
        ts.Packet(kPid, true, Pes(0xE0, (clock + 2) * kTenth, Hex("aa")), clock * kTenth);
    }
    ts.Pad(20);
    ASSERT_TRUE(Open(ts.out.View()));
    Watch(PesPacket, kPid);
    int jumps = 0;
    MpegParserAddPacketHandler(*parser, {.lostSync = [&] { return ++jumps, MpegOk; }}, handler);
    ReadAll();
    EXPECT_EQ(tenths, (std::vector{1, 2, 4, 4, 6}));
    EXPECT_EQ(jumps, 1);
}

TEST_F(MpegParser, MeasuresAcrossTheWrapAndSamplesASplicedRecording) {
    // Ten packets per tenth of a second make 100 packets a second, or 150,400 bits.
    constexpr double kBitRate = 100 * 188 * 8;
    Transport wrapped, spliced;
    wrapped.Tables();
    spliced.Tables();
    for (uint64_t i = 0; i < 800; ++i) {
        // For i below 400 the difference wraps in unsigned arithmetic, and the sum with 2^33
        // brings it back to the intended value just before the clock wraps.
        wrapped.Frame((uint64_t(1) << 33) + (i - 400) * kTenth);
        spliced.Frame((i < 700 ? 5000 + i : i) * kTenth);
        if (i < 140) spliced.Pad(10);  // only the beginning runs at twice the rate
    }
    ASSERT_TRUE(Open(wrapped.out.View()));
    EXPECT_NEAR(parser->container.bitRate, kBitRate, 500);
    Watch(EsPayload, kPid);
    ReadAll();
    EXPECT_EQ(tenths.back(), 800);

    // A shallow scan sees just the opening, where 20 packets go with each tenth. The default depth
    // has to reach the slower remainder, in spite of the clock falling from 5699 to 700.
    ASSERT_TRUE(Open(spliced.out.View(), {.scanDepth = 2}));
    EXPECT_NEAR(parser->container.bitRate, 2 * kBitRate, 500);
    ASSERT_TRUE(Open(spliced.out.View()));
    EXPECT_NEAR(parser->container.bitRate, kBitRate, 500);
}

TEST_F(MpegParser, DeliversAnEndlessPesPacketInPieces) {
    Transport ts;
    ts.Packet(kPid, true, Pes(0xE0, 0, Hex("01"), false));
    // No new start follows, so the packet never ends by itself. The parser has to hand over a
    // first piece and keep the rest, losing no byte of the 4,400,001.
    for (int i = 0; i < 25'000; ++i) ts.Packet(kPid, false, ByteVector(176, 0xAA));
    ASSERT_TRUE(Open(ts.out.View()));
    Watch(EsPayload, kPid);
    ReadAll();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].size() + delivered[1].size(), 1 + 25'000 * 176u);
}

TEST_F(MpegParser, ProgramStreamSubHeadersAndLpcm) {
    // The key holds the sub-stream id above the stream id: 0xA0 and 0xBD give 0xA0BD. Two channels
    // of 16 bits at 48 kHz make the 1536, counted in thousands.
    const ByteVector lpcm = Pes(0xBD, 0, Join({Hex("a0 01 0004 00 01 80"), ByteVector(320)}));
    ASSERT_TRUE(Open(Join({lpcm, Pes(0xBD, 0, Hex("80 010001 bb")), Pes(0xBD, 0, Hex("80")), lpcm})));
    EXPECT_EQ(MpegFindStreamByKey(*parser, 0xA0BD)->parameters.bitRate, 1536);
    EXPECT_EQ(Watch(Transport_Packet, 0x80BD), MpegBadArgument);
    Watch(PesPayload, 0x80BD);
    Watch(EsPayload, 0x80BD);
    ReadAll();
    // The whole payload comes first, then the same one without its 4-byte sub-header. The packet
    // holding just 80 is too short for a sub-header and yields no elementary data.
    EXPECT_EQ(delivered, (std::vector{Hex("80010001bb"), Hex("bb"), Hex("80")}));
}

// Flag byte 10 announces a 4-byte time stamp, which the length includes: 4 + 1 = 5 for the first
// video packet. The audio packet wraps a PES packet of 15 bytes.
const ByteVector kPva = Join({Hex("4156 01 00 55 10 0005 12345678 aa  4156 02 00 55 10 000f"),
                              Pes(0xC0, 0x112345678, Hex("cc")), Hex("4156 01 01 55 00 0001 bb")});

TEST_F(MpegParser, PvaGetsPesHeadersWith32BitTimes) {
    ASSERT_TRUE(Open(kPva));
    Watch(PesPacket, 1);
    Watch(PesPacket, 2);
    ReadAll();
    // Audio arrives first because the video unit stays open until the input ends. Bit 32 of the
    // audio time is dropped, matching the 32 bits that video has.
    EXPECT_EQ(delivered, (std::vector{Pes(0xC0, 0x12345678, Hex("cc")), Pes(0xE0, 0x12345678, Hex("aabb"), false)}));
}

TEST(MpegPacketReader, FindsTheSameUnitsHoweverItIsFed) {
    for (const auto& [kind, clean] : {std::pair{MpegContainerKind::Program, DataFile("mpeg/clip.vob")},
                                      {MpegContainerKind::Transport, DataFile("mpeg/clip.ts")},
                                      {MpegContainerKind::Pva, kPva}}) {
        // The bytes between the copies contain the beginnings of sync marks for all three kinds.
        // None may be taken for a unit or swallow the good data behind it.
        const ByteVector damaged = Join({clean, Hex("09 47 000001b3 4156 09"), clean});
        for (const size_t piece : {size_t(1), damaged.size()}) {
            ByteVector units;
            bool lostSync = false;
            MpegPacketReader reader;
            MpegPacketReaderInit(reader,
                                 {kind, {}, [&](Bytes unit) { Append(units, unit); }, [&] { lostSync = true; }});
            for (size_t at = 0; at < damaged.size(); at += piece)
                MpegPacketReaderFeed(reader, Slice(damaged, at, piece));
            EXPECT_EQ(units, Join({clean, clean}));
            EXPECT_TRUE(lostSync);
        }
    }
}

// Reading goes back to the start once the end has been looked at; the start is then taken from memory, and every view
// holds the bytes of its place.
TEST(MpegInput, GoingBackToTheStartReadsNothingAgain) {
    struct Source final : MpegIoCallbacks {
        MpegResult Read(MutableBytes buffer) override {
            // The pattern repeats after 768 bytes, so a view that is displaced by some other
            // distance does not match.
            for (uint8_t& byte : buffer) byte = uint8_t(position++ * 7 / 3);
            bytesRead += buffer.size();
            return position <= size ? MpegOk : MpegReadFailed;
        }
        MpegResult Seek(uint64_t offset) override {
            position = offset;
            return MpegOk;
        }
        uint64_t GetSize() override { return size; }

        uint64_t size = 5 * MiB;
        uint64_t position = 0;
        uint64_t bytesRead = 0;
    } source;
    const auto holdsItsPlace = [](Bytes bytes, uint64_t from) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != uint8_t((from + i) * 7 / 3)) return false;
        }
        // An empty view counts as wrong, so a failed read cannot pass.
        return !bytes.empty();
    };

    MpegInput input;
    ASSERT_EQ(MpegInputOpen(input, source, true), MpegOk);
    EXPECT_TRUE(holdsItsPlace(MpegInputRead(input, 300 * KiB), 0));
    const uint64_t startRead = source.bytesRead;
    // Two jumps far off make the window leave the start, so the return below depends on what was
    // kept of it.
    for (const uint64_t far : {4 * MiB, 3 * MiB}) {
        ASSERT_EQ(MpegInputSeek(input, far), MpegOk);
        EXPECT_TRUE(holdsItsPlace(MpegInputRead(input, 1000), far));
    }
    const uint64_t beforeReturn = source.bytesRead;
    ASSERT_EQ(MpegInputSeek(input, 100), MpegOk);
    EXPECT_TRUE(holdsItsPlace(MpegInputRead(input, 200 * KiB), 100));
    EXPECT_EQ(source.bytesRead, beforeReturn);
    EXPECT_GE(startRead, 300 * KiB);

    // On from there, over the end of what was kept and on past the size of the window.
    for (uint64_t at = MpegInputGetPosition(input); at < 3 * MiB; at += 188) {
        ASSERT_TRUE(holdsItsPlace(MpegInputRead(input, 188), at)) << at;
    }
    // The loop ends at 3 MiB + 56, so this is a short step back of 46 bytes.
    ASSERT_EQ(MpegInputSeek(input, 3 * MiB + 10), MpegOk);
    EXPECT_TRUE(holdsItsPlace(MpegInputRead(input, 1000), 3 * MiB + 10));
}

TEST(MpegUnitQueue, IsBoundedByTimeAndLeavesInOrder) {
    MpegUnitQueue queue;
    for (const uint64_t seconds : {3, 2, 7}) MpegUnitQueuePush(queue, {.time = seconds * kSecond});
    MpegQueuedUnit unit;
    // Refused while the queued times spread over 2 to 7 s. The same call succeeds once two units
    // are popped.
    EXPECT_EQ(MpegUnitQueueGetFreeUnit(queue, unit, 1), MpegNotFound);
    EXPECT_EQ(MpegUnitQueueFindDue(queue, 2 * kSecond, true), MpegUnitQueuePeekHead(queue));
    // The latest unit stands at 7 s. With the flag set a search from 9 s finds none, with it
    // cleared a unit is still given.
    EXPECT_FALSE(MpegUnitQueueFindDue(queue, 9 * kSecond, true));
    EXPECT_TRUE(MpegUnitQueueFindDue(queue, 9 * kSecond, false));
    EXPECT_EQ(MpegUnitQueueGetSpan(queue).span, kUnset);
    MpegUnitQueuePopHead(queue);
    MpegUnitQueuePopHead(queue);
    EXPECT_EQ(MpegUnitQueueGetSpan(queue).oldest, 7 * kSecond);
    EXPECT_EQ(MpegUnitQueueGetFreeUnit(queue, unit, 1), MpegOk);
}

TEST(MpegTiming, RatesAndTheirLimits) {
    // At 90 kHz, 3003 ticks are 1001/30000 s and 3600 ticks are 1/25 s.
    for (const auto& [interval, rate] : {std::pair{3003, MpegFrameRate{30000, 1001}}, {3600, {25, 1}}}) {
        MpegRateFitter fitter;
        for (int i = 0; i < 20; ++i) MpegRateFitterAdd(fitter, 1000 + i * interval);
        EXPECT_EQ(MpegRateFitterResult(fitter), rate);
    }
    EXPECT_FALSE(MpegRateFitterResult({}));

    const MpegContainerInfo vcd{MpegContainerKind::Program, MpegProfile::Vcd};
    EXPECT_TRUE(MpegIsPlausibleByteRate(vcd, 194'300, kSecond));
    EXPECT_FALSE(MpegIsPlausibleByteRate(vcd, 200'000, kSecond));
    // First and last time are the same, so no time has passed to divide by; the rate must be 0.
    EXPECT_EQ(MpegEstimateRate({{1, 1, {5, 0, 5, 0}}}, 10'000, vcd).rate, 0u) << "a single time stamp";

    const auto stretch = [](uint64_t second) {
        return MpegTimingAccumulator{kSecond, 100, {second * kSecond, 0, (second + 1) * kSecond, 100}};
    };
    // Both stretches shifted by the same second are accepted. Below, the first agrees while the
    // second is 2 s off, and that is a disagreement.
    EXPECT_FALSE(MpegTimingDisagrees({stretch(1), stretch(51)}, {stretch(0), stretch(50)}));
    EXPECT_TRUE(MpegTimingDisagrees({stretch(0), stretch(52)}, {stretch(0), stretch(50)}));
}

}  // namespace
}  // namespace KvMetaData::Mpeg
