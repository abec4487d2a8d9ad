// Describes the streams of an ASF file that the runtime's reader has opened.
#pragma once

#include "containers/asf/PlayDuration.h"
#include "lib/Description.h"
#include "platform/asf/SyncReader.h"

namespace KvMetaData::Asf {

enum class Effort { Fast, Normal, Thorough };

/// What the streams tell about the file as a whole.
struct StreamFindings {
    uint32_t videoCount = 0;
    bool hasPlayReadyMarker = false;
};

/// Each adds a sub-container for every stream of its kind.
void ReadAsfVideoStreams(const SyncReader& reader, const Description& file, PlayTime duration, Effort effort,
                         StreamFindings& findings);
void ReadAsfAudioStreams(const SyncReader& reader, const Description& file, PlayTime duration,
                         StreamFindings& findings);

/// "AspectRatioX" over "AspectRatioY", when the stream has both.
std::optional<double> ReadPixelAspectRatioAttributes(const HeaderInfo& view, uint16_t stream);

}  // namespace KvMetaData::Asf
