/*
 * Judges from a file's structure whether the XMP toolkit should open it, and whether it may
 * rewrite it. Most formats have a walk that finds the places where a packet may lie and hands what
 * it finds to a nesting check; PNG and JPEG 2000 count as likely without one. The findings gather
 * in a presence that only rises and a wholeness flag that only falls, so `Of` must run before
 * `IsIntact` means anything. An update needs both answers and, for QuickTime, a stricter check of
 * the box tree first.
 */
#include "images/xmp/XmpSurvey.h"

#include <utility>

#include "base/BoxPrefix.h"
#include "base/ByteReader.h"
#include "base/Guid.h"
#include "images/headers/GifHeader.h"
#include "platform/asf/Objects.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

constexpr size_t kLargeBoxHeader = 16;
constexpr size_t kLargestBoxHeader = kLargeBoxHeader + sizeof(GUID);  // of type 'uuid'

/// Walks the places where the toolkit's handlers look for a packet.
class Survey {
public:
    explicit Survey(CStream& stream) : m_stream(stream), m_fileSize(uint64_t(std::max<int64_t>(stream.GetSize(), 0))) {}

    XmpPresence Of(XmpFileFormat format) {
        switch (format) {
            case XmpFileFormat::Gif: WalkGif(); break;
            case XmpFileFormat::Asf: WalkAsf(); break;
            case XmpFileFormat::QuickTime: WalkBoxes(0, m_fileSize, 0); break;
            case XmpFileFormat::Flv: WalkFlv(); break;
            case XmpFileFormat::Png:
            case XmpFileFormat::Jpeg2000: Note(XmpPresence::Likely); break;
        }
        // Asked after the walk, since the walks do not check their reads one by one: a failed
        // stream overrides whatever they noted.
        return m_stream.HasFailed() ? XmpPresence::Unsafe : m_presence;
    }

    // Only the ASF and FLV walks clear this. For QuickTime, `AreBoxesWhole` does that work.
    bool IsIntact() const { return m_isIntact; }

private:
    // Relies on the order of the enumerators: a later `Likely` cannot hide an earlier `Unsafe`.
    void Note(XmpPresence presence) { m_presence = std::max(m_presence, presence); }

    void NotePacket(uint64_t offset, uint64_t size) {
        Note(IsNestedTooDeeply(m_stream.ReadAt(offset, size)) ? XmpPresence::Unsafe : XmpPresence::Likely);
    }

    void WalkGif() {
        bool ok = false;
        const CGIFHeader gif(m_stream.Get(), &ok);
        if (gif.StreamFailed()) Note(XmpPresence::Unsafe);
        for (const ByteExtent& extension : gif.XmpExtensions()) NotePacket(extension.offset, extension.size);
    }

    /// The toolkit allocates whatever size the packet or an object of the header claims. A file without its data
    /// object, cut short behind the header, it answers as written without storing the packet.
    void WalkAsf() {
        constexpr GUID kXmpObject = "BE7ACFCB-97A9-42E8-9C71-999491E3AFAC"_guid;

        bool hasData = false;
        for (uint64_t position = 0; position < m_fileSize;) {
            const Asf::ObjectHeader object = Asf::ParseObjectHeader(m_stream.ReadAt<Asf::kObjectHeaderSize>(position));
            // A size below that of the object header would stall the walk or wrap the subtraction
            // for the packet. A bad size rules out reading only in the first object or the packet
            // itself; elsewhere it only rules out an update.
            if (object.size < Asf::kObjectHeaderSize || !Fits(position, object.size, m_fileSize)) {
                if (position == 0 || object.id == kXmpObject) Note(XmpPresence::Unsafe);
                m_isIntact = false;
                return;
            }
            if (object.id == kXmpObject) {
                NotePacket(position + Asf::kObjectHeaderSize, object.size - Asf::kObjectHeaderSize);
            } else if (object.id == Asf::ObjectId::Header) {
                WalkAsfHeader(m_stream.ReadAt(position, object.size));
            }
            hasData |= object.id == Asf::ObjectId::Data;
            position += object.size;
        }
        m_isIntact = m_isIntact && hasData;
    }

