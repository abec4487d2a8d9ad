#include "streams/ogg/Rewrite.h"

#include "base/ByteWriter.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kFramingByte = 0x01;
constexpr size_t kMaxLineLength = 1024;
constexpr size_t kMaxTextPacketSize = 15 * KiB;

std::string_view TakeLine(std::string_view& text) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    return line.substr(0, kMaxLineLength);
}

bool BeginsWithHeader(const OggPageInfo& page, std::string_view signature) {
    const Bytes packet = page.FirstPacket();
    return !page.continued && packet.size() > signature.size() && StartsWith(packet, signature);
}

// However far away it is.
bool ReadWholePage(OggDemuxContext& context, OggPageInfo& page) {
    while (OggReadPage(context, page, UINT64_MAX) != kOggFailed) {
        OggReadPageBody(context, page);
        if (page.IsWhole()) return true;
        context.position = page.offset + kOggCapturePattern.size();
    }
    return false;
}

// Up to `end`, or to the end of the input.
void CopyBytes(OggInput& input, uint64_t position, uint64_t end, const OggPageSink& sink) {
    for (Bytes block; position < end; position += block.size()) {
        block = input.At(position, std::min(end - position, kOggWindowSize));
        if (block.empty()) return;
        sink(block);
    }
}

// Turns the pages of the input, one by one, into those of the output.
class CommentRewriter {
public:
    explicit CommentRewriter(Bytes packet) : m_packet(packet) {}

    bool IsInsideOldPacket() const { return m_state == State::Dropping; }
    bool IsBroken() const { return m_state == State::Broken; }
    bool ShiftsLaterPages() const { return m_state == State::Renumbering && m_shift != 0; }
    bool Owns(const OggPageInfo& page) const { return page.serial == m_serial; }

    void Process(const OggPageInfo& page, const OggPageSink& sink) {
        // A later link of a chain may use the same serial number again.
        if (m_state == State::Renumbering && Owns(page) && page.firstPage) m_state = State::Done;

        if (m_state == State::Searching && BeginsWithHeader(page, kVorbisCommentSignature)) {
            ReplacePacket(page, sink);
        } else if (m_state == State::Dropping && Owns(page)) {
            DropRestOfPacket(page, sink);
        } else {
            ByteVector copy = ToVector(page.bytes);
            OggStampPage(copy, page.sequence + (m_state == State::Renumbering && Owns(page) ? m_shift : 0));
            sink(copy);
        }
    }

private:
    enum class State { Searching, Dropping, Renumbering, Done, Broken };

    void ReplacePacket(const OggPageInfo& page, const OggPageSink& sink) {
        m_serial = page.serial;
        m_state = page.completePackets == 0 ? State::Dropping : State::Renumbering;
        std::vector<Bytes> packets = page.Pieces();
        packets.front() = m_packet;
        --m_shift;
        Emit(page, packets, std::max<size_t>(page.completePackets, 1), sink);
    }

    void DropRestOfPacket(const OggPageInfo& page, const OggPageSink& sink) {
        if (!page.continued && page.PieceCount() > 0) {
            m_state = State::Broken;
            return;
        }
        --m_shift;
        if (page.completePackets == 0) return;
        m_state = State::Renumbering;
        std::vector<Bytes> packets = page.Pieces();
        if (packets.size() > 1 || page.lastPage)
            Emit(page, std::span(packets).subspan(1), page.completePackets - 1, sink);
    }

    // Writes as many pages in place of `page` as the packets need.
    void Emit(const OggPageHeader& page, std::span<Bytes> packets, size_t complete, const OggPageSink& sink) {
        OggPageHeader header = page;
        header.continued = false;
        do {
            const OggLacing lacing = OggBuildLacing(packets, complete);
            const size_t ended = std::min(lacing.packetsWritten, complete);
            complete -= ended;
            // The old granule position belongs to the last packet that ends; all before it are headers.
            header.granule = ended == 0 ? kOggNoGranule : complete == 0 ? std::max<int64_t>(page.granule, 0) : 0;
            header.lastPage = page.lastPage && lacing.packetsWritten == packets.size();
            header.sequence = page.sequence + ++m_shift;
            sink(OggWritePage(header, packets, lacing));

            packets = packets.subspan(lacing.packetsWritten);
            header.firstPage = false;
            header.continued = lacing.partialBytes > 0;
            if (header.continued) packets.front() = packets.front().subspan(lacing.partialBytes);
        } while (!packets.empty());
    }

    Bytes m_packet;
    State m_state = State::Searching;
    uint32_t m_serial = 0;
    uint32_t m_shift = 0;  // pages written less pages taken, modulo 2^32
};

// Passes on the page that was just read, behind the bytes that lie between `copied` and it.
void CopyThrough(OggDemuxContext& context, OggPageInfo& page, uint64_t& copied, CommentRewriter& rewriter,
                 const OggPageSink& sink) {
    CopyBytes(context.input, copied, page.offset, sink);
    OggReadPageBody(context, page);  // the copying may have replaced the bytes in view
    if (page.IsWhole()) rewriter.Process(page, sink);
    copied = page.offset + page.pageSize;
}

