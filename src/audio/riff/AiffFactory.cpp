// The factory for AIFF files, whose tags are three text chunks and an ID3v2 tag in a chunk of its own.

#include "audio/Factories.h"
#include "audio/riff/AiffFile.h"
#include "audio/riff/ChunkEditor.h"
#include "base/Text.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"
#include "lib/Nested.h"
#include "lib/TagCopy.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

using namespace Riff;

constexpr FactoryRules kRules{
    .capabilities = kCanExtract | kCanWriteToStream,
    .mimeTypes = {u"audio/aiff"},
    .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}, .nullArgument = E_FAIL},
    .write = {.checks = {Check::MimeType, Check::Rewind}},
};

struct TextRow {
    FourCC id;
    StringProperty property;
};

constexpr TextRow kTextRows[] = {
    {"NAME"_4cc, Property::Title}, {"AUTH"_4cc, Property::Creator}, {"ANNO"_4cc, Property::Comment}};

/// Each gets a whole tag, pictures and all.
constexpr size_t kMostId3Chunks = 16;

/// Without a handler it sees no options, in reading and writing alike.
Ref<IMetaDataFactory> CreateId3Factory() {
    return Ref<IMetaDataFactory>::Adopt(CreateMetaDataFactoryID3v2(nullptr));
}

std::string ReadText(CStream& stream, const Chunk& chunk) {
    return std::string(AsText(UntilNul(ReadBody(stream, chunk))));
}

/// Makes the target's tags those of the ID3 tag, if that can be read.
bool AiffReadEmbeddedId3(Bytes tag, const Properties& target) {
    const Description found = Description::Create();
    found.Set(Property::MimeType, u"audio/mpeg");
    if (FAILED(RunFactoryOnMemory(tag, &found.MetaData(), CreateId3Factory().Get()))) return false;
    CopyAllTags(found, target);
    return true;
}

void ReadTags(CStream& stream, const AiffFile& aiff, const Properties& file) {
    const bool hasId3 = !aiff.id3Chunks.empty() && aiff.id3Chunks.back().IsWhole() &&
                        AiffReadEmbeddedId3(ReadBody(stream, aiff.id3Chunks.back()), file);
    for (const TextRow& row : kTextRows) {
        if (hasId3 && file.Has(row.property)) continue;
        const auto last = std::find_if(aiff.textChunks.rbegin(), aiff.textChunks.rend(), [&](const Chunk& chunk) {
            return chunk.id == row.id && chunk.size > 0 && chunk.IsWhole();
        });
        if (last != aiff.textChunks.rend()) file.Set(row.property, FromAnsi(ReadText(stream, *last)));
    }
}

/// S_OK when the bytes changed and S_FALSE when not.
HRESULT AiffUpdateId3Bytes(ByteVector& tag, const Properties& source) {
    return UpdateEmbeddedId3Tag(tag, source, CreateId3Factory().Get());
}

bool UpdateId3Chunks(CStream& stream, const AiffFile& aiff, const Properties& source, ChunkEditor& editor) {
    if (aiff.id3Chunks.empty()) {
        ByteVector tag;
        if (FAILED(AiffUpdateId3Bytes(tag, source))) return false;
        if (!tag.empty()) editor.Append(kAiffId3Chunk, tag);
    }
    for (const Chunk& chunk : aiff.id3Chunks) {
        ByteVector tag = ReadBody(stream, chunk);
        const HRESULT result = AiffUpdateId3Bytes(tag, source);
        if (FAILED(result)) return false;
        if (result == S_OK) editor.Replace(chunk, tag);
    }
    return true;
}

/// Only the last chunk of an id is ever read, so the others stay; but when it is emptied they would show through.
void UpdateTextChunks(CStream& stream, const AiffFile& aiff, const TextRow& row, const Properties& source,
                      ChunkEditor& editor) {
    const std::string text = ToAnsi(source.Get(row.property));
    bool found = false;
    for (auto chunk = aiff.textChunks.rbegin(); chunk != aiff.textChunks.rend(); ++chunk) {
        if (chunk->id != row.id) continue;
        found = true;
        if (ReadText(stream, *chunk) != text) editor.Replace(*chunk, AsBytes(text));
        if (!text.empty()) break;
    }
    if (!found && source.Has(row.property)) editor.Append(row.id, AsBytes(text));
}

/// A chunk of tags that the file's end cuts off could only be rewritten with less than it holds.
HRESULT CanUpdateTags(const AiffFile& aiff) {
    if (aiff.id3Chunks.size() > kMostId3Chunks) return E_FAIL;
    const bool whole =
        std::ranges::all_of(aiff.id3Chunks, &Chunk::IsWhole) && std::ranges::all_of(aiff.textChunks, &Chunk::IsWhole);
    return whole ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
}

class CMetaDataFactoryAiff final : public CFormatFactory {
public:
    CMetaDataFactoryAiff() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const auto aiff = ParseAiffFile(stream);
        if (!aiff) return S_OK;

        const AiffCommon& common = aiff->common;
        const Properties audio = file.AddStream(u"AUDIO", u"PCM");
        file.Set(Property::ContainerFormat, u"AIFF");
        audio.Set(Property::OriginalStreamNumber, 0);
        audio.Set(Property::NumberOfChannels, common.channels);
        audio.Set(Property::SampleSize, common.sampleSize);
        audio.Set(Property::SamplingRate, common.samplingRate);
        SetRoundedBitRate(audio, double(common.channels) * common.sampleSize * common.samplingRate);
        ReadTags(stream, *aiff, file);
        SetRoundedDuration(file, aiff->Duration());
        return S_OK;
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        const auto aiff = ParseAiffFile(stream);
        if (!aiff) return E_FAIL;
        if (const HRESULT refusal = CanUpdateTags(*aiff); FAILED(refusal)) return refusal;
        auto editor = ChunkEditor::Open(stream, kAiff);
        if (!editor || !UpdateId3Chunks(stream, *aiff, source, *editor)) return E_FAIL;
        for (const TextRow& row : kTextRows) UpdateTextChunks(stream, *aiff, row, source, *editor);

        if (!editor->HasChanges()) return stream.HasFailed() ? E_FAIL : S_OK;
        editor->PadLastChunk();
        if (editor->Commit()) return S_OK;
        return editor->IsCutShort() ? HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT) : E_FAIL;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAiff(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAiff>(handler);
}

}  // namespace KvMetaData
