// The CD-Text of one disc, decoded. Each code unit of a text is one byte of the disc's character set.
#pragma once

#include <memory>
#include <string>

#include "audio/cd/CdTextPack.h"

namespace KvMetaData::Cd {

/// Tracks are counted from 0. Outside their range a getter gives the empty text or 0, and a setter false.
class CAbstractCDTextInfo {
public:
    virtual ~CAbstractCDTextInfo() = default;

    virtual const char16_t* GetAlbumTitle() const = 0;
    virtual const char16_t* GetAlbumPerformer() const = 0;
    virtual int GetTrackCount() const = 0;
    virtual const char16_t* GetTrackTitle(int index) const = 0;
    virtual const char16_t* GetTrackPerformer(int index) const = 0;
    /// Built on the first call; later changes to the texts do not show in them.
    virtual const uint8_t* GetPacks(int* byteCount) const = 0;
    /// The settings for building packs, and whether they are valid; those of a disc that was read are not.
    virtual bool GetSizeInfo(int* /*language*/, int* /*reserved*/, int* /*doubleByteBlock*/) const { return false; }
    virtual bool AddTrack(const char16_t* title, const char16_t* performer, const char16_t* extraText,
                          int extraValue) = 0;
    virtual bool InsertTrack(const char16_t* title, const char16_t* performer, int index, const char16_t* extraText,
                             int extraValue) = 0;
    virtual std::unique_ptr<CAbstractCDTextInfo> Clone() const { return nullptr; }
    virtual int GetAlbumExtraValue() const = 0;
    virtual const char16_t* GetAlbumExtraText() const = 0;
    virtual int GetTrackExtraValue(int index) const = 0;
    virtual const char16_t* GetTrackExtraText(int index) const = 0;
    /// Changes nothing while the settings are not valid.
    virtual bool SetSizeInfo(int language, int reserved, int doubleByteBlock) = 0;
    virtual bool SetTrackPerformer(int index, const char16_t* text) = 0;
};

class CDTextInfo final : public CAbstractCDTextInfo {
public:
    CDTextInfo(int language, int reserved, int doubleByteBlock) : m_settings{language, reserved, doubleByteBlock} {}

    /// Keeps only the settings, which become valid.
    void Reset();
    /// A null extra text and an extra value of 0 leave the old ones. Returns `extraValue`.
    int SetAlbumInfo(const char16_t* title, const char16_t* performer, const char16_t* extraText, int extraValue);

    /// Decodes the block of the most suitable language in a drive's response.
    bool ParseCdTextPacks(Bytes response);
    /// The packs are in the order of their blocks and sequence numbers.
    bool ParseCdTextBlock(size_t block, const CdTextPackList& packs);
    /// Of the block that was parsed: the number of the track with index 0, and whether its texts are double-byte.
    int GetFirstTrackNumber() const { return m_firstTrack; }
    bool HasDoubleByteTexts() const { return m_doubleByteTexts; }

    const char16_t* GetAlbumTitle() const override { return m_album.title.c_str(); }
    const char16_t* GetAlbumPerformer() const override { return m_album.performer.c_str(); }
    int GetTrackCount() const override { return int(m_tracks.size()); }
    const char16_t* GetTrackTitle(int index) const override { return Track(index).title.c_str(); }
    const char16_t* GetTrackPerformer(int index) const override { return Track(index).performer.c_str(); }
    const uint8_t* GetPacks(int* byteCount) const override;
    bool GetSizeInfo(int* language, int* reserved, int* doubleByteBlock) const override;
    bool AddTrack(const char16_t* title, const char16_t* performer, const char16_t* extraText, int extraValue) override;
    bool InsertTrack(const char16_t* title, const char16_t* performer, int index, const char16_t* extraText,
                     int extraValue) override;
    /// The copy's settings are valid. Null when memory runs out.
    std::unique_ptr<CAbstractCDTextInfo> Clone() const override;
    int GetAlbumExtraValue() const override { return m_album.extraValue; }
    const char16_t* GetAlbumExtraText() const override { return m_album.extraText.c_str(); }
    int GetTrackExtraValue(int index) const override { return Track(index).extraValue; }
    const char16_t* GetTrackExtraText(int index) const override { return Track(index).extraText.c_str(); }
    bool SetSizeInfo(int language, int reserved, int doubleByteBlock) override;
    bool SetTrackPerformer(int index, const char16_t* text) override;

private:
    struct Entry {
        std::u16string title;
        std::u16string performer;
        std::u16string extraText;
        int extraValue = 0;
    };

    struct Settings {
        int language;
        int reserved;
        int doubleByteBlock;
    };

    bool HasTrack(int index) const { return index >= 0 && index < GetTrackCount(); }
    const Entry& Track(int index) const;

    Entry m_album;
    std::vector<Entry> m_tracks;
    Settings m_settings;
    bool m_settingsValid = true;
    int m_firstTrack = 1;
    bool m_doubleByteTexts = false;
    mutable ByteVector m_packCache;
};

}  // namespace KvMetaData::Cd
