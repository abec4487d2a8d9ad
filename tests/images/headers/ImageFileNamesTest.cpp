/*
 * Checks that camera raw and HEIF files are told by the extension at the end of the name, in any
 * case, and that no name here counts as both.
 */
#include "images/headers/ImageFileNames.h"

#include <gtest/gtest.h>

namespace KvMetaData::Testing {
namespace {

TEST(ImageFileNames, TellCameraRawAndHeifByTheEndOfTheName) {
    // The dot is part of the match: .j6i alone is raw, while anef and heic, which have none, are
    // neither kind.
    const struct {
        std::u16string_view name;
        bool raw;
        bool heif;
    } cases[] = {
        {u"/photos/a.NEF", true, false}, {u"a.nef", true, false},  {u"a.Cr3", true, false},  {u".j6i", true, false},
        {u"a.nefx", false, false},       {u"anef", false, false},  {u"nef", false, false},   {u"", false, false},
        {u"a.jpg", false, false},        {u"a.HEIC", false, true}, {u"b.heif", false, true}, {u"heic", false, false},
    };
    for (const auto& file : cases) {
        EXPECT_EQ(IsCameraRawExtension(file.name), file.raw) << std::string(file.name.begin(), file.name.end());
        EXPECT_EQ(IsHeicExtension(file.name), file.heif) << std::string(file.name.begin(), file.name.end());
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
