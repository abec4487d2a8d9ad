/*
 * Holds the metadata of one image in m_content, where the readers put it, the getters and setters
 * work on it, and the writers take it from. Read starts the content afresh and picks a reader by
 * the file's extension and first bytes. The setters change only memory: directories, thumbnail and
 * kept JPEG segments. Save and WriteJpeg both ask CanRewrite first, so they need a complete read
 * made for rewriting, and a successful Save uses that permission up until the next Read. Many
 * steps branch on isTiff, because a TIFF keeps its XMP packet in a tag and a JPEG in a segment.
 */
#include "images/exif/ExifInfo.h"

#include <cmath>

#include "images/exif/FileReaders.h"
#include "images/exif/FileWriters.h"
#include "images/exif/JpegSyntax.h"
#include "images/exif/TiffSyntax.h"
#include "images/headers/ImageFileNames.h"

namespace KvMetaData {
namespace {

bool IsXmpSegment(const JpegSegment& segment) {
    return IsJpegSegment(segment.bytes, JpegMarker::App1, kXmpSignature);
}

// Looks up each tag on its own across `ifds`, in their order. Without all three colour tags the
// depth stays at 24 bits with no palette.
std::optional<ExifImageInfo> ImageInfoOf(const ExifIfdList& ifds, uint16_t widthTag, uint16_t heightTag) {
    const auto number = [&](uint16_t tag) {
        const ExifTagValue* value = FindExifTag(tag, ifds);
        return value ? GetTagInt(*value) : std::nullopt;
    };
    ExifImageInfo image{number(widthTag).value_or(0), number(heightTag).value_or(0), 24, 0};
    // A missing tag counts as 0. A LONG above 2^31 - 1 comes out of GetTagInt negative, as
    // 0xFFFFFFFF gives -1, and is turned away here too.
    if (image.width < 1 || image.height < 1) return std::nullopt;

    const auto bits = number(ExifTag::BitsPerSample);
    const auto photometric = number(ExifTag::PhotometricInterpretation);
    const auto samples = number(ExifTag::SamplesPerPixel);
    if (bits && photometric && samples) ComputeColorDepth(*bits, *photometric, *samples, image);
    return image;
}

}  // namespace

// Whole degrees and minutes go over 1, and the seconds take the whole remainder. So 48.5125 gives
// 48/1, 30/1 and, for about 45 seconds, 2147483647/47721859. The casts to unsigned need `degrees`
// to be non-negative, which IsGpsCoordinate ensures for the setters.
ByteVector DegreesToGpsRationals(double degrees) {
    constexpr uint32_t kMillion = 1'000'000;
    const double minutes = (degrees - std::trunc(degrees)) * 60;
    const double seconds = (minutes - std::trunc(minutes)) * 60;
    ByteWriter out;
    out.U32Le(uint32_t(degrees)).U32Le(1).U32Le(uint32_t(minutes)).U32Le(1);
    // The largest numerator gives the finest steps, but below a second its denominator does not fit.
    if (seconds < 1) return out.U32Le(uint32_t(seconds * kMillion + 0.5)).U32Le(kMillion).Take();
    return out.U32Le(INT32_MAX).U32Le(uint32_t(INT32_MAX / seconds + 0.5)).Take();
}

bool CExifInfo::Read(CBufferedStreamReader& in, ExifPurpose purpose) {
    // Assigning a new content drops everything from an earlier read, edits included.
    m_content = {.purpose = purpose, .isUpright = IsHeicExtension(m_fileName)};
    const bool succeeded = ReadByKind(in);
    // A stream failure blocks a rewrite even if the reader was content with what it got.
    if (!succeeded || in.Failed()) m_content.isComplete = false;
    return succeeded;
}

bool CExifInfo::ReadByKind(CBufferedStreamReader& in) {
    // If this reader fails, the first bytes decide, so a JPEG with a HEIC extension can still be
    // read.
    if (IsHeicExtension(m_fileName) && ReadHeifExif(in, m_content)) return true;

    const ByteVector start = ReadBytesAt(in, 0, kLittleEndianTiff.size());
    // The marker test needs fewer bytes than the TIFF test, so the length is checked once for
    // each.
    if (start.size() < kJpegMarkerSize) return m_content.Fail(kFileTooShort);
    if (start[0] == JpegMarker::Prefix && start[1] == JpegMarker::StartOfImage)
        return in.Seek(kJpegMarkerSize) && ReadJpegSegments(in, m_content);
    // This comes before the TIFF test, since many raw formats begin with a TIFF header and would
    // otherwise pass for plain TIFF files. Marking the content incomplete makes CanRewrite refuse
    // it.
    if (IsCameraRawExtension(m_fileName)) {
        m_content.isComplete = false;
        return ReadCameraRaw(in, m_content);
    }

    if (start.size() < kLittleEndianTiff.size()) return m_content.Fail(kFileTooShort);
    const auto order = TiffByteOrder(start);
    m_content.isTiff = order.has_value();
    return order && ReadTiffFile(in, *order, m_content);
}

bool CExifInfo::CanRewrite() const {
    // SetThumbnail sets isThumbnailWhole, so replacing or removing a partly read thumbnail lifts
    // that one obstacle.
    return m_content.purpose == ExifPurpose::Rewrite && m_content.isComplete && m_content.isThumbnailWhole;
}

bool CExifInfo::Save(CStream& file) {
    if (!CanRewrite()) return false;
    // A save that fails without a stream failure leaves the content complete, so it may be tried
    // again.
    const bool saved = m_content.isTiff ? SaveTiff(m_content, file) : SaveJpeg(m_content, file);
    // The positions that were noted in reading no longer hold.
    if (saved || file.HasFailed()) m_content.isComplete = false;
    return saved;
}

bool CExifInfo::WriteJpeg(CStream& target) const {
    if (m_content.isTiff || !CanRewrite()) return false;
    // The header is built in full first, so nothing reaches the target if it cannot be serialized.
    const auto header = SerializeJpegHeader(m_content);
    return header && target.WriteAll(*header);
}

// Does not ask CanRewrite, so a size may come back for content that Save would refuse.
std::optional<CExifInfo::SerializedSize> CExifInfo::GetSerializedSize() const {
    size_t keptBytes = 0;
    for (const JpegSegment& kept : m_content.keptSegments) keptBytes += kept.bytes.size();
    if (m_content.isTiff) {
        if (const auto size = SerializedTiffSize(m_content)) return SerializedSize{*size, keptBytes};
    } else if (const auto segments = SerializeExifSegments(m_content)) {
        return SerializedSize{2 * kJpegMarkerSize + segments->size(), keptBytes};
    }
    return std::nullopt;
}

bool CExifInfo::OutgrowsItsSegments() const {
    // CanRewrite is asked first, so that content barred for another reason is not reported as too
    // large.
    return !m_content.isTiff && CanRewrite() && !SerializeExifSegments(m_content);
}

bool CExifInfo::IsEmpty() const {
    const std::vector<ExifChain>& chains = m_content.chains;
    // Only IPTC datasets and the tags of the very first directory count. A directory added through
    // a pointer shows up there, because AddExifIfd leaves a pointer tag; a linked thumbnail
    // directory does not.
    return m_content.iptc.empty() && (chains.empty() || chains[0].empty() || chains[0][0].tags.empty());
}

std::optional<ExifTagValue> CExifInfo::GetTag(uint16_t tag, uint16_t ifd, bool iptcFallback) const {
    // IPTC is consulted only when no searched directory has the tag.
    if (const ExifTagValue* value = FindExifTag(tag, Directories(ifd))) return *value;
    return iptcFallback ? ExifTagToIptc(tag, m_content.iptc) : std::nullopt;
}

std::vector<ExifTagEntry> CExifInfo::EnumerateTags() const {
    std::vector<ExifTagEntry> entries;
    for (const ExifIfd* ifd : Directories(IfdId::Any)) {
        // A tag held by several directories appears once for each, told apart by the directory's
        // id.
        for (const auto& [tag, value] : ifd->tags) entries.push_back({tag, ifd->id, value});
    }
    return entries;
}

Bytes CExifInfo::GetXmp() const {
    const auto segment = std::ranges::find_if(m_content.keptSegments, IsXmpSegment);
    if (segment != m_content.keptSegments.end()) {
        const Bytes packet = Slice(segment->bytes, kJpegSegmentHeaderSize + kXmpSignature.size());
        // A segment with a signature but no packet does not hide a packet stored in the tag.
        if (!packet.empty()) return packet;
    }
    const ExifTagValue* value = FindExifTag(ExifTag::Xmp, Directories(IfdId::Primary));
    return value ? Bytes(value->bytes) : Bytes();
}

std::optional<ExifImageInfo> CExifInfo::GetImageInfo() const {
    auto image = ImageInfoOf(Directories(IfdId::Primary), ExifTag::ImageWidth, ExifTag::ImageLength);
    if (!image) image = ImageInfoOf(Directories(IfdId::Exif), ExifTag::PixelXDimension, ExifTag::PixelYDimension);
    // The depth can come out as 0, as for RGB with 0 samples per pixel, and such a description is
    // withheld.
    return image && image->bitsPerPixel > 0 ? image : std::nullopt;
}

// The pointers lead into nested vectors, so adding or removing directories can invalidate them.
std::vector<ExifIfd*> CExifInfo::FindOrAddIfds(uint16_t ifd) {
    std::vector<ExifIfd*> ifds = CollectExifIfds(ifd, m_content.chains);
    if (ifds.empty()) ifds.push_back(&AddExifIfd(ifd, m_content.chains));
    return ifds;
}

bool CExifInfo::SetTag(uint16_t tag, uint16_t ifd, ExifType type, Bytes value) {
    // The type is checked before its component size is used as a divisor. Six bytes of LONG are
    // refused, as 6 % 4 leaves 2. SetXmp may store BYTE only because it calls SetTagValue
    // directly.
    if (!IsKnownType(type) || type == ExifType::Byte || value.size() % ComponentSize(type) != 0) return false;
    if (!m_options.contains(kAllowUnknownTags) && !IsExifTagAllowed(tag, ifd, type, value.size() / ComponentSize(type)))
        return false;
    // Reached only after all checks, so a refused value never leaves a new, empty directory
    // behind.
    for (ExifIfd* directory : FindOrAddIfds(ifd)) SetTagValue(*directory, tag, type, value);
    return true;
}

bool CExifInfo::SetKnownTag(uint16_t tag, ExifType type, Bytes value) {
    const auto form = GetExifTagInfo(tag, type);
    if (!form || value.empty()) return false;
    // Text may have any length but zero; other types must fill the dictionary's count exactly, so
    // a count of 2 takes 8 bytes of SLONG.
    if (type != ExifType::Ascii && value.size() != size_t(form->count) * ComponentSize(type)) return false;
    return SetTag(tag, form->ifd, type, value);
}

bool CExifInfo::SetString(uint16_t tag, std::string_view text) {
    return SetKnownTag(tag, ExifType::Ascii, AsBytes(text));
}

bool CExifInfo::SetLongArray(uint16_t tag, const std::vector<uint32_t>& values) {
    ByteWriter out;
    for (const uint32_t value : values) out.U32Le(value);
    return SetKnownTag(tag, ExifType::SLong, out.View());
}

bool CExifInfo::SetShortArray(uint16_t tag, const std::vector<uint16_t>& values) {
    ByteWriter out;
    for (const uint16_t value : values) out.U16Le(value);
    return SetKnownTag(tag, ExifType::SShort, out.View());
}

bool CExifInfo::SetRationalArray(uint16_t tag, const std::vector<ExifRational>& values) {
    ByteWriter out;
    // The numerator goes first, as GetTagRational expects the denominator four bytes further on.
    for (const ExifRational& value : values) out.U32Le(value.numerator).U32Le(value.denominator);
    return SetKnownTag(tag, ExifType::SRational, out.View());
}

namespace {

// The letter carries the sign, so negative degrees are refused, and NaN fails the comparisons as
// well.
bool IsGpsCoordinate(GpsAxis axis, double degrees, char direction) {
    if (axis == GpsAxis::Latitude) return IsOneOf(direction, 'N', 'S') && degrees >= 0 && degrees <= 90;
    return IsOneOf(direction, 'E', 'W') && degrees >= 0 && degrees <= 180;
}

void SetGpsTags(ExifIfd& gps, GpsAxis axis, double degrees, char direction) {
    const bool latitude = axis == GpsAxis::Latitude;
    SetTagValue(gps, latitude ? ExifTag::GpsLatitudeRef : ExifTag::GpsLongitudeRef, ExifType::Ascii,
                ByteVector{uint8_t(direction), 0});
    SetTagValue(gps, latitude ? ExifTag::GpsLatitude : ExifTag::GpsLongitude, ExifType::Rational,
                DegreesToGpsRationals(degrees));
}

}  // namespace

bool CExifInfo::SetGps(double latitude, char latitudeRef, double longitude, char longitudeRef) {
    // Both halves are checked before either is stored, so a bad longitude cannot leave a new
    // latitude beside the old one.
    if (!IsGpsCoordinate(GpsAxis::Latitude, latitude, latitudeRef) ||
        !IsGpsCoordinate(GpsAxis::Longitude, longitude, longitudeRef))
        return false;
    // Only the first GPS directory is changed, unlike in SetTag, which writes to every match.
    ExifIfd& gps = *FindOrAddIfds(IfdId::Gps).front();
    SetGpsTags(gps, GpsAxis::Latitude, latitude, latitudeRef);
    SetGpsTags(gps, GpsAxis::Longitude, longitude, longitudeRef);
    return true;
}

bool CExifInfo::SetGpsCoordinate(GpsAxis axis, double degrees, char direction) {
    if (!IsGpsCoordinate(axis, degrees, direction)) return false;
    SetGpsTags(*FindOrAddIfds(IfdId::Gps).front(), axis, degrees, direction);
    return true;
}

bool CExifInfo::SetThumbnail(Bytes jpeg) {
    if (jpeg.size() > kMaxThumbnailSize) return false;
    m_content.thumbnail = ToVector(jpeg);
    // The new bytes replace whatever was read, so the old thumbnail's missing parts or further
    // strips no longer matter.
    m_content.isThumbnailWhole = true;
    m_content.isThumbnailInStrips = false;
    if (!jpeg.empty()) {
        for (ExifIfd* ifd : FindOrAddIfds(IfdId::Thumbnail)) DescribeJpegThumbnail(*ifd, jpeg.size());
        return true;
    }
    // Dropping the bytes alone would leave directories describing a thumbnail that is gone.
    for (ExifChain& chain : m_content.chains) {
        for (ExifIfd& primary : chain)
            std::erase_if(primary.subIfds, [](const ExifIfd& sub) { return sub.id == IfdId::Thumbnail; });
    }
    return true;
}

bool CExifInfo::SetXmp(Bytes packet) {
    std::vector<JpegSegment>& kept = m_content.keptSegments;
    const auto old = std::ranges::find_if(kept, IsXmpSegment);
    // Other pages may have packets of their own.
    const std::vector<ExifIfd*> pages = CollectExifIfds(IfdId::Primary, m_content.chains);
    const auto holder = std::ranges::find_if(pages, [](const ExifIfd* page) { return page->Find(ExifTag::Xmp); });
    if (packet.empty()) {
        if (m_content.isTiff && holder != pages.end()) (*holder)->tags.erase(ExifTag::Xmp);
        // GetXmp falls back to this tag, so without its removal an old packet could reappear once
        // the segment is gone.
        if (!m_content.isTiff) RemoveTag(ExifTag::Xmp, IfdId::Primary);
        if (old != kept.end()) kept.erase(old);
    } else if (m_content.isTiff) {
        ExifIfd& page = holder != pages.end() ? **holder : *FindOrAddIfds(IfdId::Primary).front();
        // Most writers store the packet as BYTE, which readers that check the type expect; it stays so.
        const ExifTagValue* stored = page.Find(ExifTag::Xmp);
        const bool bytes = stored && stored->type == ExifType::Byte;
        SetTagValue(page, ExifTag::Xmp, bytes ? ExifType::Byte : ExifType::Undefined, packet);
    } else {
        // Checked before anything changes, so a packet too long for one segment leaves the old one
        // in place.
        if (kXmpSignature.size() + packet.size() > kMaxJpegPayloadSize) return false;
        JpegSegment segment{MakeJpegSegment(JpegMarker::App1, kXmpSignature, packet)};
        (old != kept.end() ? *old : kept.emplace_back()) = std::move(segment);
    }
    return true;
}

void CExifInfo::RemoveTag(uint16_t tag, uint16_t ifd) {
    for (ExifIfd* directory : CollectExifIfds(ifd, m_content.chains)) directory->tags.erase(tag);
}

void CExifInfo::Clear() {
    m_content.chains.clear();
    m_content.iptc.clear();
    // Comes after the chains are cleared and, with no bytes, adds no directory, so they stay
    // empty. Kept segments, and with them a JPEG's XMP packet, survive.
    SetThumbnail({});
}

bool CExifInfo::CopyFrom(const CExifInfo& other) {
    if (m_content.isTiff || other.m_content.isTiff) return false;
    // The directories are replaced even if the result is false for want of a thumbnail. IPTC
    // datasets and kept segments are not copied.
    m_content.chains = other.m_content.chains;
    return !other.GetThumbnail().empty() && SetThumbnail(other.GetThumbnail());
}

}  // namespace KvMetaData
