// All that the readers find in an image file, and that a rewrite of it needs.
#pragma once

#include "base/Table.h"
#include "images/exif/ExifIfd.h"
#include "images/exif/Iptc.h"

namespace KvMetaData {

enum class ExifPurpose : uint8_t {
    Rewrite,   // everything is kept
    Describe,  // bulky data that gives no property is stepped over, and so nothing can be written
};

struct JpegSegment {
    ByteVector bytes;       // with marker and length
    uint64_t position = 0;  // in the file that it came from
};

struct ExifContent {
    /// Notes a fault; false, for the caller to return.
    bool Fail(std::string_view message) {
        lastError = message;
        return false;
    }

    /// The same for a fault that leaves data behind which a rewrite would lose.
    bool GiveUp(std::string_view message) {
        isComplete = false;
        return Fail(message);
    }

    /// Notes data that a rewrite would lose because its extent cannot be known, as that of an entry of an unknown type.
    void MeetUnknownExtent() {
        isComplete = false;
        hasUnknownExtent = true;
    }

    bool StepsOver(uint16_t tag) const {
        return purpose == ExifPurpose::Describe &&
               IsOneOf(tag, ExifTag::MakerNote, ExifTag::IccProfile, ExifTag::ImageResources, ExifTag::ImageSourceData);
    }

    ExifPurpose purpose = ExifPurpose::Rewrite;
    std::vector<ExifChain> chains;
    std::vector<JpegSegment> keptSegments;  // all but the Exif blocks in `chains`
    ByteVector thumbnail;
    IptcDatasets iptc;
    std::vector<ExifImageInfo> images;
    int32_t mpfImageCount = 0;
    std::optional<uint32_t> stereoDescriptor;
    std::optional<TDimension> shownSize;  // of a HEIF file's primary item, which its editor may have cropped or turned

    bool isTiff = false;
    bool isUpright = false;            // the container turns the picture, so the Orientation tag must not
    bool isComplete = true;            // nothing was met that a rewrite would lose
    bool isThumbnailWhole = true;      // the file has no further strip or second thumbnail beside `thumbnail`
    bool isThumbnailInStrips = false;  // of which `thumbnail` is only the first
    bool hasUnknownExtent = false;     // see `MeetUnknownExtent`
    bool isCutShort = false;           // a directory or strip of a TIFF file lies past its end
    uint64_t jpegHeaderSize = 0;       // up to and including the start-of-scan marker; 0: none was reached
    uint64_t imageDataEnd = 0;         // of the farthest TIFF strip, rounded up to a multiple of 4
    std::string_view lastError;
};

}  // namespace KvMetaData
