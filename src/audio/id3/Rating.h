// Converts between the library's rating of 0 to 5 and the rating byte of an ID3v2 popularimeter.
#pragma once

#include <cstdint>

namespace KvMetaData::Id3 {

double PopmByteToRating(int byte);

/// A rating that is out of range, or no number, gives 0: not rated.
uint8_t RatingToPopmByte(double rating);

}  // namespace KvMetaData::Id3
