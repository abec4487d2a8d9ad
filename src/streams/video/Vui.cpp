/*
 * Reads the leading fields of the usability information in the order of the bit stream. Each
 * presence flag decides whether its fields follow, and absent ones keep their defaults.
 */
#include "streams/video/Vui.h"

namespace KvMetaData {

VuiAspect ReadVuiAspect(NalReader& in) {
    VuiAspect aspect;
    aspect.present = in.Flag();
    if (aspect.present) aspect.idc = in.Read(8);
    // `idc` stays 0 when the aspect is absent, so this test needs no look at `present`.
    if (aspect.idc == kExtendedSarCode) aspect.extended = {.x = in.Read(16), .y = in.Read(16)};
    return aspect;
}

VuiSignal ReadVuiSignal(NalReader& in) {
    VuiSignal signal;
    signal.overscanInfoPresent = in.Flag();
    if (signal.overscanInfoPresent) signal.overscanAppropriate = in.Flag();
    signal.videoSignalTypePresent = in.Flag();
    if (signal.videoSignalTypePresent) {
        signal.videoFormat = in.Read8(3);
        signal.videoFullRange = in.Flag();
        signal.colourDescriptionPresent = in.Flag();
    }
    // Stays false when the signal type was absent, and no colour bits are then read.
    if (signal.colourDescriptionPresent) {
        signal.colour = {.primaries = in.Read8(), .transferCharacteristics = in.Read8(), .matrixCoeffs = in.Read8()};
    }
    signal.chromaLocInfoPresent = in.Flag();
    if (signal.chromaLocInfoPresent) {
        signal.chromaSampleLocTypeTopField = in.Ue();
        signal.chromaSampleLocTypeBottomField = in.Ue();
    }
    return signal;
}

WindowOffsets ReadWindowOffsets(NalReader& in) {
    // Braces fix the order of the four reads; as function arguments they could run in any order.
    return {.left = in.Ue(), .right = in.Ue(), .top = in.Ue(), .bottom = in.Ue()};
}

}  // namespace KvMetaData
