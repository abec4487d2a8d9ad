// Containers whose first few fields tell what they are.
#include "audio/seamless/Descriptor.h"
#include "base/ByteReader.h"
#include "base/Table.h"
#include "images/headers/ImageFileNames.h"
#include "mime/detectors/Detectors.h"

namespace KvMimeType {
namespace {

constexpr FourCC kThreeGpp2Brands[] = {"3g2a"_4cc, "3g2b"_4cc, "3g2c"_4cc};
constexpr FourCC kThreeGppBrands[] = {"3ge6"_4cc, "3ge7"_4cc, "3gg6"_4cc, "3gp4"_4cc, "3gp5"_4cc, "3gp6"_4cc,
                                      "3gp7"_4cc, "3gp8"_4cc, "3gr6"_4cc, "3gt8"_4cc, "3gs6"_4cc};
// Files from before the file-type box was introduced open with one of these.
constexpr FourCC kQuickTimeBoxes[] = {"mdat"_4cc, "moov"_4cc, "wide"_4cc, "free"_4cc,
                                      "skip"_4cc, "moof"_4cc, "mfra"_4cc, "pnot"_4cc};

const char16_t* MimeTypeOfBrand(FourCC brand) {
    if (Contains(kThreeGpp2Brands, brand)) return Type::ThreeGpp2;
    if (Contains(kThreeGppBrands, brand)) return Type::ThreeGpp;
    return brand == "qt  "_4cc ? Type::QuickTime : Type::Mp4;
}

}  // namespace

MimeTypeList CMimeTypeDetectorWave::Detect(Probe& probe) const {
    constexpr uint32_t kChunkHeaderSize = 8;
    constexpr std::string_view kSmvSignature = "SMV002000";

    const Bytes head = probe.Peek(0, 12);
    if (!StartsWith(head, "RIFF") || !HasAt(head, kChunkHeaderSize, "WAVE")) return {};
    // SMV is a WAV file with the pictures behind it.
    const uint32_t riffEnd = LoadLe<uint32_t>(head, 4) + kChunkHeaderSize;
    return {StartsWith(probe.Peek(riffEnd, kSmvSignature.size()), kSmvSignature) ? Type::Smv : Type::Wav};
}

MimeTypeList CMimeTypeDetectorMp4::Detect(Probe& probe) const {
    constexpr uint32_t kLargeSizeFollows = 1;

    if (probe.HasCameraRawName() || IsHeicExtension(probe.FileName())) return {};  // these are made of boxes too
    ByteReader in(probe.Peek(0, 20));
    const uint32_t size = in.U32Be();
    const FourCC type = in.FourCc();
    if (Contains(kQuickTimeBoxes, type)) return {Type::QuickTime};
    if (type != "ftyp"_4cc) return {};

    if (size == kLargeSizeFollows) in.Skip(8);
    const FourCC majorBrand = in.FourCc();
    if (!in.Ok()) return {};
    return {MimeTypeOfBrand(majorBrand)};
}

MimeTypeList CMimeTypeDetectorDV::Detect(Probe& probe) const {
    constexpr size_t kDifBlockSize = 80;
    constexpr uint32_t kIdMask = 0xE0F8FF;  // section type, sequence and channel, block number
    // The header block, two subcode and three VAUX blocks of sequence 0.
    constexpr uint32_t kFirstIds[] = {0x000000, 0x200000, 0x200001, 0x400000, 0x400001, 0x400002};

    ByteReader in(probe.Peek(0, std::size(kFirstIds) * kDifBlockSize));
    for (const uint32_t id : kFirstIds) {
        if ((LoadBe<uint32_t, 3>(in.Take(kDifBlockSize)) & kIdMask) != id) return {};
    }
    return Verdict(in.Ok());
}

MimeTypeList CMimeTypeDetectorSeamlessAudio::Detect(Probe& probe) const {
    // The text ends at a NUL, which a binary file shows early.
    Bytes text = probe.Peek(0, 1 * KiB);
    if (UntilNul(text).size() == text.size()) text = probe.Peek(0, kLargestSeamlessDescriptor);
    return Verdict(ParseSeamlessDescriptor(text).has_value());
}

}  // namespace KvMimeType
