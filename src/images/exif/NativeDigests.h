// The fingerprints by which XMP can tell whether the TIFF and Exif tags that it mirrors have changed.
#pragma once

#include "images/exif/ExifInfo.h"
#include "lib/Properties.h"

namespace KvMetaData {

/// The numbers of the tags that count, ";", and the MD5 of their values.
std::u16string TiffNativeDigest(const CExifInfo& exif);
std::u16string ExifNativeDigest(const CExifInfo& exif);

/// While it lives, the container holds both digests.
class ScopedNativeDigests {
public:
    ScopedNativeDigests(const CExifInfo& exif, const Properties& target);
    ScopedNativeDigests(const ScopedNativeDigests&) = delete;
    ~ScopedNativeDigests();

private:
    const Properties& m_target;
};

}  // namespace KvMetaData
