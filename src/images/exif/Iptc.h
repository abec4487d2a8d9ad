// IPTC captions, authors and keywords from the image resources of a JPEG's APP13 segment.
#pragma once

#include "images/exif/ExifIfd.h"

namespace KvMetaData {

/// The values of the application record by dataset number, in file order.
using IptcDatasets = std::map<int32_t, std::vector<ByteVector>>;

IptcDatasets ReadIptcBlock(Bytes payload);

/// The text that stands in for an Exif tag.
std::optional<ExifTagValue> ExifTagToIptc(uint16_t tag, const IptcDatasets& datasets);

}  // namespace KvMetaData
