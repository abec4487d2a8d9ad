// What a header reader found in an image file, and the frame that all such readers share.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "lib/Stream.h"

namespace KvMetaData {

/// One image of a file: a frame of an animation, a size of an icon.
struct ImageRecord {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t paletteColours = 0;

    bool operator==(const ImageRecord&) const = default;
};

/// The size of a full palette; 0 for depths that have none.
constexpr uint32_t FullPaletteSize(uint32_t bitsPerPixel) {
    return bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0;
}

/// A stretch of a file.
struct ByteExtent {
    uint64_t offset = 0;
    uint64_t size = 0;
};

/// Values by property name.
struct ImageMetadataMaps {
    std::map<std::u16string, std::string> texts;  // in the ANSI code page
    std::map<std::u16string, int32_t> integers;
    std::map<std::u16string, double> reals;
    std::map<std::u16string, bool> booleans;
    std::map<std::u16string, FILETIME> times;
};

enum class ImageType { Any, Jpeg, Png, Tga, Tiff, Bmp, Wmf, Pnm, Gif, Pcx, Ico, CameraRaw, Heic };

class IImageProperties {
public:
    virtual const std::vector<ImageRecord>& GetImages() const = 0;
    virtual const ImageMetadataMaps& GetProperties() const = 0;
    virtual const char16_t* GetMimeType() const = 0;
    /// Empty when the file has none.
    virtual const ByteVector& GetEmbeddedXmp() const = 0;
    virtual ~IImageProperties() = default;
};

/// A reader does all its work in its constructor, which tells through `ok` whether the content is of its format.
class CImageProperties : public IImageProperties {
public:
    const std::vector<ImageRecord>& GetImages() const final { return m_images; }
    const ImageMetadataMaps& GetProperties() const final { return m_metadata; }
    const ByteVector& GetEmbeddedXmp() const final { return m_xmp; }

protected:
    void AddImageRecord(const ImageRecord& image) { m_images.push_back(image); }

    /// Calls `read(stream, former position)` with the stream at offset 0. The content is accepted, and the position
    /// restored, when that has added a record.
    template <class Read>
    bool ReadFromStart(IStream* source, Read read) {
        CStream stream(source);
        uint64_t position = 0;
        if (!stream.GetPosition(&position) || !stream.SeekTo(0)) return false;
        read(stream, position);
        if (m_images.empty()) return false;
        stream.SeekTo(position);
        return true;
    }

    ImageMetadataMaps m_metadata;
    ByteVector m_xmp;

private:
    std::vector<ImageRecord> m_images;
};

/// Gives a reader class its creator.
template <class Reader, ImageType kType>
class ImageHeader : public CImageProperties {
public:
    /// Null when another type is asked for, or when the content is not of this one.
    static std::unique_ptr<IImageProperties> Create(IStream* stream, ImageType type) {
        if (type != ImageType::Any && type != kType) return nullptr;
        bool ok = false;
        auto reader = std::make_unique<Reader>(stream, &ok);
        return ok ? std::move(reader) : nullptr;
    }
};

}  // namespace KvMetaData
