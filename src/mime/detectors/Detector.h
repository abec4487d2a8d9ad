// The contract of a content detector.
#pragma once

#include <string_view>
#include <vector>

#include "mime/Probe.h"

namespace KvMimeType {

/// Its entries are constant texts of the library.
using MimeTypeList = std::vector<const char16_t*>;

/// Keeps no state, so many threads may run one detector at once.
class IMimeTypeDetector {
public:
    virtual ~IMimeTypeDetector() = default;

    /// The types that the content may have; none when it is not recognised or cannot be read.
    virtual MimeTypeList Detect(Probe& probe) const = 0;
    /// Whether this detector answers for exactly that text.
    virtual bool Supports(std::u16string_view mimeType) const = 0;
};

template <const char16_t*... kTypes>
class DetectorOf : public IMimeTypeDetector {
public:
    bool Supports([[maybe_unused]] std::u16string_view mimeType) const final { return ((mimeType == kTypes) || ...); }

protected:
    /// All of this detector's types, or none.
    static MimeTypeList Verdict(bool recognised) { return recognised ? MimeTypeList{kTypes...} : MimeTypeList(); }
};

}  // namespace KvMimeType
