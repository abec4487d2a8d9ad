// What the factories of raw audio and video streams share.
#pragma once

#include "base/Numbers.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"

namespace KvMetaData {

/// The opening of those that do not rewind, or do it themselves.
inline constexpr Opening kOpeningInPlace{.checks = {Check::NoStreams, Check::MimeType}, .nullArgument = E_FAIL};
inline constexpr Opening kOpeningAtStart{.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}};

inline int32_t Rounded(double value) {
    return Saturate<int32_t>(value + 0.5);
}

/// Names the file's format and appends its one stream.
inline Properties AddOnlyStream(const Description& file, std::u16string_view containerFormat, std::u16string_view type,
                                std::u16string_view format) {
    Properties stream = file.AddStream(type, format);
    stream.Set(Property::OriginalStreamNumber, 0);
    file.Set(Property::ContainerFormat, containerFormat);
    return stream;
}

inline void SetSound(const Properties& stream, uint32_t samplingRate, uint32_t channels) {
    stream.Set(Property::SamplingRate, samplingRate);
    stream.Set(Property::NumberOfChannels, channels);
}

}  // namespace KvMetaData
