// The readers of the image formats that say everything in their first few bytes.
#pragma once

#include "images/headers/ImageProperties.h"

namespace KvMetaData {

/// A bitmap file, or a bitmap without file header at the stream's position.
class CBMPHeader final : public ImageHeader<CBMPHeader, ImageType::Bmp> {
public:
    CBMPHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return u"image/bmp"; }
};

/// Icons and cursors.
class CICOHeader final : public ImageHeader<CICOHeader, ImageType::Ico> {
public:
    CICOHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return m_isIcon ? u"image/x-icon" : u"image/x-cur"; }

private:
    bool m_isIcon = true;
};

class CPCXHeader final : public ImageHeader<CPCXHeader, ImageType::Pcx> {
public:
    CPCXHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return u"image/pcx"; }
};

class CTGAHeader final : public ImageHeader<CTGAHeader, ImageType::Tga> {
public:
    CTGAHeader(IStream* stream, bool* ok);
    const char16_t* GetMimeType() const override { return u"image/x-tga"; }
};

/// Placeable and enhanced metafiles.
class CWMFHeader final : public ImageHeader<CWMFHeader, ImageType::Wmf> {
public:
    enum class Kind { None, Wmf, Emf };

    CWMFHeader(IStream* stream, bool* ok);
    Kind GetKind() const { return m_kind; }
    const char16_t* GetMimeType() const override { return GetKind() == Kind::Emf ? u"image/x-emf" : u"image/x-wmf"; }

private:
    Kind m_kind = Kind::None;
};

class CPNMHeader final : public ImageHeader<CPNMHeader, ImageType::Pnm> {
public:
    enum class Kind { None, Bitmap, Graymap, Pixmap };

    CPNMHeader(IStream* stream, bool* ok);
    Kind GetKind() const { return m_kind; }
    const char16_t* GetMimeType() const override;

private:
    Kind m_kind = Kind::None;
};

}  // namespace KvMetaData