    void WalkAsfHeader(Bytes header) {
        const Asf::ObjectList children = Asf::ListObjects(Slice(header, Asf::kHeaderPrefixSize));
        bool isWhole = children.tail.empty();
        // Only the header extension has its own list of objects checked; other children merely
        // have to fit the header.
        for (const Asf::Object& child : children.objects) {
            if (child.id != Asf::ObjectId::HeaderExtension) continue;
            isWhole = isWhole && Asf::ListObjects(Slice(child.bytes, Asf::kExtensionPrefixSize)).tail.empty();
        }
        if (isWhole) return;
        Note(XmpPresence::Unsafe);
        m_isIntact = false;
    }

    // `parent` is 0 at the top level. The walk descends only from there into moov and from moov
    // into udta, which bounds the recursion.
    void WalkBoxes(uint64_t position, uint64_t end, FourCC parent) {
        constexpr std::string_view kXmpUuid = "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC";

        while (position < end) {
            const auto header = m_stream.ReadAt<kLargestBoxHeader>(position);
            ByteReader in(header);
            const auto box = TakeBoxPrefix(in, end - position);
            if (!box) return;
            // A box that claims more than is left is cut to fit, so a packet in a truncated last
            // box is still looked at.
            const uint64_t size = std::min(box->size, end - position);
            // `Accept` also moves the reader past the UUID, so the position below is where the
            // payload starts: 24 bytes into the box with an 8-byte prefix.
            const bool isPacket = parent == "udta"_4cc ? box->type == "XMP_"_4cc
                                                       : parent == 0 && box->type == "uuid"_4cc && in.Accept(kXmpUuid);
            // Keeps the payload size from wrapping: a uuid box of 20 bytes cannot hold its 24
            // bytes of header.
            if (size < in.Position()) return;

            if (isPacket) NotePacket(position + in.Position(), size - in.Position());
            if (parent == 0 ? box->type == "moov"_4cc : parent == "moov"_4cc && box->type == "udta"_4cc) {
                WalkBoxes(position + in.Position(), position + size, box->type);
            }
            position += size;
        }
    }

    /// The packet is a script tag among those of time 0.
    void WalkFlv() {
        constexpr size_t kTagHeaderSize = 11;
        constexpr size_t kBackPointerSize = 4;
        constexpr size_t kEmptyTagSize = kTagHeaderSize + kBackPointerSize;
        constexpr uint8_t kScriptTag = 18;
        constexpr uint8_t kString = 2;
        constexpr size_t kStringHeaderSize = 3;
        // A string marker, the length 9 and the name, 12 bytes together. The `sv` suffix keeps the
        // zero byte from ending the text.
        constexpr std::string_view kXmpName = "\x02\0\x09onXMPData"sv;

        // With a header of 9 bytes the first tag starts at 13, after the back pointer that
        // precedes it.
        uint64_t position = LoadBe<uint32_t>(m_stream.ReadAt<4>(5)) + kBackPointerSize;  // behind the file header
        while (position < m_fileSize) {
            const auto header = m_stream.ReadAt<kTagHeaderSize + kXmpName.size()>(position);
            ByteReader in(header);
            const uint8_t type = in.U8();
            const uint32_t size = in.U24Be();
            // FLV stores the top byte of the time last, so this is not the true value, but it is
            // zero exactly when the time is.
            const uint32_t time = in.U32Be();
            in.Skip(3);  // stream id
            // Leaves the wholeness flag as it is: tags from here on are not checked.
            if (time != 0) return;
            if (type == 0 && size == 0) {
                // Zeros read as empty tags of 15 bytes each, and a run of them is skipped in one
                // call. If that moves nothing, the step at the end of the loop still advances.
                const uint64_t start = std::exchange(position, m_stream.SkipZeros(position, m_fileSize, kEmptyTagSize));
                if (position != start) continue;
            }
            if (type == kScriptTag) {
                // The toolkit subtracts the name from the size, and allocates the difference.
                const Bytes data = in.Rest();
                const bool isNamed = LoadBe<uint8_t>(data) == kString;
                // A name of length 9 needs a size of at least 12; with less, the difference would
                // fall below zero.
                if (isNamed && size < kStringHeaderSize + LoadBe<uint16_t>(data, 1)) Note(XmpPresence::Unsafe);
                if (in.Accept(kXmpName)) NoteScriptValue(position + kTagHeaderSize, size);
            }
            position += kEmptyTagSize + size;
        }
        // A last tag that is cut short carries the position past the end of the file, and stray
        // bytes read as a tag usually do too.
        m_isIntact = position == m_fileSize;
    }

