/*
 * Builds a parser in stages and then drives it packet by packet, with MpegParserContext as the
 * state that the steps share. Creation probes the container, connects the handler table, scans for
 * programs and only then starts the time lines, which depend on the times in the program list. A
 * later read takes a packet from the input, regains sync where none can be read, moves the time
 * lines on and hands the packet to the table. Creating, reading and adding handlers turn a failed
 * allocation into a null parser or MpegNoMemory.
 */
#include "streams/mpeg/Parser.h"

#include <new>

#include "streams/mpeg/Programs.h"
#include "streams/mpeg/demux/ContainerProbe.h"
#include "streams/mpeg/demux/Dispatch.h"
#include "streams/mpeg/demux/UnitReaders.h"
#include "streams/mpeg/scan/Scan.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr uint32_t kDefaultProbeWindow = 100 * KiB;
constexpr uint32_t kDefaultScanDepth = 4;
constexpr uint64_t kDefaultDiscoverySpan = 5 * kSecond;

template <class T>
T OrDefault(T option, T fallback) {
    return option != 0 ? option : fallback;
}

// False stands for a missing source, a failed open and an unknown container alike. The steps build
// on each other: the probe reads through the opened input, and the end offset goes into the
// container record after the probe has had it.
bool Recognise(MpegParserContext& context, const MpegParserOptions& options) {
    if (!options.io || MpegInputOpen(context.input, *options.io, !options.unbuffered) != MpegOk) return false;
    const uint32_t window = OrDefault(options.probeWindow, kDefaultProbeWindow);
    if (MpegProbeContainer(context.input, window, context.container) != MpegOk) return false;
    context.container.endOffset = MpegInputGetSize(context.input);
    return true;
}

void ConnectHandlers(MpegParserContext& context) {
    // The callbacks below keep a reference to this table, so the context must stay at its address.
    // It does, being on the heap: moving the holder moves only the pointer.
    MpegHandlerTable& table = context.table;
    MpegTableInit(table, context.container);
    MpegPacketReaderInit(context.packetReader, {.kind = context.container.kind,
                                                .profile = context.container.profile,
                                                .unit = [&table](Bytes unit) { MpegDispatch(table, unit, 0); },
                                                .lostSync = [&table] { MpegTableNotifyLostSync(table); }});
}

void StartTimeLines(MpegParserContext& context) {
    const MpegContainerKind kind = context.container.kind;
    // Only a program stream passes its bit rate on to the time bases; for the other kinds it is 0.
    const uint32_t sectorBitRate = kind == MpegContainerKind::Program ? context.container.bitRate : 0;
    for (const auto& program : context.programs) {
        // Programs with the same clock key share one time base, which is then reset once for each
        // of them.
        context.table.timeBases[program->clockKey].Reset(program->hasClock, sectorBitRate);
        program->clockWrapped =
            kind == MpegContainerKind::Transport && HasWrapped(program->range.firstTime, program->range.lastTime);
    }
    MpegTableNotifyReset(context.table);
}

Bytes ReadPacket(MpegParserContext& context, MpegUnitInfo& unit, ParsedTsHeader& parsed) {
    // Clears what the last packet left in the unit, so that an old clock or time stamp is not
    // taken for a new one, and notes where this attempt began.
    unit = {.position = context.input.position};
    switch (context.container.kind) {
        case MpegContainerKind::Program: return MpegReadPsUnit(context.input, context.container, unit);
        case MpegContainerKind::Transport: return MpegReadTsPacket(context.input, context.container, unit, parsed);
        case MpegContainerKind::Pva: return MpegReadPvaPacket(context.input, unit);
        default: return {};
    }
}

