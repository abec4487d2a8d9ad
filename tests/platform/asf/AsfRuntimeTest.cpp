/*
 * Runs the ASF reader and the metadata editor over files put together byte by byte. One helper
 * lists the samples of a file's first stream; another opens a file in an editor, applies one
 * change and flushes it. The editing tests then parse the file anew from disk, so they judge what
 * was written and not what the editor remembers. The last test makes saving fail in several ways
 * and compares the whole file with its original.
 */
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "platform/SystemError.h"
#include "platform/asf/AsfBuilder.h"
#include "platform/asf/Runtime.h"
#include "support/Harness.h"

namespace KvMetaData::Testing::AsfBytes {
namespace {

using SampleList = std::vector<std::pair<uint32_t, int64_t>>;  // length and milliseconds

SampleList SamplesOf(Bytes file) {
    SyncReader reader;
    EXPECT_EQ(reader.OpenStream(*MakeRef<TestStream>(file)), S_OK);
    // Throws when no stream was found, which ends the test instead of passing off a failed opening
    // as an empty list.
    SampleReader samples = reader.ReadSamples(reader.Streams().at(0));
    SampleList list;
    while (const auto sample = samples.GetNextSample()) list.emplace_back(sample->length, sample->time / 10'000);
    return list;
}

Header HeaderOf(const std::string& path) {
    Header header;
    EXPECT_EQ(ReadHeader(*MakeRef<TestStream>(LoadFile(path)), header), S_OK);
    return header;
}

// Opening and changing must succeed, so what the caller gets is the result of the flush alone. The
// editor is gone on return, which lets the next edit open the file for writing.
template <class Change>
HRESULT Edit(const std::string& path, Change change) {
    MetadataEditor editor;
    EXPECT_EQ(editor.OpenEx(FileNameToText(path), FileAccess::ReadWrite), S_OK);
    EXPECT_EQ(change(editor.Attributes()), S_OK);
    return editor.Flush();
}

auto Adding(std::u16string name, ByteVector value, AttributeType type = AttributeType::Binary, uint16_t language = 0) {
    // Captures copies, since the lambda runs only after the arguments are gone. The leading 0
    // addresses the file as a whole and not one of its streams.
    return [=](HeaderInfo& view) { return view.AddAttribute(0, name, type, language, value); };
}

TEST(AsfRuntime, OpensOnlyHeadersWhoseObjectsFit) {
    // Just the 24 bytes of an object header. Adding its claimed size to any position would
    // overflow and could seem to fit.
    const ByteVector overlong = ByteWriter().Guid(ObjectId::Padding).U64Le(UINT64_MAX).Take();
    ByteVector cut = File({FileObject(), Audio(1)});
    // The header's 30 bytes and the file properties' 104 end at 134, so the cut falls 6 bytes into
    // the header of the audio object.
    cut.resize(140);
    // In order: no file properties, an overlong object, one whose size 0 is less than its own
    // header, an overlong one inside the extension, and the cut file.
    for (const ByteVector& file :
         {File({Audio(1)}), File({FileObject(), overlong}), File({FileObject(), ByteVector(24)}),
          File({FileObject(), Extension({overlong})}), cut}) {
        EXPECT_EQ(SyncReader().OpenStream(*MakeRef<TestStream>(file)), E_FAIL);
    }
    // The 30 zero bytes are joined to the file properties and so not counted as an object. Bytes
    // behind the last declared object do no harm.
    EXPECT_EQ(SyncReader().OpenStream(*MakeRef<TestStream>(File({Join({FileObject(), ByteVector(30)})}))), S_OK);
}

TEST(AsfRuntime, FindsOneSampleForEachMediaObject) {
    // The byte 82 announces two payloads with 16-bit lengths. The first belongs to stream 2 and
    // must not show up; the second gives 60 bytes at 3040 - 3000 = 40 ms.
    const ByteVector twoStreams =
        Join({Hex("82"), Payload(2, 5, 3010), Hex("01 00 FF"), Payload(0x81, 60, 3040), Hex("02 00 FF FF")});
    // A replicated length of 1 marks compressed payloads. The offset field then holds the time,
    // 0x0C1C = 3100, and 0x14 the step, so the pieces of 2 and 3 bytes come at 100 and 120 ms.
    const ByteVector compressed = Hex("01 00  1C 0C 00 00  01 14  02 AA AA  03 BB BB BB");  // at 3100, 20 apart
    // The first two packets are parts of one object at offsets 0 and 75 and give one sample of 150
    // bytes. The packet of FF bytes ends the reading, so the 9-byte object behind it does not
    // appear.
    const std::vector<ByteVector> packets = {Packet(Payload(1, 150, 3000)), Packet(Payload(1, 150, 3000, 75)),
                                             Packet(twoStreams, true),      Packet(compressed),
                                             ByteVector(100, 0xFF),         Packet(Payload(1, 9, 4000))};
    EXPECT_EQ(SamplesOf(File({FileObject(), Video(1)}, packets)), (SampleList{{150, 0}, {60, 40}, {2, 100}, {3, 120}}));
    // Packets must have one fixed size: with a minimum of 100 and a maximum of 200 nothing is
    // read.
    EXPECT_EQ(SamplesOf(File({FileObject({.maxPacketSize = 200}), Video(1)}, packets)), SampleList());

    // Only a broadcast is read beyond the size of its data object.
    for (const uint32_t flags : {1u, 2u}) {
        const ByteVector file = File({FileObject({.flags = flags}), Video(1)}, {packets[0]});
        // One whole packet and one that lacks a byte follow the data object. The broadcast gains a
        // single sample from them, the other file none.
        EXPECT_EQ(SamplesOf(Join({file, packets[5], Slice(packets[5], 0, 99)})).size(), flags == 1 ? 2u : 1u);
    }
}

TEST(AsfRuntime, PutsEachAttributeIntoAnObjectThatCanHoldIt) {
    const struct {
        Tag tag;
        GUID object;
    } kCases[] = {
        {TextTag(u"Rating", u"x"), ObjectId::ContentDescription},
        {TextTag(u"title", u"x"), ObjectId::ExtendedContentDescription},
        {{u"Title", AttributeType::Binary, Noise(65535)}, ObjectId::ExtendedContentDescription},
        {{u"Large", AttributeType::Binary, Noise(65536)}, ObjectId::MetadataLibrary},
        {{u"Id", AttributeType::Guid, Noise(16)}, ObjectId::MetadataLibrary},
        {{u"Flag", AttributeType::Bool, Hex("01 00 00 00"), 0, 1}, ObjectId::MetadataLibrary},
    };
    // The table covers what rules an object out: the exact spelling of the name, a type other than
    // text, 65,536 bytes where the length has 16 bits, a GUID, and a language.
    for (const auto& [tag, object] : kCases) {
        const TempFolder folder;
        const std::string path = folder.Put("a.wma", File({FileObject()}));
        // Text is handed over without its terminator, yet the comparison at the end expects it, so
        // saving has to add these two bytes.
        const size_t terminator = tag.type == AttributeType::String ? 2 : 0;
        const Bytes given = Slice(tag.value, 0, tag.value.size() - terminator);
        ASSERT_EQ(Edit(path, Adding(tag.name, ToVector(given), tag.type, tag.language)), S_OK);

        const Header header = HeaderOf(path);
        // The Metadata Library lies inside the header extension and the other two directly in the
        // header, so both places are searched.
        EXPECT_TRUE(header.children.Find(object) || header.extension.Find(object));
        // File properties, padding, and either the description object or the extension that holds
        // the library.
        EXPECT_EQ(DeclaredObjectCount(header.bytes), 3u);  // with the padding
        const HeaderInfo view(header);
        EXPECT_TRUE(Equal(view.GetAttributeByIndex(view.GetAttributeIndices(0, tag.name).at(0))->value, tag.value));
    }
}

TEST(AsfRuntime, GrowsByACopyAndThenWritesInPlace) {
    namespace fs = std::filesystem;
    const TempFolder folder;
    // An object of unknown type, placed in the header and in the extension, has to survive both
    // edits byte for byte.
    const ByteVector foreign = MakeObject(MediaGuid(7), Noise(50));
    const ByteVector original = Join({File({FileObject(), foreign, Extension({foreign})}), Noise(2 * MiB + 5)});
    const std::string path = folder.Put("a.wma", original);
    // An unusual mode, because a copy that takes the file's place would otherwise get default
    // permissions.
    fs::permissions(path, fs::perms(0640));

    ASSERT_EQ(Edit(path, Adding(u"A", Noise(10))), S_OK);
    const uint64_t size = fs::file_size(path);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));

