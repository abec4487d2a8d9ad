// The playing time of an ASF file.
#pragma once

#include "lib/Properties.h"
#include "lib/Stream.h"

namespace KvMetaData::Asf {

/// The values of Duration and DurationPrecise.
struct PlayTime {
    int32_t wholeSeconds = 0;  // rounded
    double seconds = 0;

    static PlayTime Of(double seconds);
    static PlayTime StoredIn(const Properties& source);

    bool IsKnown() const { return wholeSeconds > 0; }
    void Store(const Properties& target) const;
    void StoreIfKnown(const Properties& target) const;
};

/// Milliseconds, straight from the File Properties and whatever their flags say; 0 when there is no usable value.
uint32_t ReadAsfPlayDuration(CStream& stream);

}  // namespace KvMetaData::Asf
