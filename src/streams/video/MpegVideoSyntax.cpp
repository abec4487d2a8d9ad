/*
 * Reads the sequence header and its extensions field by field and looks up aspect codes.
 * Designated initializers run in the order written, so that order is the bit order of the stream
 * and must not be rearranged. Marker bits are handed on unjudged, and it is left to the caller to
 * ask the reader whether the data sufficed.
 */
#include "streams/video/MpegVideoSyntax.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kQuantiserMatrixBits = 64 * 8;
constexpr AspectPair kMpeg2DisplayAspects[16] = {{}, {}, {4, 3}, {16, 9}, {221, 100}};
constexpr uint32_t kMpeg1PelAspectTable[16] = {10000, 10000, 6735,  6875,  7615,  8055,  8250,  8935,
                                               9167,  9815,  10255, 10695, 11000, 11575, 12015, 10000};

}  // namespace

MpegSequenceHeader ReadMpegSequenceHeader(BitReader& in) {
    const MpegSequenceHeader header{.width = in.Read(12),
                                    .height = in.Read(12),
                                    .aspectCode = in.Read(4),
                                    .frameRateCode = in.Read(4),
                                    .bitRateValue = in.Read(18),
                                    .marker = in.Flag()};
    in.Skip(10 + 1);                               // vbv_buffer_size, constrained_parameters_flag
    // Each flag stands directly before its matrix, so the place of the second depends on the
    // first. Both matrices have to be skipped for the reader to end behind the header, where the
    // search for an extension begins.
    if (in.Flag()) in.Skip(kQuantiserMatrixBits);  // intra
    if (in.Flag()) in.Skip(kQuantiserMatrixBits);  // non-intra
    return header;
}

MpegSequenceExtension ReadMpegSequenceExtension(BitReader& in) {
    in.Skip(1);  // escape bit of profile_and_level_indication
    MpegSequenceExtension extension{.profile = in.Read(3), .level = in.Read(4), .progressive = in.Flag()};
    in.Skip(2);  // chroma_format
    // A width of 5000 is stored as 1 here and 904 in the sequence header: 4096 + 904.
    extension.widthBits = in.Read(2) << 12;
    extension.heightBits = in.Read(2) << 12;
    extension.bitRateBits = in.Read(12) << 18;
    extension.marker = in.Flag();
    in.Skip(8 + 1);  // vbv_buffer_size_extension, low_delay
    // The stream holds both factors less one, so neither can be 0 when the frame duration is
    // divided.
    extension.frameRateMultiplier = in.Read(2) + 1;
    extension.frameRateDivisor = in.Read(5) + 1;
    return extension;
}

MpegDisplayExtension ReadMpegDisplayExtension(BitReader& in) {
    in.Skip(3);                  // video_format
    if (in.Flag()) in.Skip(24);  // colour description
    return {.width = in.Read(14), .marker = in.Flag(), .height = in.Read(14)};
}

AspectPair Mpeg2DisplayAspect(uint32_t aspectCode) {
    // The mask keeps the index inside the 16 entries whatever the argument.
    return kMpeg2DisplayAspects[aspectCode & 15];
}

uint32_t Mpeg1PelAspect(uint32_t aspectCode) {
    return kMpeg1PelAspectTable[aspectCode & 15];
}

}  // namespace KvMetaData
