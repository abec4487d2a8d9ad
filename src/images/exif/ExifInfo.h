// The Exif engine: the metadata of one image in memory, read from its file, changed and written back.
#pragma once

#include <set>

#include "foundation/BufferedStreamReader.h"
#include "images/exif/ExifContent.h"
#include "images/exif/TagDictionary.h"

namespace KvMetaData {

struct ExifTagEntry {
    uint16_t tag;
    uint16_t ifd;
    ExifTagValue value;
};

enum class GpsAxis : uint8_t { Latitude, Longitude };

/// Degrees, minutes and seconds as three RATIONAL components, for 0 to 180 degrees.
ByteVector DegreesToGpsRationals(double degrees);

/// Keeps no hold on the file between calls. Views and pointers that it hands out last until it is changed.
class CExifInfo {
public:
    static constexpr int kAllowUnknownTags = 0;
    static constexpr size_t kMaxThumbnailSize = 64 * KiB;

    struct SerializedSize {
        size_t size;       // of the directories, with the headers and markers around them
        size_t keptBytes;  // of the other JPEG segments
    };

    /// HEIC and camera-RAW files are told by their extension.
    void SetFileName(std::u16string name) { m_fileName = std::move(name); }
    void AddOption(int option) { m_options.insert(option); }

    /// Reads a JPEG, TIFF, HEIC or camera-RAW file from its start. What was found before a failure stays.
    bool Read(CBufferedStreamReader& in, ExifPurpose purpose = ExifPurpose::Rewrite);
    /// Changes the JPEG or TIFF file that was read, once. Refuses, with the file untouched, to lose any of its data.
    bool Save(CStream& file);
    /// Writes a JPEG header up to the start-of-scan marker at the stream's position.
    bool WriteJpeg(CStream& target) const;
    /// Nothing when the directories cannot be written.
    std::optional<SerializedSize> GetSerializedSize() const;
    std::string_view LastError() const { return m_content.lastError; }
    /// Whether the file ends before a directory or strip that it points to, as a file cut short does.
    bool IsCutShort() const { return m_content.isCutShort; }
    /// Whether a rewrite would lose data whose extent cannot be known: an entry of an unknown type, tiles, an embedded
    /// JPEG picture, or the further strips of a thumbnail.
    bool HoldsDataOfUnknownExtent() const { return m_content.hasUnknownExtent || m_content.isThumbnailInStrips; }
    /// Whether the Exif blocks of a JPEG that could be rewritten have grown past what its segments hold.
    bool OutgrowsItsSegments() const;

    bool IsEmpty() const;
    ExifIfdList Directories(uint16_t ifd) const { return CollectExifIfds(ifd, m_content.chains); }
    std::optional<ExifTagValue> GetTag(uint16_t tag, uint16_t ifd, bool iptcFallback = false) const;
    std::vector<ExifTagEntry> EnumerateTags() const;
    static std::optional<ExifTagForm> GetTagInfo(uint16_t tag) { return GetExifTagInfo(tag, ExifType::Undefined); }

    /// Each is empty when the file has none.
    Bytes GetThumbnail() const { return m_content.thumbnail; }
    Bytes GetXmp() const;
    const IptcDatasets& GetIptc() const { return m_content.iptc; }

    /// One for each JPEG frame header or TIFF page.
    const std::vector<ExifImageInfo>& GetSofRecords() const { return m_content.images; }
    /// The picture as the tags describe it.
    std::optional<ExifImageInfo> GetImageInfo() const;
    /// The picture as the file's container shows it, where that says.
    std::optional<TDimension> GetShownSize() const { return m_content.shownSize; }
    int32_t GetMpfImageCount() const { return m_content.mpfImageCount; }
    /// The stereoscopic descriptor.
    std::optional<uint32_t> GetJpsInfo() const { return m_content.stereoDescriptor; }

    /// Sets the little-endian value in every directory with that id, or in a new one.
    bool SetTag(uint16_t tag, uint16_t ifd, ExifType type, Bytes value);
    /// These take the directory from the dictionary. A text gets no terminator.
    bool SetString(uint16_t tag, std::string_view text);
    bool SetLong(uint16_t tag, uint32_t value) { return SetLongArray(tag, {value}); }
    bool SetShort(uint16_t tag, uint16_t value) { return SetShortArray(tag, {value}); }
    bool SetRational(uint16_t tag, ExifRational value) { return SetRationalArray(tag, {value}); }
    bool SetLongArray(uint16_t tag, const std::vector<uint32_t>& values);
    bool SetShortArray(uint16_t tag, const std::vector<uint16_t>& values);
    bool SetRationalArray(uint16_t tag, const std::vector<ExifRational>& values);
    /// The letters N, S, E and W give the signs.
    bool SetGps(double latitude, char latitudeRef, double longitude, char longitudeRef);
    /// One half of the position: its letter and its degrees.
    bool SetGpsCoordinate(GpsAxis axis, double degrees, char direction);
    /// No bytes remove the thumbnail, or the packet.
    bool SetThumbnail(Bytes jpeg);
    bool SetXmp(Bytes packet);

    void RemoveTag(uint16_t tag, uint16_t ifd = IfdId::Any);
    /// Drops the directories, the thumbnail and the IPTC datasets.
    void Clear();
    /// Takes the directories and the thumbnail of another JPEG; false also when it has no thumbnail.
    bool CopyFrom(const CExifInfo& other);

private:
    bool ReadByKind(CBufferedStreamReader& in);
    bool CanRewrite() const;
    bool SetKnownTag(uint16_t tag, ExifType type, Bytes value);
    std::vector<ExifIfd*> FindOrAddIfds(uint16_t ifd);

    ExifContent m_content;
    std::u16string m_fileName;
    std::set<int> m_options;
};

}  // namespace KvMetaData
