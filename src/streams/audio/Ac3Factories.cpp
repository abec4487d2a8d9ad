// Raw AC-3, and DRIM streams, which may open with an AC-3 core.

#include "streams/ElementaryStream.h"
#include "streams/Factories.h"
#include "streams/audio/Ac3Header.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kAc3Rules{.mimeTypes = {u"audio/x-ac3"}, .extract = kOpeningAtStart};
constexpr FactoryRules kDrimRules{.mimeTypes = {u"audio/vnd.drim"},
                                  .extract = {.checks = kOpeningAtStart.checks, .nullArgument = E_FAIL}};

// The greatest size a plain AC-3 frame can have: 640 kbit/s at 32 kHz makes 1920 words of two
// bytes. A stream that begins in the middle of a frame should thus show a sync word within this
// distance.
constexpr size_t kLongestFrame = 3840;
// Even, so that the swapping below works on whole 16-bit words.
constexpr size_t kFrameStartSize = 16;
constexpr uint32_t kDrimSamplingRate = 48000;
constexpr uint32_t kDrimChannels = 8;

std::optional<Ac3SyncInfo> ParseFrameStart(Bytes bytes) {
    Ac3SyncInfo info;
    if (bytes.size() < kFrameStartSize || ParseAc3SyncInfo(bytes, info) != Ac3Result::Ok) return std::nullopt;
    return info;
}

// The first sync word decides. Some files have the bytes of every 16-bit word swapped.
std::optional<Ac3SyncInfo> ParseFirstFrame(Bytes bytes) {
    for (size_t at = 0; at + 1 < std::min(bytes.size(), kLongestFrame); ++at) {
        if (HasAc3Sync(bytes.subspan(at))) return ParseFrameStart(bytes.subspan(at));
        // In a swapped file the sync word reads 77 0B. The pairs are counted from that word and
        // not from the start of the file, so it may stand at an odd offset.
        if (bytes[at] != kAc3SyncWord[1] || bytes[at + 1] != kAc3SyncWord[0]) continue;
        // A copy is swapped, which leaves the buffer that was read as it is.
        ByteVector start = ToVector(Slice(bytes, at, kFrameStartSize));
        for (size_t i = 0; i + 1 < start.size(); i += 2) std::swap(start[i], start[i + 1]);
        return ParseFrameStart(start);
    }
    return std::nullopt;
}

void AddAc3Stream(const Description& file, const Ac3SyncInfo& info) {
    const Properties audio = AddOnlyStream(file, u"AC3", u"AUDIO", u"AC3");
    audio.Set(Property::BitRate, info.BitRate());
    SetSound(audio, info.samplingRate, info.channels);
}

class CMetaDataFactoryAC3 final : public CFormatFactory {
public:
    CMetaDataFactoryAC3() : CFormatFactory(kAc3Rules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // The extra bytes let a sync word at the very end of the search range still have its full
        // frame start behind it.
        const auto info = ParseFirstFrame(stream.ReadUpTo<kLongestFrame + kFrameStartSize>());
        if (!info) return stream.HasFailed() ? stream.LastResult() : E_FAIL;
        AddAc3Stream(file, *info);
        // Whatever stands in front of the first frame is counted as well.
        if (const int64_t size = stream.GetSize(); size >= 0) {
            // For 1,920,000 bytes at 384 kbit/s this gives 40 seconds. The divisor is at least
            // 32,000, the lowest rate in the table for plain AC-3. A stream of unknown size gets
            // no duration but still succeeds.
            SetRoundedDuration(file, double(size) * 8 / info->BitRate());
        }
        return S_OK;
    }
};

class CMetaDataFactoryDRIM final : public CFormatFactory {
public:
    CMetaDataFactoryDRIM() : CFormatFactory(kDrimRules) {}

private:
    // The sync word is looked for at byte 0 only. Without it the stream is described with a fixed
    // rate and channel count, as nothing is read from its own header. With it the description is
    // that of a plain AC-3 file, container format included, but without a duration.
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const auto start = stream.ReadUpTo<kFrameStartSize>();
        if (!start.Full()) return stream.HasFailed() ? stream.LastResult() : E_FAIL;
        if (!HasAc3Sync(start)) {
            SetSound(AddOnlyStream(file, u"DRIM", u"AUDIO", u"UNKNOWN"), kDrimSamplingRate, kDrimChannels);
            return S_OK;
        }
        const auto core = ParseFrameStart(start);
        // A sync word followed by an unusable header is a failure and does not fall back to the
        // fixed description.
        if (!core) return E_FAIL;
        AddAc3Stream(file, *core);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAC3(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAC3>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryDRIM(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryDRIM>(handler);
}

}  // namespace KvMetaData
