// Walking the children of a box and getting at a box's body, within the bounds of the parent and of the file.
#pragma once

#include "base/Table.h"
#include "mp4container/ContainerFile.h"

namespace KvMetaData::Mp4 {

/// What becomes of a child that claims to end after its parent.
enum class Overrun { EndsWalk, IsCut };

/// Reads the header of the next child. False at the parent's end and at anything that is no box within it.
inline bool NextChild(ContainerFile& file, const BoxHeader& parent, Overrun overrun, BoxHeader& child) {
    const uint64_t left = file.io.LeftBefore(parent.End());
    if (left == 0) return false;
    if (left >= kBoxHeaderSize && file.boxesLeft > 0 && !Failed(ReadBoxHeader(file.io, child, parent.End()))) {
        --file.boxesLeft;
        if (overrun == Overrun::IsCut) child.size = std::min(child.size, left);
        if (child.size <= left && file.io.Tell() <= child.End()) return true;
    }
    file.NoteLoss();
    return false;
}

/// Calls `visit` with the position at the body of each child. Only a failure of `visit` is reported.
Status ForEachChild(ContainerFile& file, const BoxHeader& parent, Overrun overrun, const auto& visit) {
    for (BoxHeader child; NextChild(file, parent, overrun, child); SkipToBoxEnd(file.io, child)) {
        if (const Status status = visit(child); Failed(status)) return status;
    }
    return Status::Ok;
}

inline Status SkipUnknownBox(ContainerFile& file, const BoxHeader& box) {
    return IsOneOf(box.type, "free"_4cc, "skip"_4cc, "wide"_4cc) ? Status::Ok : file.NoteLoss();
}

/// Hands the rest of the box to `parse`. The bytes are valid until the file is read again.
Status ParseBody(ContainerFile& file, const BoxHeader& box, const auto& parse) {
    const std::optional<Bytes> body = file.io.View(file.io.LeftBefore(box.End()));
    if (!body) return Status::IoFailure;
    BoxReader in(file, *body);
    return parse(in);
}

/// The next `size` bytes of the box, or as many as it has.
inline BoxReader ReadStartOfBody(ContainerFile& file, const BoxHeader& box, uint64_t size) {
    const std::optional<Bytes> start = file.io.View(std::min(size, file.io.LeftBefore(box.End())));
    if (!start) file.NoteLoss();
    return BoxReader(file, start.value_or(Bytes()));
}

/// In an update, notes a loss unless `write` gives back the `original` bytes (after a header of `skipped` bytes).
void CheckRewrite(ContainerFile& file, Bytes original, const auto& write, size_t skipped = 0) {
    if (file.mode != ContainerMode::Update) return;
    BoxWriter out(file);
    if (Failed(write(out)) || !Equal(Slice(out.View(), skipped), original)) file.NoteLoss();
}

}  // namespace KvMetaData::Mp4
