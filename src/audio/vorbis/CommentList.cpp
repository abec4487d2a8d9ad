/*
 * Converts a comment list between bytes and texts, each text standing behind its 32-bit
 * little-endian length. Parsed texts are views, so the input has to outlive them.
 */
#include "audio/vorbis/CommentList.h"

#include <string>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace KvMetaData {

VorbisCommentList ParseVorbisCommentList(Bytes bytes) {
    ByteReader in(bytes);
    VorbisCommentList list{.vendor = in.Text(in.U32Le())};
    // The count comes from the file, so nothing is reserved for it.
    for (uint32_t left = in.U32Le(); left > 0; --left) {
        const std::string_view comment = in.Text(in.U32Le());
        if (!in.Ok()) break;
        list.comments.push_back(comment);
    }
    list.complete = in.Ok();
    return list;
}

ByteVector BuildVorbisCommentList(std::string_view vendor, std::span<const std::string> comments) {
    ByteWriter out;
    out.U32Le(vendor.size()).Text(vendor).U32Le(comments.size());
    for (const std::string& comment : comments) out.U32Le(comment.size()).Text(comment);
    return out.Take();
}

}  // namespace KvMetaData
