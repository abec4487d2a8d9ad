/*
 * Lists the metadata writers as table rows, each with a sample file and the range of its bytes
 * that a write must preserve, and runs them on private copies of those samples. A Specimen copies
 * the row's sample into its own temporary folder, and reads and writes go to that copy. Save
 * offers the values by stream and then by path, while RunWriter confines the write to the row's
 * own factory. Both open the stream through WriteToFileStream.
 */
#include "module/Writers.h"

#include <filesystem>

#include "audio/Factories.h"
#include "containers/Factories.h"
#include "images/Factories.h"
#include "images/xmp/EmbeddedXmp.h"
#include "matroska/Factories.h"
#include "mp4tags/Factories.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;
using Property::HeadwordList, Property::Title;

// The two numbers are offsets into the sample, the second one past the end: 337 to 1345 in
// tone.mp3 are 1008 bytes. They have to be measured again when a sample changes. Columns left out
// take the defaults of Writer, so a short row edits the title and has no side-car. Equal offsets,
// as for XmpPacket, mean that there is no media to compare.
constexpr Writer kWriters[] = {
    {"Id3v1", CreateMetaDataFactoryID3v11, "elementary/vbr.mp3", 0, 2040},
    {"Id3v2", CreateMetaDataFactoryID3v2, "tags/tone.mp3", 337, 1345, "LAME 64bits"},
    {"ApeInMp3", CreateMetaDataFactoryAPE, "tags/tone.mp3", 337, 1345, "LAME 64bits", Property::Composer},
    {"ApeInAac", CreateMetaDataFactoryAPE, "elementary/tone.aac", 0, 1143},
    {"Flac", CreateMetaDataFactoryFLAC, "tags/tone.flac", 359, 1011, "reference libFLAC"},
    {"Ogg", CreateMetaDataFactoryOgg_Lib, "ogg/tone.ogg", 3347, 3742, "encoder=Lavc"},
    {"Wav", CreateMetaDataFactoryWav, "audio/tone.wav", 76, 1684},
    {"Aiff", CreateMetaDataFactoryAiff, "audio/tone.aiff", 50, 1666},
    {"WavTagsAtEnd", CreateMetaDataFactoryWav, "audio/tail.wav", 36, 1644},
    {"AiffTagsAtEnd", CreateMetaDataFactoryAiff, "audio/tail.aiff", 38, 1654},
    {"Jpeg", CreateMetaDataFactoryExif, "exif/photo.jpg", 1553, 1613, "Photoshop 3.0"},
    {"Tiff", CreateMetaDataFactoryExif, "exif/pages.tif", 8, 56},
    {"Mp4", CreateMetaDataFactoryMP4, "mp4tags/book.m4a", 36, 204},
    {"Mp4MovieFirst", CreateMetaDataFactoryMP4, "mp4tags/fast.m4a", 798, 818},
    {"Mp4Fragments", CreateMetaDataFactoryMP4, "mp4container/fragmented.mp4", 1796, 1904, "Lavc libx264"},
    {"ThreeGpp", CreateMetaDataFactoryMP4, "mp4tags/place.3gp", 36, 64},
    {"Matroska", CreateMetaDataFactoryMatroska, "matroska/clip.mkv", 680, 1407, "FOREIGN"},
    {"Asf", CreateMetaDataFactoryAsf, "asf/tone.wma", 658, 4804},
    {"XmpInAsf", CreateMetaDataFactoryXMPFiles, "asf/clip.wmv", 659, 4037, "", HeadwordList},
    {"XmpInPng", CreateMetaDataFactoryXMPFiles, "images/tiny.png", 33, 69},
    {"XmpInGif", CreateMetaDataFactoryXMPFiles, "images/three.gif", 800, 1106, "NETSCAPE2.0"},
    {"Avi", CreateMetaDataFactoryAviTags, "images/clip.avi", 5778, 5880},
    {"XmpInMov", CreateMetaDataFactoryXMPFiles, "images/clip.mov", 28, 744, "Lavf59", HeadwordList},
    {"XmpInFlv", CreateMetaDataFactoryXMPFiles, "images/clip.flv", 242, 272, "Lavf59", HeadwordList},
    {"XmpSideCar", CreateMetaDataFactoryXMPSideCar, "images/tiny.bmp", 0, 134, "Foreign", Title, "images/packet.xmp"},
    {"XmpPacket", CreateMetaDataFactoryXMP, "images/packet.xmp", 0, 0, "Foreign", Title, nullptr,
     XmpMimeType::ImageFull},
};

}  // namespace

// Asks a factory made just for this, so the answer follows the capability flags and needs no
// column in the table.
bool Writer::WritesToStream() const {
    return Ref<IMetaDataFactory>::Adopt(factory(nullptr))->GetCapabilities() & kCanWriteToStream;
}

std::span<const Writer> AllWriters() {
    return kWriters;
}

// Paths are kept relative to the folder, so that the contents of two folders can be compared.
// Directories are passed over, and an empty one leaves no trace.
Files FilesIn(const TempFolder& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder.Path())] = LoadFile(entry.path());
    }
    return files;
}

// The path comes from a call on m_folder, so m_folder must stay declared before m_path. The writer
// is kept by reference and has to outlive the specimen, as the rows of the table do.
Specimen::Specimen(const Writer& writer, const std::string& stem)
    : m_writer(writer),
      m_path(m_folder.Put(stem + fs::path(writer.sample).extension().string(), DataFile(writer.sample))) {
    // The side-car shares the stem of the media: tiny.bmp becomes sample.bmp, with sample.xmp
    // beside it.
    if (writer.sideCar) m_folder.Put(stem + ".xmp", DataFile(writer.sideCar));
}

// Names no factory, so the reading is not tied to the writer under test.
Extracted Specimen::Read() const {
    return ExtractFile(m_path, {.mimeType = m_writer.mimeType});
}

HRESULT Specimen::Save(const Description& values) const {
    const HRESULT byStream = WriteToFileStream(values, {});
    if (FAILED(byStream)) return byStream;
    const HRESULT byPath = WriteByPath(m_path, values);
    // S_FALSE counts as success but stored nothing, so the path's result then decides. S_OK by
    // stream stands when the path gives S_FALSE, but a failure by path replaces it.
    return byStream == S_FALSE || FAILED(byPath) ? byPath : byStream;
}

HRESULT Specimen::RunWriter(const Description& values) const {
    const How alone{.factory = m_writer.factory};
    return m_writer.WritesToStream() ? WriteToFileStream(values, alone) : WriteByPath(m_path, values, alone);
}

HRESULT Specimen::WriteToFileStream(const Description& values, const How& how) const {
    Ref<IStream> stream;
    const HRESULT opened = OpenFileStream(FileNameToText(m_path), FileAccess::ReadWrite, stream.Put());
    return FAILED(opened) ? opened : Write(*stream, values, how);
}

}  // namespace KvMetaData::Testing