    // Into the Metadata Library as a further copy, filling the padding exactly.
    fs::create_hard_link(path, path + ".link");
    const size_t room = HeaderOf(path).children.Find(ObjectId::Padding)->bytes.size();
    // A new library object takes 24 bytes of header and 2 of count; the record takes 12 fixed
    // bytes and 4 for the name "A" with its terminator. The value gets the rest, so the padding is
    // used up to the last byte.
    ASSERT_EQ(Edit(path, Adding(u"A", Noise(room - 26 - 16))), S_OK);
    EXPECT_TRUE(fs::equivalent(path, path + ".link"));

    const Header header = HeaderOf(path);
    EXPECT_EQ(header.fileSize, size);
    // The builder left this field at 0, so the match shows that saving fills in the real size.
    EXPECT_EQ(LoadLe<uint64_t>(header.children.objects[0].bytes, FileProperties::kFileSizeOffset), size);
    EXPECT_EQ(DeclaredObjectCount(header.bytes), header.children.objects.size());
    EXPECT_TRUE(Equal(header.children.objects[1].bytes, foreign) && Equal(header.extension.objects[0].bytes, foreign));
    EXPECT_EQ(HeaderInfo(header).GetAttributeIndices(0, u"A").size(), 2u);
    EXPECT_TRUE(BehindHeader(LoadFile(path)) == BehindHeader(original));
}

TEST(AsfRuntime, LeavesTheFileAloneWhenItCannotWrite) {
    const TempFolder folder;
    ByteVector damaged = Descriptors({TextTag(u"A", u"x")});
    // The first byte behind the object header is the low byte of the descriptor count.
    damaged[kObjectHeaderSize] = 2;  // one descriptor more than there is
    const ByteVector original = File({FileObject(), damaged});
    const std::string path = folder.Put("a.wma", original);
    EXPECT_EQ(Edit(path, Adding(u"B", Noise(4))), E_FAIL);

    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // The file has no padding, so a further attribute needs a larger header, and a file of that
    // size exceeds the limit whether it is grown or copied.
    const rlimit full{original.size(), before.rlim_max};
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &full);
    const HRESULT withoutRoom = Edit(path, Adding(u"Title", Wide(u"x"), AttributeType::String));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_TRUE(FAILED(withoutRoom));

    MetadataEditor first, second;
    ASSERT_EQ(first.OpenEx(FileNameToText(path), FileAccess::ReadWrite), S_OK);
    EXPECT_EQ(second.OpenEx(FileNameToText(path), FileAccess::ReadWrite), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    // The duration is listed among the attributes but cannot be deleted like a stored one.
    EXPECT_EQ(first.Attributes().DeleteAttribute(first.Attributes().GetAttributeIndices(0, u"Duration").at(0)),
              E_INVALIDARG);
    // This deletion succeeds, but the editor is closed without a flush, so it must never reach the
    // disk.
    EXPECT_EQ(first.Attributes().DeleteAttribute(0), S_OK);
    first.Close();

    EXPECT_EQ(LoadFile(path), original);
    // A single entry in the folder means that no failed attempt left a temporary copy behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

}  // namespace
}  // namespace KvMetaData::Testing::AsfBytes
