/*
 * Both directions share one table of five bands, ordered upwards, and take the first band whose
 * upper limit holds the value: 3.5 stars is 70 percent, falls in the fourth band, gives byte 186
 * and reads back as 4.0.
 */
#include "audio/id3/Rating.h"

namespace KvMetaData::Id3 {
namespace {

struct RatingBand {
    double stars;
    int highestByte;
    int highestPercent;
    int percentToByte;  // added to the percentage
};

constexpr RatingBand kBands[] = {
    {1.0, 28, 25, 3}, {2.0, 69, 45, 24}, {3.0, 133, 65, 68}, {4.0, 201, 85, 116}, {5.0, 255, 100, 152},
};

constexpr double kPercentPerStar = 20;

}  // namespace

double PopmByteToRating(int byte) {
    if (byte <= 0) return 0.0;
    for (const RatingBand& band : kBands) {
        if (byte <= band.highestByte) return band.stars;
    }
    return 0.0;
}

uint8_t RatingToPopmByte(double rating) {
    const double percent = rating * kPercentPerStar;
    if (percent < 1) return 0;
    for (const RatingBand& band : kBands) {
        // Adding 1 keeps fractions such as 25.5 percent in the lower band. NaN fails every
        // comparison and, like anything from 101 percent up, falls through to 0.
        if (percent < band.highestPercent + 1) return uint8_t(int(percent) + band.percentToByte);
    }
    return 0;
}

}  // namespace KvMetaData::Id3
