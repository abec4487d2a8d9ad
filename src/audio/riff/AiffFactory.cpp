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

/// The tag of the chunk is read and written as an MP3 file's is, under the options of `handler`.
Ref<IMetaDataFactory> CreateId3Factory(IMetaDataHandler* handler) {
    return Ref<IMetaDataFactory>::Adopt(CreateMetaDataFactoryID3v2(handler));
}

std::string ReadText(CStream& stream, const Chunk& chunk) {
    return std::string(AsText(UntilNul(ReadBody(stream, chunk))));
}

/// Makes the target's tags those of the ID3 tag, if that can be read.
bool AiffReadEmbeddedId3(Bytes tag, const Properties& target, IMetaDataHandler* handler) {
    const Description found = Description::Create();
    found.Set(Property::MimeType, u"audio/mpeg");
    if (FAILED(RunFactoryOnMemory(tag, &found.MetaData(), CreateId3Factory(handler).Get()))) return false;
    CopyAllTags(found, target);
    return true;
}

void ReadTags(CStream& stream, const AiffFile& aiff, const Properties& file, IMetaDataHandler* handler) {
    const bool hasId3 = !aiff.id3Chunks.empty() && aiff.id3Chunks.back().IsWhole() &&
                        AiffReadEmbeddedId3(ReadBody(stream, aiff.id3Chunks.back()), file, handler);
    for (const TextRow& row : kTextRows) {
        if (hasId3 && file.Has(row.property)) continue;
        const auto last = std::find_if(aiff.textChunks.rbegin(), aiff.textChunks.rend(), [&](const Chunk& chunk) {
            return chunk.id == row.id && chunk.size > 0 && chunk.IsWhole();
        });
        if (last != aiff.textChunks.rend()) file.Set(row.property, FromAnsi(ReadText(stream, *last)));
    }
}

/// S_OK when the bytes changed and S_FALSE when not.
HRESULT AiffUpdateId3Bytes(ByteVector& tag, const Properties& source, IMetaDataHandler* handler) {
    return UpdateEmbeddedId3Tag(tag, source, CreateId3Factory(handler).Get());
}

bool UpdateId3Chunks(CStream& stream, const AiffFile& aiff, const Properties& source, ChunkEditor& editor,
                     IMetaDataHandler* handler) {
    if (aiff.id3Chunks.empty()) {
        ByteVector tag;
        if (FAILED(AiffUpdateId3Bytes(tag, source, handler))) return false;
        if (!tag.empty()) editor.Append(kAiffId3Chunk, tag);
    }
    for (const Chunk& chunk : aiff.id3Chunks) {
        ByteVector tag = ReadBody(stream, chunk);
        const HRESULT result = AiffUpdateId3Bytes(tag, source, handler);
        if (FAILED(result)) return false;
        // A tag left with nothing goes, and so does an empty chunk.
        if (tag.empty()) {
            editor.Remove(chunk);
        } else if (result == S_OK) {
            editor.Replace(chunk, tag);
        }
    }
    return true;
}

/// The text of a chunk, or nothing for a value that is absent, empty, or more than the code page can hold. The
/// ID3 chunk holds every value in full.
std::optional<std::string> TextChunkValue(const TextRow& row, const Properties& source) {
    if (!source.Has(row.property)) return std::nullopt;
    const std::u16string value = source.Get(row.property);
    std::string text = ToAnsi(value);
    if (text.empty() || FromAnsi(text) != value) return std::nullopt;
    return text;
}

/// Only the last chunk of an id is ever read, so the others stay; but a value that goes takes them all, for they
/// would show through.
void UpdateTextChunks(CStream& stream, const AiffFile& aiff, const TextRow& row, const Properties& source,
                      ChunkEditor& editor) {
    const auto text = TextChunkValue(row, source);
    const auto isRow = [&](const Chunk& chunk) { return chunk.id == row.id; };
    const auto last = std::find_if(aiff.textChunks.rbegin(), aiff.textChunks.rend(), isRow);
    if (!text) {
        for (const Chunk& chunk : aiff.textChunks) {
            if (isRow(chunk)) editor.Remove(chunk);
        }
    } else if (last == aiff.textChunks.rend()) {
        editor.Append(row.id, AsBytes(*text));
    } else if (ReadText(stream, *last) != *text) {
        editor.Replace(*last, AsBytes(*text));
    }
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
        ReadTags(stream, *aiff, file, GetHandler());
        SetRoundedDuration(file, aiff->Duration());
        return S_OK;
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        const auto aiff = ParseAiffFile(stream);
        // An AIFF-C file, compressed or not, is no AIFF file to the parser, and is not written.
        const bool isAifc = LoadBe<FourCC>(stream.ReadAt<kFormHeaderSize>(0), kChunkHeaderSize) == "AIFC"_4cc;
        if (!aiff) return isAifc ? kRefusedAsOnlyRead : DamagedUnlessRefused(stream);
        if (const HRESULT refusal = CanUpdateTags(*aiff); FAILED(refusal)) return refusal;
        auto editor = ChunkEditor::Open(stream, kAiff);
        if (!editor || !UpdateId3Chunks(stream, *aiff, source, *editor, GetHandler())) return E_FAIL;
        for (const TextRow& row : kTextRows) UpdateTextChunks(stream, *aiff, row, source, *editor);

        if (!editor->HasChanges()) return stream.HasFailed() ? E_FAIL : S_OK;
        editor->PadLastChunk();
        return editor->Commit();
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAiff(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAiff>(handler);
}

}  // namespace KvMetaData