std::optional<OggReplacement> RewriteCommentPages(OggDemuxContext& context, uint32_t serial,
                                                  CommentRewriter& rewriter) {
    OggPageInfo page;
    do {
        if (!ReadWholePage(context, page)) return std::nullopt;
    } while (page.serial != serial || !BeginsWithHeader(page, kVorbisCommentSignature));

    OggReplacement pages{.offset = page.offset};
    const OggPageSink collect = [&](Bytes bytes) { Append(pages.bytes, bytes); };
    uint64_t copied = page.offset;
    do {
        CopyThrough(context, page, copied, rewriter, collect);
    } while (rewriter.IsInsideOldPacket() && ReadWholePage(context, page));

    if (rewriter.IsInsideOldPacket() || rewriter.IsBroken()) return std::nullopt;
    pages.oldSize = copied - pages.offset;
    return pages;
}

// Reads up to the second page of the first Vorbis stream.
bool FindCommentPage(OggDemuxContext& context, OggPageInfo& page) {
    if (!ReadWholePage(context, page)) return false;
    const uint32_t firstSerial = page.serial;
    while (!BeginsWithHeader(page, kVorbisIdentificationSignature)) {
        if (!ReadWholePage(context, page) || page.serial == firstSerial) return false;
    }
    const uint32_t serial = page.serial;
    while (ReadWholePage(context, page)) {
        if (page.serial == serial) return BeginsWithHeader(page, kVorbisCommentSignature);
    }
    return false;
}

}  // namespace

ByteVector OggBuildCommentPacket(Bytes content) {
    if (content.empty()) return {};
    ByteWriter out;
    out.Reserve(content.size() + 2);
    return out.U8(kOggCommentPacketType).Put(content).U8(kFramingByte).Take();
}

ByteVector OggBuildCommentPacket(std::string_view text) {
    const std::string_view vendor = TakeLine(text);
    if (vendor.empty()) return {};
    ByteWriter out;
    out.Text(kVorbisCommentSignature).U32Le(vendor.size()).Text(vendor);
    const size_t countOffset = out.Size();
    out.U32Le(0);

    uint32_t count = 0;
    for (std::string_view comment; !(comment = TakeLine(text)).empty(); ++count) {
        out.U32Le(comment.size()).Text(comment);
        if (out.Size() > kMaxTextPacketSize) return {};
    }
    return out.PatchLe(countOffset, count, sizeof count).U8(kFramingByte).Take();
}

int OggRewriteComments(OggDemuxContext& context, Bytes packet, const OggPageSink& sink) {
    if (packet.empty()) return kOggFailed;
    CommentRewriter rewriter(packet);
    uint64_t copied = context.position;
    for (OggPageInfo page; ReadWholePage(context, page);) CopyThrough(context, page, copied, rewriter, sink);
    CopyBytes(context.input, copied, UINT64_MAX, sink);
    return context.input.HasFailed() || rewriter.IsInsideOldPacket() || rewriter.IsBroken() ? kOggFailed : kOggOk;
}

std::optional<OggCommentEdit> OggPlanCommentEdit(OggDemuxContext& context, uint32_t serial, Bytes packet) {
    if (packet.empty()) return std::nullopt;
    CommentRewriter rewriter(packet);
    auto pages = RewriteCommentPages(context, serial, rewriter);
    if (!pages) return std::nullopt;

    OggCommentEdit edit{std::move(*pages)};
    OggPageInfo page;
    const OggPageSink keepStamp = [&](Bytes renumbered) {
        OggStamp stamp{.offset = page.offset - edit.pages.oldSize + edit.pages.bytes.size() + kOggStampOffset};
        std::ranges::copy(renumbered.subspan(kOggStampOffset, kOggStampSize), stamp.bytes.begin());
        edit.stamps.push_back(stamp);
    };
    while (rewriter.ShiftsLaterPages() && ReadWholePage(context, page)) {
        if (rewriter.Owns(page)) rewriter.Process(page, keepStamp);
    }
    if (context.input.HasFailed()) return std::nullopt;
    return edit;
}

std::optional<OggReplacement> OggBuildCommentPage(OggDemuxContext& context, Bytes packet) {
    if (packet.empty() || !context.input.Size()) return std::nullopt;
    context.position = 0;
    context.unfinished.clear();
    OggPageInfo page;
    if (!FindCommentPage(context, page) || page.completePackets == 0) return std::nullopt;

    std::vector<Bytes> packets = page.Pieces();
    packets.front() = packet;
    const OggLacing lacing = OggBuildLacing(packets, page.completePackets);
    if (lacing.packetsWritten < packets.size()) return std::nullopt;
    OggReplacement replacement{page.offset, page.pageSize, OggWritePage(page, packets, lacing)};
    if (OggReadPage(context, page) != kOggFailed) replacement.oldSize = page.offset - replacement.offset;
    return replacement;
}

}  // namespace KvMetaData