/// Gets from a place where no packet could be read to the next packet, or tells why there is none.
MpegResult Recover(MpegParserContext& context, uint64_t failedPosition) {
    // Each step runs only if those before it went well, so an input that has already failed is
    // neither searched nor reported to the handlers as lost sync. Starting one byte on keeps the
    // loop in MpegParserReadNext moving: after a failure at 1000 the search begins at 1001.
    MpegInput& input = context.input;
    MpegResult result = MpegInputGetError(input);
    if (result == MpegOk) result = MpegTableNotifyLostSync(context.table);
    if (result == MpegOk) result = MpegInputSeek(input, failedPosition + 1);
    if (result == MpegOk) result = MpegResync(input, context.container);

    // Asked again, because the seek and the search may have hit the end themselves. MpegOk leaves
    // at the next line and means that reading can be tried again.
    const bool isAtEnd = MpegInputGetError(input) == MpegReadFailed;
    if (!isAtEnd && result != MpegNoUnit) return result;
    // A handler table that fails while it flushes has its own result returned in place of the end
    // code.
    if (const MpegResult flushed = MpegTableNotifyEnd(context.table)) return flushed;
    return isAtEnd ? MpegReadFailed : MpegNoUnit;
}

void UnwrapFor(const MpegProgram& program, std::optional<uint64_t>& time) {
    if (time && program.clockWrapped) time = Unwrap(*time, program.range.firstTime);
}

// The clock is looked up by the clock key and the time stamp by the stream, as they can have
// different keys. With the clock on PID 256 and audio on PID 257, a pts on 257 finds the program
// of that stream and advances time base 256. Without a program the times stay as they were read.
MpegResult FollowTime(MpegParserContext& context, MpegUnitInfo& unit) {
    if (const MpegProgram* program = unit.clock ? MpegFindProgramByClockKey(context, unit.key) : nullptr) {
        UnwrapFor(*program, unit.clock);
        if (const MpegResult result = MpegTableAdvanceClock(context.table, unit.key, *unit.clock, unit.position)) {
            return result;
        }
    }
    const MpegProgram* program = unit.pts ? MpegFindProgramOfStream(context, unit.key) : nullptr;
    if (!program) return MpegOk;
    UnwrapFor(*program, unit.pts);
    // The dts is only corrected for the caller, who gets it in the unit; the time base follows the
    // pts. A unit without a pts has already returned above.
    UnwrapFor(*program, unit.dts);
    return MpegTableAdvanceTimeStamp(context.table, program->clockKey, *unit.pts);
}

}  // namespace

MpegParserHolder MpegParserCreate(const MpegParserOptions& options) try {
    // The holder has a deleter of its own, so the pointer is released into it. From here on each
    // early return destroys the context.
    MpegParserHolder context(std::make_unique<MpegParserContext>().release());
    if (!Recognise(*context, options)) return nullptr;
    // Such a parser has its container info but no connected handlers and no programs.
    if (options.probeOnly) return context;

    ConnectHandlers(*context);
    // OrDefault never gives 0 here, so the subtraction cannot wrap: an option of 0 becomes 4 and
    // then 3, and 1 becomes 0.
    const uint32_t depth = OrDefault(options.scanDepth, kDefaultScanDepth) - 1;
    const MpegResult scanned = MpegScan(*context, depth, OrDefault(options.discoverySpan, kDefaultDiscoverySpan));
    if (scanned != MpegOk || context->programs.empty()) return nullptr;
    StartTimeLines(*context);
    // While this was set, MpegParserReadNext left the time lines alone, as the time bases and wrap
    // flags were not ready.
    context->creating = false;
    return context;
} catch (const std::bad_alloc&) {
    return nullptr;
}

void MpegParserDestroy(MpegParserContext* context) {
    // The header only declares the context, so the deletion has to happen here, where the type is
    // complete. Null does nothing.
    std::default_delete<MpegParserContext>()(context);
}

MpegContainerInfo MpegParserCopyContainerInfo(const MpegParserContext& context) {
    return context.container;
}

MpegProgramCursor MpegParserOpenProgramList(const MpegParserContext& context) {
    return {&context};
}

