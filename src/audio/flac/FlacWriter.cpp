/*
 * Replaces the metadata blocks of a FLAC stream with a rebuilt run. `WriteFlacTags` walks the old
 * blocks and gives each to `MetadataRebuilder`, which copies it, rebuilds it, drops it or holds it
 * back for `Finish`. The new run is written by one replacement at the end, once all of it is in
 * memory, so a block that cannot be taken over stops the work before that write.
 */
#include "audio/flac/FlacWriter.h"

#include <list>

#include "audio/flac/FlacBlocks.h"
#include "audio/vorbis/CommentTags.h"
#include "audio/vorbis/PictureBlock.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

constexpr VorbisDialect kDialect = VorbisDialect::Flac;

class MetadataRebuilder {
public:
    MetadataRebuilder(const Properties& source, bool ignoreCoverArt)
        : m_source(source), m_ignoreCoverArt(ignoreCoverArt) {}

    bool TakeOver(FlacBlockReader& block) {
        // Old padding is dropped, since `Finish` pads anew to the old size.
        if (block.Type() == FlacBlockType::Padding) return true;
        auto body = block.ReadFlacBlockData();
        m_foundDamage |= !body;
        if (!body) return false;
        // Later comment blocks fall through and are copied unchanged.
        if (block.Type() == FlacBlockType::VorbisComment && !std::exchange(m_hasComments, true)) {
            return RebuildVorbisComment(*body);
        }
        if (block.Type() == FlacBlockType::Picture && !m_ignoreCoverArt) {
            // The parsed picture refers to the body, so both are kept until `AppendPictures`. A
            // picture that does not parse is copied as it is.
            if (auto picture = ParsePictureBlock(*body)) {
                m_oldPictures.push_back(std::move(*picture));
                m_oldPictureBytes.push_back(std::move(*body));
                return true;
            }
        }
        return m_out.AppendFlacBlock(block.Type(), *body);
    }

    std::optional<ByteVector> Finish(uint64_t oldSize, IMetaDataHandler* handler) {
        if (!m_hasComments && !RebuildVorbisComment({})) return std::nullopt;
        if (!m_ignoreCoverArt && !AppendPictures(handler)) return std::nullopt;
        // Padding comes last, as it is measured from what is already there. With 5000 old and 4200
        // new bytes its body is 796, and the audio keeps its place; a larger run simply grows.
        if (!m_out.PadTo(oldSize)) return std::nullopt;
        return m_out.Finish();
    }

    /// Whether a block that it was to take over does not hold what it claims.
    bool FoundDamage() const { return m_foundDamage; }

private:
    /// Without `body`, a new comment block: it takes the values that only an XMP packet can hold too, so that a
    /// second write does not add them.
    bool RebuildVorbisComment(std::optional<Bytes> body) {
        // `complete` is set for the missing block so that it does not count as damage.
        const VorbisCommentList old = body ? ParseVorbisCommentList(*body) : VorbisCommentList{.complete = true};
        m_foundDamage |= !old.complete;
        if (!old.complete) return false;
        std::vector<std::string> comments = UpdateVorbisTags(old.comments, kDialect, m_source);
        return AppendVorbisXmpComment(comments, old.comments, kDialect, m_source) &&
               AppendComments(old.vendor, comments);
    }

    bool AppendComments(std::string_view vendor, std::span<const std::string> comments) {
        // With neither vendor nor comments the block is left out, even if the old file had one.
        if (vendor.empty() && comments.empty()) return true;
        return m_out.AppendFlacBlock(FlacBlockType::VorbisComment, BuildVorbisCommentList(vendor, comments));
    }

    bool AppendPictures(IMetaDataHandler* handler) {
        return std::ranges::all_of(BuildPictureBlocks(m_source, m_oldPictures, handler), [this](const auto& block) {
            return m_out.AppendFlacBlock(FlacBlockType::Picture, block.bytes);
        });
    }

    const Properties& m_source;
    const bool m_ignoreCoverArt;
    FlacBlockWriter m_out;
    bool m_hasComments = false;
    bool m_foundDamage = false;
    std::vector<PictureBlock> m_oldPictures;
    std::list<ReadBuffer> m_oldPictureBytes;  // what those refer to
};

}  // namespace

HRESULT WriteFlacTags(CStream& stream, const Properties& source, IMetaDataHandler* handler, bool ignoreCoverArt) {
    FlacBlockReader blocks(stream);
    if (!blocks.Open()) return DamagedUnlessRefused(stream);
    MetadataRebuilder rebuilder(source, ignoreCoverArt);
    // `Open` already stands on STREAMINFO, so that block is taken over before the first `Next`. It
    // also gives `Finish` the block it needs.
    do {
        if (!rebuilder.TakeOver(blocks)) return rebuilder.FoundDamage() ? DamagedUnlessRefused(stream) : E_FAIL;
    } while (blocks.Next());
    // `Next` also stops at a broken block. Writing then would flag a block as last while others
    // still follow.
    if (!blocks.IsComplete()) return DamagedUnlessRefused(stream);

    const uint64_t oldSize = blocks.End() - blocks.Start();
    const auto area = rebuilder.Finish(oldSize, handler);
    return area && stream.ReplaceRange(blocks.Start(), oldSize, *area) ? S_OK : E_FAIL;
}

}  // namespace KvMetaData
