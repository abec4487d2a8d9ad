/*
 * Keeps the parser's list of programs and, in step with it, the time bases in the handler table.
 * Adding a program or changing its clock key makes sure that a time base for the key exists, and
 * one is dropped when the last program that uses it goes. The lookups are linear and give the
 * first match, so the order of the list decides between equals. Programs are held by pointer and
 * keep their address while the list grows or is reordered.
 */
#include "streams/mpeg/Programs.h"

namespace KvMetaData::Mpeg {
namespace {

// The context is const but the program found is not, so callers may change it through the result.
template <class Test>
MpegProgram* FindProgramIf(const MpegParserContext& context, Test test) {
    for (const auto& program : context.programs) {
        if (test(*program)) return program.get();
    }
    return nullptr;
}

// Takes a null program, so that a failed program lookup can be passed straight in. Any codec will
// do: of several candidates with one key, the first is returned.
MpegStreamInfo* FindStreamIn(const MpegParserContext& context, MpegProgram* program, StreamKey key) {
    return program ? MpegFindStreamIf(context, *program, key, [](MpegCodec) { return true; }) : nullptr;
}

// Call this after the program has been removed or given its new key, or it would still count as a
// user. If two programs share a key, removing the first keeps the time base and removing the
// second erases it.
void DropUnusedTimeBase(MpegParserContext& context, StreamKey clockKey) {
    if (!MpegFindProgramByClockKey(context, clockKey)) context.table.timeBases.erase(clockKey);
}

/// The first codec of the family.
MpegCodec FamilyOf(MpegCodec codec) {
    using enum MpegCodec;
    switch (codec) {
        case Mpeg2Video: return Mpeg1Video;
        case Mpeg2Audio: return Mpeg1Audio;
        case Mpeg4AacAdts:
        case Mpeg4AacLatm: return Mpeg2AacAdts;
        case LpcmHdDvd:
        case LpcmHdmv: return LpcmDvd;
        case SomtLossless:
        case SOMT_Digital_Audio_Plus: return Ac3;
        case HdaHd: return Hda;
        default: return codec;
    }
}

}  // namespace

MpegProgram& MpegAddProgram(MpegParserContext& context, uint16_t number, StreamKey clockKey) {
    // Leaves an existing time base as it is, so a program that joins a shared clock does not
    // disturb it.
    context.table.timeBases.try_emplace(clockKey);
    MpegProgram& program = *context.programs.emplace_back(std::make_unique<MpegProgram>());
    program.number = number;
    program.clockKey = clockKey;
    return program;
}

void MpegSetClockKey(MpegParserContext& context, MpegProgram& program, StreamKey clockKey) {
    context.table.timeBases.try_emplace(clockKey);
    const StreamKey previous = program.clockKey;
    program.clockKey = clockKey;
    // If the new key equals the old one, the program itself is found as a user and nothing is
    // dropped.
    DropUnusedTimeBase(context, previous);
}

void MpegRemoveProgramAt(MpegParserContext& context, size_t index) {
    if (index >= context.programs.size()) return;
    // Copied first, because erasing destroys the program that holds it.
    const StreamKey clockKey = context.programs[index]->clockKey;
    context.programs.erase(context.programs.begin() + ptrdiff_t(index));
    DropUnusedTimeBase(context, clockKey);
}

void MpegRemoveProgram(MpegParserContext& context, uint16_t number) {
    const auto found = std::ranges::find(context.programs, number, [](const auto& program) { return program->number; });
    // An unknown number gives the index one past the end, such as 3 in a list of 3, which
    // MpegRemoveProgramAt ignores.
    MpegRemoveProgramAt(context, size_t(found - context.programs.begin()));
}

void MpegRemoveAllPrograms(MpegParserContext& context) {
    context.programs.clear();
    context.table.timeBases.clear();
}

// Does not look for the key among the streams already there, so one key can have several
// candidates until MpegPruneDuplicateStreams sorts them out.
MpegStreamInfo* MpegAddStream(MpegParserContext& context, uint16_t programNumber, StreamKey key) {
    MpegProgram* program = MpegFindProgram(context, programNumber);
    return program ? &program->streams.emplace_back(MpegStreamInfo{.key = key}) : nullptr;
}

bool MpegHasRoomForStream(const MpegParserContext& context) {
    size_t count = 0;
    for (const auto& program : context.programs) count += program->streams.size();
    // The larger count decides: 1000 listed streams with 1024 records in the table leave no room.
    return std::max(count, context.table.records.size()) < kMaxStreams;
}

MpegProgram* MpegFindProgram(const MpegParserContext& context, uint16_t number) {
    return FindProgramIf(context, [=](const MpegProgram& program) { return program.number == number; });
}

MpegProgram* MpegFindProgramOfStream(const MpegParserContext& context, StreamKey key) {
    return FindProgramIf(context, [&](MpegProgram& program) { return FindStreamIn(context, &program, key); });
}

MpegProgram* MpegFindProgramByClockKey(const MpegParserContext& context, StreamKey clockKey) {
    return FindProgramIf(context, [=](const MpegProgram& program) { return program.clockKey == clockKey; });
}

// Goes by the empty PMT, not by the number kProvisionalProgram.
MpegProgram* MpegFindProvisionalProgram(const MpegParserContext& context) {
    return FindProgramIf(context, [](const MpegProgram& program) { return program.pmt.empty(); });
}

MpegStreamInfo* MpegFindStream(const MpegParserContext& context, uint16_t programNumber, StreamKey key) {
    return FindStreamIn(context, MpegFindProgram(context, programNumber), key);
}

MpegStreamInfo* MpegFindStreamByKey(const MpegParserContext& context, StreamKey key) {
    return FindStreamIn(context, MpegFindProgramOfStream(context, key), key);
}

// Also false when there is no such program.
bool MpegProgramLacksPmt(const MpegParserContext& context, uint16_t number) {
    const MpegProgram* program = MpegFindProgram(context, number);
    return program && program->pmt.empty();
}

void MpegPruneDuplicateStreams(const MpegParserContext& context, MpegProgram& program) {
    auto& streams = program.streams;
    // Runs backwards, so that an erasure does not shift the entries still to be visited. Each test
    // sees the list as already pruned: of two incomplete candidates the later goes, and the
    // earlier then has no rival and stays. Complete ones stay even if they share a key.
    for (size_t i = streams.size(); i-- > 0;) {
        const auto sharesKey = [&](const MpegStreamInfo& other) {
            return &other != &streams[i] && context.container.IsSameStream(other.key, streams[i].key);
        };
        if (!IsMpegStreamComplete(streams[i]) && std::ranges::any_of(streams, sharesKey)) {
            streams.erase(streams.begin() + ptrdiff_t(i));
        }
    }
}

void MpegReorderPrograms(MpegParserContext& context, std::span<const uint16_t> numbers) {
    MpegPrograms& programs = context.programs;
    if (numbers.size() != programs.size()) return;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const auto found = std::ranges::find(programs, numbers[i], [](const auto& program) { return program->number; });
        // Swaps the wanted program into place i. For programs 1, 2, 3 and numbers 3, 1, 2 the list
        // becomes 3, 2, 1 and then 3, 1, 2. A number that is not found leaves its place as it is.
        if (found != programs.end()) programs[i].swap(*found);
    }
}

bool IsMpegStreamComplete(const MpegStreamInfo& stream) {
    // A 0 means not known yet; streams of other kinds have nothing to wait for.
    return !stream.IsVideoOrAudio() ||
           (stream.parameters.widthOrSamplingRate != 0 && stream.parameters.heightOrChannels != 0);
}

bool AreMpegCodecsCompatible(MpegCodec a, MpegCodec b) {
    // An unknown codec contradicts nothing.
    if (a == MpegCodec::None || b == MpegCodec::None) return true;
    // Testing the range of one side is enough, since a value beyond it is its own family and
    // equals none within. Mpeg1Audio and Mpeg2Audio match; Avc and Hevc do not.
    return a <= MpegCodec::DvdSubpicture && FamilyOf(a) == FamilyOf(b);
}

}  // namespace KvMetaData::Mpeg