    void NoteScriptValue(uint64_t offset, uint32_t size) {
        constexpr std::string_view kKey = "liveXML";
        constexpr uint8_t kLongString = 12;

        // The size comes from a 24-bit field, so this reads less than 16 MiB.
        const ByteVector data = m_stream.ReadAt(offset, size);
        const size_t key = AsText(data).find(kKey);
        if (key == std::string_view::npos) return;
        ByteReader in(Slice(data, key + kKey.size()));
        // A long string has a 4-byte length, anything else is read as having 2. With the key at
        // 20, a short string's text starts at 20 + 7 + 1 + 2 = 30.
        const uint32_t length = in.U8() == kLongString ? in.U32Be() : in.U16Be();
        if (length > in.Remaining()) return Note(XmpPresence::Unsafe);
        NotePacket(offset + size_t(in.Rest().data() - data.data()), length);
    }

    CStream& m_stream;
    const uint64_t m_fileSize;
    XmpPresence m_presence = XmpPresence::None;
    bool m_isIntact = true;
};

/// The toolkit cuts stray bytes off a movie as it opens it, and rebuilds the tracks without what does not fit them. A
/// file of two movie boxes is no whole movie either: readers and the toolkit need not take the same one.
bool AreBoxesWhole(CStream& stream, uint64_t position, uint64_t end, int depth) {
    constexpr FourCC kParents[] = {"moov"_4cc, "trak"_4cc, "edts"_4cc, "mdia"_4cc, "minf"_4cc, "dinf"_4cc, "stbl"_4cc};
    // The depth of stbl along moov, trak, mdia, minf, stbl, counted from 0. A parent box any
    // deeper fails the check, which also bounds the recursion.
    constexpr int kSampleTableDepth = 4;
    constexpr uint64_t kTerminatorSize = 4;

    bool hasMovie = false;
    while (position < end) {
        const auto header = stream.ReadAt<kLargeBoxHeader>(position);
        // Inside a parent, a zero size is accepted only as a terminator that fills the last 4
        // bytes exactly.
        if (depth > 0 && LoadBe<uint32_t>(header) == 0) return end - position == kTerminatorSize;
        ByteReader in(header);
        const auto box = TakeBoxPrefix(in, end - position);
        // Unlike `WalkBoxes`, which cuts an overlong box to fit, this refuses it.
        if (!box || !Fits(position, box->size, end)) return false;
        if (depth == 0 && box->type == "moov"_4cc && std::exchange(hasMovie, true)) return false;

        if (std::ranges::count(kParents, box->type) > 0 &&
            (depth > kSampleTableDepth ||
             !AreBoxesWhole(stream, position + box->headerSize, position + box->size, depth + 1))) {
            return false;
        }
        position += box->size;
    }
    return true;
}

}  // namespace

XmpPresence SurveyXmp(CStream& stream, XmpFileFormat format) {
    return Survey(stream).Of(format);
}

bool IsSafeToUpdate(CStream& stream, XmpFileFormat format) {
    if (format == XmpFileFormat::QuickTime && !AreBoxesWhole(stream, 0, uint64_t(stream.GetSize()), 0)) return false;
    Survey survey(stream);
    return survey.Of(format) != XmpPresence::Unsafe && survey.IsIntact();
}

}  // namespace KvMetaData
