#include "audio/riff/WavInfo.h"

#include "audio/riff/ChunkEditor.h"
#include "base/Table.h"
#include "images/xmp/EmbeddedXmp.h"

namespace KvMetaData::Riff {
namespace {

constexpr Form kWave{"RIFF"_4cc, "WAVE"_4cc, "data"_4cc, std::endian::little, 0xFFFFFFF7};
constexpr FourCC kFormatChunk = "fmt "_4cc;
constexpr FourCC kListChunk = "LIST"_4cc;
constexpr FourCC kXmpChunk = "_PMX"_4cc;

constexpr size_t kShortestFormat = 14;
constexpr uint16_t kWaveFormatFloat = 3;
/// Every copy of a sub-chunk gets the new text, and a crafted file has countless copies.
constexpr uint64_t kLargestInfoGrowth = 16 * MiB;

/// A recorder that goes on past 4 GiB leaves the sound's size wrapped around. Sound that runs to the end of such a
/// stream, and that the size tells but for whole multiples of 4 GiB, is counted in full.
uint64_t SoundSizeOf(const Chunk& sound, uint64_t streamSize) {
    const uint64_t rest = streamSize - std::min(sound.Body(), streamSize);
    return rest > UINT32_MAX && uint32_t(rest) == sound.declaredSize ? rest : sound.size;
}

/// A list is its type and its entries; one left with none goes.
bool HoldsEntries(Bytes list) {
    return list.size() > kInfoListType.size();
}

}  // namespace

HRESULT CWavInfo::Parse(CStream& stream) {
    auto walker = ChunkWalker::Open(stream, kWave);
    if (!walker) return E_FAIL;

    bool formatFound = false;
    bool dataFound = false;
    while (const auto chunk = walker->Next()) {
        if (chunk->id == kFormatChunk) {
            formatFound = ParseFormatChunk(stream, *chunk);
            if (!formatFound) return E_FAIL;
        } else if (chunk->id == kWave.soundChunk) {
            m_dataSize += SoundSizeOf(*chunk, uint64_t(std::max<int64_t>(stream.GetSize(), 0)));
            dataFound = true;
        } else if (chunk->id == kListChunk) {
            ParseListChunk(stream, *chunk);
        } else if (chunk->id == kXmpChunk) {
            m_xmpChunk = chunk;
            m_xmpPacket = ReadBody(stream, *chunk);
            if (m_xmpPacket.size() != chunk->size) return E_FAIL;
        }
    }
    return formatFound && dataFound ? S_OK : E_FAIL;
}

bool CWavInfo::ParseFormatChunk(CStream& stream, const Chunk& chunk) {
    const auto ahead = stream.ReadAt<WaveFormat::kPcmSize>(chunk.Body());
    const Bytes body = Slice(ahead, 0, chunk.size);
    if (body.size() < kShortestFormat) return false;
    m_format = ParseWaveFormat(body);
    if (!IsOneOf(m_format.formatTag, kWaveFormatPcm, kWaveFormatFloat, kWaveFormatExtensible)) {
        m_format.bitsPerSample = 0;
    }
    return true;
}

void CWavInfo::ParseListChunk(CStream& stream, const Chunk& chunk) {
    if (chunk.size < kInfoListType.size() || !StartsWith(stream.ReadAt<4>(chunk.Body()), kInfoListType)) return;
    m_infoLists.push_back(chunk);
    ParseInfoList(ReadBody(stream, chunk), m_info);
}

double CWavInfo::BitRateAt(uint32_t bitsPerSample) const {
    if (bitsPerSample == 0) return m_format.bytesPerSecond * 8.0;
    return double(m_format.samplingRate) * m_format.channels * bitsPerSample;
}

double CWavInfo::GetDuration() const {
    // Samples of 12 or 20 bits take up whole bytes.
    const double storedRate = BitRateAt((m_format.bitsPerSample + 7) / 8 * 8);
    return storedRate > 0 ? double(m_dataSize) * 8 / storedRate : 0;
}

HRESULT CWavInfo::Write(CStream& stream, const Properties& source) const {
    auto editor = ChunkEditor::Open(stream, kWave);
    if (!editor) return E_FAIL;
    const InfoValues values = CollectInfoValues(source);
    if (!UpdateInfoLists(stream, values, source, *editor)) return E_FAIL;
    UpdateXmpChunk(source, values, *editor);  // takes what the lists have not handled
    return editor->Commit();
}

bool CWavInfo::UpdateInfoLists(CStream& stream, const InfoValues& values, const Properties& source,
                               ChunkEditor& editor) const {
    uint64_t room = kLargestInfoGrowth;
    if (m_infoLists.empty()) {
        const auto list = RewriteInfoList({}, values, source, room);
        if (list && HoldsEntries(*list)) editor.Append(kListChunk, *list);
        return list.has_value();
    }
    for (const Chunk& chunk : m_infoLists) {
        const ByteVector old = ReadBody(stream, chunk);
        room += old.size();
        const auto list = RewriteInfoList(old, values, source, room);
        if (!list) return false;
        room -= list->size();
        if (!HoldsEntries(*list)) {
            editor.Remove(chunk);
        } else if (*list != old || !chunk.IsWhole()) {
            editor.Replace(chunk, *list);
        }
    }
    return true;
}

void CWavInfo::UpdateXmpChunk(const Properties& source, const InfoValues& stored, ChunkEditor& editor) const {
    const NativeTags native;
    PublishInfoValues(m_info, native.before);
    PublishInfoValues(stored, native.after);
    ByteVector packet = m_xmpPacket;
    const HRESULT result = BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native);
    if (FAILED(result)) return;
    // A packet left with nothing goes, and so does an empty chunk that an earlier write left.
    if (m_xmpChunk && packet.empty()) {
        editor.Remove(*m_xmpChunk);
    } else if (result == S_OK && m_xmpChunk) {
        editor.Replace(*m_xmpChunk, packet);
    } else if (result == S_OK && !packet.empty()) {
        editor.Append(kXmpChunk, packet);
    }
}

}  // namespace KvMetaData::Riff
