// One frame of an ID3v2.2, 2.3 or 2.4 tag: its header, and readers and builders for the kinds of payload.
#pragma once

#include <string>
#include <vector>

#include "audio/id3/Header.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace KvMetaData::Id3 {

/// A frame's id in versions 2.3 and 2.4, and in version 2.2. An empty one matches nothing.
struct FrameId {
    std::string_view id4;
    std::string_view id3;

    bool operator==(const FrameId&) const = default;
};

namespace Frames {
inline constexpr FrameId kComment{"COMM", "COM"};
inline constexpr FrameId kPicture{"APIC", "PIC"};
inline constexpr FrameId kPopularimeter{"POPM", "POP"};
inline constexpr FrameId kPrivate{"PRIV", ""};
inline constexpr FrameId kUniqueFileId{"UFID", "UFI"};
inline constexpr FrameId kUserText{"TXXX", "TXX"};
inline constexpr FrameId kUserLink{"WXXX", "WXX"};
inline constexpr FrameId kLyrics{"USLT", "ULT"};
inline constexpr FrameId kObject{"GEOB", "GEO"};
}  // namespace Frames

/// The id of a frame of version 2.3 or 2.4 as readers take it: the sort orders that taggers once wrote into version
/// 2.3 tags as XSOA, XSOP and XSOT are the TSOA, TSOP and TSOT that they write there now.
std::string_view KinId(std::string_view id);

/// What a frame stands for. A tag holds one frame of each kind: one text frame of an id, one user text or link of a
/// description, one comment or lyrics of a language and description, one rating of an e-mail address, one picture or
/// object of a description, one private frame of an owner and content, and so on. Frames that differ in kind are
/// different things, though their ids be the same. The parts of a version 2.3 date are one kind, the date.
struct FrameKind {
    std::string id;
    std::u16string name;
    ByteVector content;

    auto operator<=>(const FrameKind&) const = default;
};

enum class FrameFlag {
    TagAlterPreservation,  // when set, the frame is to be discarded once the tag changes
    FileAlterPreservation,
    ReadOnly,
    Compression,
    Encryption,
    GroupingIdentity,
    Unsynchronisation,
    DataLengthIndicator,
};

inline constexpr uint8_t kNoPictureType = 21;

struct FramePicture {
    std::u16string mimeType;
    std::u16string description;
    Bytes data;  // the image, or the text of a link
};

/// Texts come without their terminator. Bytes that a reader returns are valid until the frame changes.
class ID3v2Frame {
public:
    /// The tag's version must be a known one.
    explicit ID3v2Frame(ID3v2TagState& tag) : m_tag(tag) {}
    ID3v2Frame(const ID3v2Frame&) = delete;
    ID3v2Frame& operator=(const ID3v2Frame&) = delete;

    /// The frame goes on referring to the reader's bytes.
    bool Read(ByteReader& in);
    /// Fails when the payload is too long for the size field.
    bool Write(ByteWriter& out) const;
    /// Becomes a copy of a frame of its own version, or of a version 2.3 or 2.4 frame in a tag of the other one of
    /// these. Flags that the version does not define are left behind.
    void CopyFrom(const ID3v2Frame& other);
    /// Becomes a frame of this version, under `id`, with the content of a frame of any version. False when that
    /// cannot be: version 2.2 has no flags, so a compressed or encrypted frame has no place there.
    bool CopyAs(const ID3v2Frame& other, std::string_view id);

    uint8_t Version() const { return m_tag.header.version; }

    std::string_view GetId() const { return m_id.data(); }
    void SetId(FrameId id);
    /// Compares only as many characters as this version's ids have.
    bool IsId(std::string_view id) const;
    /// Compares whole ids.
    bool Is(FrameId id) const;
    bool IsTextFrame() const;

    size_t GetDataSize() const { return m_payload.size(); }
    size_t GetFrameSize() const;
    /// The payload without unsynchronisation, group byte and data length; empty for an opaque frame.
    Bytes GetData() const;

    bool SupportsFlag(FrameFlag flag) const { return BitOf(flag) != 0; }
    bool GetFlag(FrameFlag flag) const { return (m_flags & BitOf(flag)) != 0; }
    /// False when this version has no such flag.
    bool SetFlag(FrameFlag flag, bool on);
    /// Compressed or encrypted: such a frame is carried along byte for byte but never opened. Flag bits that the
    /// version does not define are not taken to change the payload; taggers set them carelessly, and every reader
    /// opens such frames.
    bool IsOpaque() const { return GetFlag(FrameFlag::Compression) || GetFlag(FrameFlag::Encryption); }

    // The readers give an empty result for a payload that is not what they expect.
    std::u16string GetText() const;
    std::u16string GetUserText(std::u16string_view description) const;
    /// All the texts of a text frame or user text, the description first. Nothing for an unknown encoding.
    std::vector<std::u16string> GetTexts() const;
    Bytes GetOwnerData(std::u16string_view owner) const;
    Bytes GetOwnerBytes(std::string_view owner) const;
    size_t GetOwnerDataSize(std::string_view owner) const { return GetOwnerBytes(owner).size(); }
    /// Three bytes as they are stored.
    std::string_view GetCommentLanguage() const;
    std::u16string GetCommentDescription() const;
    std::u16string GetCommentText() const;
    std::string_view GetPopularimeterEmail() const;
    /// Of a general encapsulated object.
    std::u16string GetObjectDescription() const;
    FrameKind GetKind() const;
    double GetPopularimeterRating() const;
    Bytes GetPopularimeterCounter() const;
    uint8_t GetPictureType() const;
    FramePicture GetPicture() const;

    // The builders refuse a frame of another kind, and leave an opaque frame as it is when given nothing to store.
    bool SetText(std::u16string_view text);
    bool SetUserText(std::u16string_view description, std::u16string_view value);
    bool SetTexts(const std::vector<std::u16string>& texts);
    bool SetUniqueFileId(std::u16string_view owner, std::u16string_view identifier);
    bool SetPrivate(std::string_view owner, Bytes data);
    /// Keeps the description. Without a language it keeps that too, or takes the application's.
    bool SetComment(std::u16string_view text, std::u16string_view language);
    /// Keeps the e-mail address and the play counter.
    bool SetPopularimeter(double rating);
    bool SetPicture(uint8_t pictureType, const FramePicture& picture);

private:
    uint16_t BitOf(FrameFlag flag) const;
    uint16_t DefinedFlags() const;
    /// The payload without unsynchronisation.
    Bytes Plain() const { return GetFlag(FrameFlag::Unsynchronisation) ? Bytes(m_decoded) : m_payload; }
    std::string ChooseCommentLanguage(std::u16string_view language) const;
    /// The plain payload of a frame of the other one of versions 2.3 and 2.4, with its flags already taken over.
    ByteVector ConvertPayload(const ID3v2Frame& other);

    /// The end of every builder.
    bool Store(ByteVector payload);
    void PrepareForUpdate();
    void ApplyFrameUnsynchronisation();

    ID3v2TagState& m_tag;
    std::array<char, 5> m_id{};
    uint16_t m_flags = 0;
    Bytes m_payload;  // as stored: within the tag's bytes, or all of m_built
    ByteVector m_built;
    ByteVector m_decoded;  // only for an unsynchronised frame
};

}  // namespace KvMetaData::Id3
