#include "containers/wtv/WtvReader.h"

#include <gtest/gtest.h>

#include "containers/MemorySource.h"
#include "containers/wtv/WtvBuilder.h"

namespace KvMetaData::Testing {
namespace {

struct OpenedWtv {
    explicit OpenedWtv(ByteVector file) : source(std::move(file)) {
        status = WtvOpen(context, {source, [this](uint32_t, uint64_t, Bytes payload) { Append(delivered, payload); }});
    }

    MemorySource source;
    std::optional<WtvContext> context;
    WtvStatus status;
    ByteVector delivered;
};

WtvBuilder TwoStreams() {
    WtvBuilder file;
    file.Descriptor(1, "vids", {7}, Raw("abc"), {8}).Descriptor(2, "auds", {}, {});
    return file.Data(1, Raw("v1")).Data(2, Raw("a1")).Chunk({}, 1, Raw("other")).Data(1, {}).Data(1, Raw("v2"));
}

TEST(WtvReader, ReadsTablesDescriptorsAndTheSelectedPayloads) {
    OpenedWtv wtv(TwoStreams().Time(5).Time(9).Attribute(u"Name", 6, Raw("1st")).Text(u"Name", u"2nd").File());
    ASSERT_EQ(wtv.status, WtvStatus::Ok);
    WtvContext& context = *wtv.context;

    uint64_t time = 0;
    EXPECT_EQ(WtvGetLastTime(context, time), WtvStatus::Ok);
    EXPECT_EQ(time, 9u);
    EXPECT_EQ(context.directory->events.size(), 2u);
    const WtvAttribute* attribute = nullptr;
    EXPECT_EQ(WtvGetAttribute(context, u"name", attribute), WtvStatus::AttributeNotFound);
    ASSERT_EQ(WtvGetAttribute(context, u"Name", attribute), WtvStatus::Ok);
    EXPECT_EQ(attribute->value, Raw("1st"));

    const WtvStreamInfo* stream = nullptr;
    EXPECT_EQ(WtvGetStreamInfo(context, 2, stream), WtvStatus::NoSuchStream);
    ASSERT_EQ(WtvGetStreamInfo(context, 0, stream), WtvStatus::Ok);
    EXPECT_EQ(std::tuple(stream->kind, stream->id, stream->formatData, stream->formatType.Data1, stream->subtype.Data1),
              std::tuple(WtvStreamKind::Video, 1u, Raw("abc"), 7u, 8u));

    EXPECT_EQ(WtvReadNextDataChunk(context), WtvStatus::Ok);
    WtvRewind(context);
    WtvSelectStream(context, 1);
    while (WtvReadNextDataChunk(context) == WtvStatus::Ok) {
    }
    EXPECT_EQ(wtv.delivered, Raw("v1v2"));
}

TEST(WtvReader, OpensWithoutADirectoryThatItCannotUse) {
    WtvBuilder otherSectors = TwoStreams();
    otherSectors.sectorSize = 2048;
    WtvBuilder deepTable = TwoStreams().Time(1);
    deepTable.timeTableDepth = 2;
    ByteVector inflatedTable = TwoStreams().Time(1).File();
    for (size_t i = 0; i < 1024; ++i) inflatedTable[4096 + 4 * i] = 2;

    for (const ByteVector& file : {otherSectors.File(), deepTable.File(), inflatedTable}) {
        const OpenedWtv wtv(file);
        ASSERT_EQ(wtv.status, WtvStatus::Ok);
        uint64_t time = 0;
        EXPECT_EQ(WtvGetLastTime(*wtv.context, time), WtvStatus::DirectoryNotLoaded);
        EXPECT_EQ(WtvGetStreamCount(*wtv.context), 2u);
    }
}

TEST(WtvReader, KeepsAnAttributeThatEndsWithTheData) {
    ByteVector file = TwoStreams().Attribute(u"A", 6, Noise(4096 - 28)).File();
    EXPECT_EQ(OpenedWtv(file).context->directory->attributes.size(), 1u);
    ++file[4 * 4096 + 20];
    EXPECT_EQ(OpenedWtv(file).context->directory->attributes.size(), 0u);
}

TEST(WtvReader, FindsAttributesBehindOffsetsThatLieTooFar) {
    const auto namesOf = [](const WtvBuilder& builder) {
        const OpenedWtv wtv(builder.File());
        std::vector<std::u16string> names;
        for (const WtvAttribute& attribute : wtv.context->directory->attributes) {
            names.push_back(attribute.name);
        }
        return names;
    };
    const ByteVector title = ToUtf16(std::u16string_view(u"Sh\u00F6w", 5), std::endian::little);
    WtvBuilder overstated = TwoStreams().Attribute(u"Title", 1, title, 2).Text(u"Genre", u"Jazz");
    overstated.Attribute(u"Long", 6, Noise(200), 150).Text(u"Mood", u"Calm").Text(u"Era", u"1920s");
    EXPECT_EQ(namesOf(overstated), (std::vector<std::u16string>{u"Title", u"Genre", u"Long", u"Mood", u"Era"}));
}

TEST(WtvReader, ScansDescriptorsUpToTheEndOfASingleStream) {
    const auto single = [] { return WtvBuilder().Descriptor(1, "auds", {}, {}); };
    const auto withFormat = [](const GUID& format, uint32_t size) {
        const ByteVector body = ByteWriter().Zeros(72).Guid(format).U32Le(size).Take();
        return WtvBuilder().Chunk(WtvBuilder::kDescriptor, 0x80000001, body).Data(1, {}).File();
    };
    const std::pair<ByteVector, WtvStatus> cases[] = {
        {single().Data(1, Raw("a")).File(), WtvStatus::Ok},
        {Join({single().Data(1, Raw("a")).File(), ByteVector(64)}), WtvStatus::Ok},
        {single().File(), WtvStatus::ReadFailed},
        {Join({single().File(), ByteVector(64)}), WtvStatus::Malformed},
        {withFormat("0F6417D6-C318-11D0-A43F-00A0C9223196"_guid, 0), WtvStatus::Ok},
        {withFormat("05589F81-C356-11CE-BF01-00AA0055595A"_guid, 0), WtvStatus::Malformed},
        {withFormat("6739B36F-1D5F-4AC2-8192-28BB0E73D16A"_guid, 0xFFFFFFFF), WtvStatus::Malformed},
        {Noise(100), WtvStatus::Malformed},
    };
    for (const auto& row : cases) {
        const OpenedWtv wtv(row.first);
        EXPECT_EQ(wtv.status, row.second) << &row - cases;
        EXPECT_EQ(wtv.context.has_value(), row.second == WtvStatus::Ok);
    }
}

}  // namespace
}  // namespace KvMetaData::Testing
