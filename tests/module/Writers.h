// Every writer with a file to try it on. A new writer joins the tests of this folder by a row in Writers.cpp.
#pragma once

#include "module/Samples.h"

namespace KvMetaData::Testing {

struct Writer {
    const char* label;
    FactoryCreator factory;
    const char* sample;
    size_t mediaBegin;  // bytes of the sample that every write has to carry over in one piece
    size_t mediaEnd;
    std::string_view foreign;               // metadata that no property stands for
    StringProperty text = Property::Title;  // what the tests edit
    const char* sideCar = nullptr;
    const char16_t* mimeType = u"";  // of a sample that is not recognised

    bool WritesToStream() const;
};

std::span<const Writer> AllWriters();

inline void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.label;
}

/// Longer than any padding in the samples.
inline const std::u16string kLongText = u"Lång 長" + std::u16string(5000, u'x');

/// The content of each file below a folder, by its path from there.
using Files = std::map<std::string, ByteVector>;
Files FilesIn(const TempFolder& folder);

/// A copy of a writer's sample, with its side-car, in a folder of their own.
class Specimen {
public:
    explicit Specimen(const Writer& writer, const std::string& stem = "sample");

    const TempFolder& Folder() const { return m_folder; }
    const std::string& Path() const { return m_path; }

    Extracted Read() const;
    /// As a host does it: all writers get the stream, and then, unless one of them failed, the path. S_OK when one of
    /// them stored something.
    HRESULT Save(const Description& values) const;
    /// Only the writer that the specimen is for.
    HRESULT RunWriter(const Description& values) const;

private:
    HRESULT WriteToFileStream(const Description& values, const How& how) const;

    const Writer& m_writer;
    TempFolder m_folder;
    std::string m_path;
};

}  // namespace KvMetaData::Testing
