// Extracting and writing in one line, and comparing the outcome with a table of facts.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "KvMetaData/Options.h"
#include "lib/Description.h"
#include "lib/FactoryTable.h"
#include "support/Builders.h"
#include "support/TestStream.h"

namespace KvMetaData::Testing {

struct How {
    FactoryCreator factory = nullptr;      // runs alone; null: a whole handler
    std::u16string mimeType;               // preset before an extraction
    std::u16string name;                   // of the stream, for its extension
    std::vector<const char16_t*> options;  // switched on
};

struct Extracted : Description {
    HRESULT result;
};

Extracted Extract(IStream& stream, const How& how = {});
Extracted Extract(Bytes bytes, const How& how = {});
Extracted ExtractFile(const std::string& path, const How& how = {});

/// `WriteToStream`, with access tracking also for a lone factory.
HRESULT Write(IStream& stream, const Description& values, const How& how = {});
HRESULT Write(ByteVector& bytes, const Description& values, const How& how = {});
/// `WriteToUri`.
HRESULT WriteByPath(const std::string& path, const Description& values, const How& how = {});

/// Names without "TAVO.MetaData." or "TAVO.UserData.", and values as `GetValueAsText` gives them: "3", "29.97",
/// "720 x 576", "TRUE", "2020-01-02 03:04:05"; binary values as "12 bytes". Reading them marks nothing outside a write.
using Facts = std::map<std::string, std::string>;
Facts FactsOf(const Properties& properties);

inline constexpr char kAbsent[] = "(absent)";

/// EXPECT_TRUE(Holds(file, {{"Title", "Tone"}, {"Album", kAbsent}})); other properties are ignored.
testing::AssertionResult Holds(const Properties& properties, const Facts& expected);

/// A new folder that is removed with all in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    /// Makes a file, and the folders above it, and returns its path.
    std::string Put(const std::string& name, Bytes bytes) const;

private:
    std::string m_path;
};

}  // namespace KvMetaData::Testing
