// A file in memory with a tag handle on it.
#pragma once

#include "mp4tags/TagBoxes.h"
#include "mp4tags/adapter/Mp4Tag.h"
#include "support/Harness.h"

namespace KvMetaData::Testing::TagBoxes {

// Opens an MP4 tag handle on a stream in memory, so that a test can chain edits, save them and
// check either the stream's bytes or the tags that the handle reports. The calls that open, edit
// and save share one error buffer.
class TagFile {
public:
    explicit TagFile(Bytes bytes) : stream(MakeRef<TestStream>(bytes)) {
        Mp4TagHandle* opened = nullptr;
        Mp4TagOpenStream(&opened, stream.Get(), kMp4TagReadWrite, error);
        m_handle.reset(opened);
    }

    operator Mp4TagHandle*() const { return m_handle.get(); }
    const ByteVector& Contents() const { return stream->Contents(); }

    /// The values of each field, joined by "|".
    Facts Tags() const {
        Facts tags;
        for (uint32_t entry = 0; entry < Mp4TagGetEntryCount(*this); ++entry) {
            std::string& text = tags[Mp4TagGetEntryName(*this, entry)];
            for (uint32_t i = 0; i < Mp4TagGetValueCount(*this, entry); ++i) {
                // The separator goes before each value but the first: "a" and "b" give "a|b", and
                // a single "a" stays bare.
                text.append(i ? "|" : "").append(Mp4TagGetValue(*this, entry, i));
            }
        }
        return tags;
    }

    TagFile& Set(const char* name, const std::string& value) {
        EXPECT_EQ(Mp4TagSetChapterValue(*this, 0, name, value.c_str(), 0, error), 0) << error;
        return *this;
    }

    TagFile& Remove(const char* name) {
        EXPECT_EQ(Mp4TagRemoveChapterEntry(*this, 0, Mp4TagFindChapterEntry(*this, 0, name), error), 0) << error;
        return *this;
    }

    /// The reason of a failure, or nothing.
    std::string TrySave(bool allowRewrite = true) {
        return Mp4TagSave(*this, 0, allowRewrite, error) == 0 ? "" : error;
    }

    ByteVector Save(bool allowRewrite = true) {
        // A failed save puts its reason in the test's output but doesn't stop the test: the caller
        // still gets the stream's current bytes.
        EXPECT_EQ(TrySave(allowRewrite), "");
        return Contents();
    }

    // Declared before m_handle and so destroyed after it: the stream reference outlasts the handle
    // opened on it.
    Ref<TestStream> stream;
    char error[kMp4TagErrorSize] = "";

private:
    Mp4TagHandleHolder m_handle;
};

}  // namespace KvMetaData::Testing::TagBoxes
