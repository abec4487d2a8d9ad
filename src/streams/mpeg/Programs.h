// A parser's table of programs and their streams.
#pragma once

#include "streams/mpeg/Context.h"

namespace KvMetaData::Mpeg {

/// Far beyond any broadcast. Each program and stream costs work per packet, so discovery takes no more than these.
inline constexpr size_t kMaxPrograms = 256;
inline constexpr size_t kMaxStreams = 1024;

MpegProgram& MpegAddProgram(MpegParserContext& context, uint16_t number, StreamKey clockKey);
void MpegSetClockKey(MpegParserContext& context, MpegProgram& program, StreamKey clockKey);
void MpegRemoveProgramAt(MpegParserContext& context, size_t index);
void MpegRemoveProgram(MpegParserContext& context, uint16_t number);
void MpegRemoveAllPrograms(MpegParserContext& context);

/// Null when there is no such program. The pointer is valid until the program's streams next change.
MpegStreamInfo* MpegAddStream(MpegParserContext& context, uint16_t programNumber, StreamKey key);
bool MpegHasRoomForStream(const MpegParserContext& context);

// Each gives the first that fits, or null.
MpegProgram* MpegFindProgram(const MpegParserContext& context, uint16_t number);
MpegProgram* MpegFindProgramOfStream(const MpegParserContext& context, StreamKey key);
MpegProgram* MpegFindProgramByClockKey(const MpegParserContext& context, StreamKey clockKey);
MpegProgram* MpegFindProvisionalProgram(const MpegParserContext& context);
MpegStreamInfo* MpegFindStream(const MpegParserContext& context, uint16_t programNumber, StreamKey key);
MpegStreamInfo* MpegFindStreamByKey(const MpegParserContext& context, StreamKey key);

/// Among the streams with one key, the first whose codec `accepts` takes.
template <class Accepts>
MpegStreamInfo* MpegFindStreamIf(const MpegParserContext& context, MpegProgram& program, StreamKey key,
                                 Accepts accepts) {
    for (MpegStreamInfo& stream : program.streams) {
        if (context.container.IsSameStream(stream.key, key) && accepts(stream.codec)) return &stream;
    }
    return nullptr;
}

bool MpegProgramLacksPmt(const MpegParserContext& context, uint16_t number);

/// Removes the candidates for a key that their probe did not confirm, while another is left.
void MpegPruneDuplicateStreams(const MpegParserContext& context, MpegProgram& program);
/// Puts the programs in the order of `numbers`, if there are as many of both.
void MpegReorderPrograms(MpegParserContext& context, std::span<const uint16_t> numbers);

/// False for video without its size and for audio without its sampling rate or its channels.
bool IsMpegStreamComplete(const MpegStreamInfo& stream);
/// Whether what was learnt of a stream as one codec holds for the other.
bool AreMpegCodecsCompatible(MpegCodec a, MpegCodec b);

}  // namespace KvMetaData::Mpeg