// The cursor keeps the program's number, not a pointer, and each step looks the program up again.
// It also points to the parser and must not outlive it.
std::optional<MpegStreamCursor> MpegParserOpenStreamList(const MpegParserContext& context, uint16_t programNumber) {
    if (!MpegFindProgram(context, programNumber)) return std::nullopt;
    return MpegStreamCursor{&context, programNumber};
}

MpegResult MpegParserNextProgramInfo(MpegProgramCursor& cursor, MpegProgramInfo& info) {
    if (!cursor.context) return MpegBadArgument;
    if (cursor.index >= cursor.context->programs.size()) return MpegListEnd;
    info = *cursor.context->programs[cursor.index++];
    return MpegOk;
}

MpegResult MpegParserNextStreamInfo(MpegStreamCursor& cursor, MpegStreamInfo& info) {
    if (!cursor.context) return MpegBadArgument;
    const MpegProgram* program = MpegFindProgram(*cursor.context, cursor.programNumber);
    if (!program || cursor.index >= program->streams.size()) return MpegListEnd;
    info = program->streams[cursor.index++];
    return MpegOk;
}

MpegResult MpegParserAddStreamHandler(MpegParserContext& context, MpegHandlerKind kind, StreamKey key,
                                      MpegStreamHandlerDesc callbacks, MpegHandlerId& id) try {
    // A stream that no program lists still gets its handler, with these defaults and without
    // trusted times.
    MpegProgramFields fields;
    bool trustTimes = false;
    if (const MpegProgram* program = MpegFindProgramOfStream(context, key)) {
        fields = {.number = program->number,
                  .clockKey = program->clockKey,
                  .referenceTime = program->timingSet ? program->range.firstTime : program->firstPts,
                  .clockWrapped = program->clockWrapped};
        // Cannot be null: this search starts with the one that has just found the program.
        trustTimes = MpegFindStreamByKey(context, key)->trustTimes;
    }
    return MpegTableAddStreamHandler(context.table, fields, kind, key, std::move(callbacks), id, trustTimes);
} catch (const std::bad_alloc&) {
    return MpegNoMemory;
}

MpegResult MpegParserAddPacketHandler(MpegParserContext& context, MpegStreamHandlerDesc callbacks,
                                      MpegHandlerId& id) try {
    return MpegTableAddPacketHandler(context.table, std::move(callbacks), id);
} catch (const std::bad_alloc&) {
    return MpegNoMemory;
}

MpegResult MpegParserRemoveHandler(MpegParserContext& context, MpegHandlerId id) {
    return MpegTableRemoveHandler(context.table, id);
}

MpegResult MpegParserReadNext(MpegParserContext& context, MpegUnitInfo& unit) try {
    Bytes packet;
    ParsedTsHeader& parsed = context.lastTsHeader;
    // An empty packet means that none could be read here. The loop ends with a packet or with the
    // first result of Recover that is not MpegOk.
    while ((packet = ReadPacket(context, unit, parsed)).empty()) {
        if (const MpegResult result = Recover(context, unit.position)) return result;
    }
    // A mux rate goes to the first program without a PMT; if all have one, it is not stored.
    if (MpegProgram* program = unit.muxRate ? MpegFindProvisionalProgram(context) : nullptr) {
        program->muxRate = *unit.muxRate;
    }
    if (!context.creating) {
        // Comes before the dispatch, so that the time base already includes this packet's own
        // clock. A failure here keeps the packet from the handlers.
        if (const MpegResult result = FollowTime(context, unit)) return result;
    }
    const MpegResult result = MpegDispatch(context.table, packet, unit.position, &parsed);
    parsed.syncByte = nullptr;  // the window may hold other bytes there by the next call
    return result;
} catch (const std::bad_alloc&) {
    return MpegNoMemory;
}

}  // namespace KvMetaData::Mpeg
