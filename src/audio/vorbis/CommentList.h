// The list of "KEY=value" comments that FLAC keeps in a metadata block and Ogg in a header packet.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace KvMetaData {

/// The text before the first "=", or all of it.
constexpr std::string_view VorbisCommentKey(std::string_view comment) {
    return comment.substr(0, comment.find('='));
}

/// The text behind the first "=", or none.
constexpr std::string_view VorbisCommentValue(std::string_view comment) {
    return comment.substr(std::min(VorbisCommentKey(comment).size() + 1, comment.size()));
}

/// Refers to the bytes that it was parsed from. The texts are meant to be UTF-8, but are not checked.
struct VorbisCommentList {
    std::string_view vendor;
    std::vector<std::string_view> comments;
    bool complete = false;  // otherwise the comments are those before the damage
};

/// From the vendor length on. Whatever follows the last comment is ignored.
VorbisCommentList ParseVorbisCommentList(Bytes bytes);
ByteVector BuildVorbisCommentList(std::string_view vendor, std::span<const std::string> comments);

}  // namespace KvMetaData
