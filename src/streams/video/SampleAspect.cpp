/*
 * Turns an aspect code into a ratio. The plain lookup indexes one table by the code; the exact one
 * first seeks a row with the same width, height and code, and falls back to the plain lookup.
 */
#include "streams/video/SampleAspect.h"

#include <algorithm>
#include <cmath>

namespace KvMetaData {
namespace {

constexpr AspectPair kH264SampleAspectTable[kLastH264AspectCode + 1] = {
    {0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11},  {40, 33}, {24, 11}, {20, 11}, {32, 11},
    {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

struct TelevisionFormat {
    uint32_t width;
    uint32_t height;
    uint32_t code;
    double displayAspect;
};

constexpr double kStandard = 4.0 / 3;
constexpr double kWide = 16.0 / 9;
// Size and code must both match, as one code can mean two shapes: code 4 is 16:9 at 720x576 but
// 4:3 at 540x576.
constexpr TelevisionFormat kH264DisplayAspectTable[] = {
    {720, 576, 2, kStandard}, {720, 480, 3, kStandard},  {720, 576, 4, kWide},      {540, 576, 4, kStandard},
    {720, 480, 5, kWide},     {540, 480, 5, kStandard},  {480, 576, 6, kWide},      {540, 576, 6, kWide},
    {480, 480, 7, kWide},     {480, 576, 10, kStandard}, {480, 480, 11, kStandard}, {540, 576, 12, kWide},
    {540, 480, 13, kWide}};

constexpr uint32_t kExactDenominator = 1000000;

}  // namespace

AspectPair SampleAspectOfCode(uint32_t code, uint32_t lastCode) {
    // The smaller limit keeps the index inside the table even when `lastCode` is larger.
    return code <= std::min(lastCode, kLastH264AspectCode) ? kH264SampleAspectTable[code] : AspectPair{};
}

AspectPair ExactSampleAspectOfCode(uint32_t code, uint64_t width, uint64_t height) {
    for (const TelevisionFormat& format : kH264DisplayAspectTable) {
        if (format.width != width || format.height != height || format.code != code) continue;
        // Code 2 at 720x576 gives 4/3 * 1000000 * 576 / 720, rounded to 1066667, so the picture
        // comes out as 4:3, where 12:11 would give 1.364.
        const double numerator = format.displayAspect * kExactDenominator * format.height / format.width;
        return {.x = uint32_t(std::lround(numerator)), .y = kExactDenominator};
    }
    return SampleAspectOfCode(code);
}

}  // namespace KvMetaData
