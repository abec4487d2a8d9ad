/*
 * Turns bytes in a numbered code page into UTF-16. DecodeCodePage leaves UTF-16, UTF-8 and the
 * ANSI page to the base helpers and sends other pages through iconv, falling back to ANSI when
 * iconv cannot open the page. CanDecodeCodePage tries the same opening with an empty text.
 */
#include "platform/storage/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "base/Table.h"
#include "base/Text.h"

namespace KvMetaData {
namespace {

constexpr uint16_t kDefaultPage = 0;
constexpr uint16_t kUtf16Page = 1200;
constexpr uint16_t kAnsiPage = 1252;
constexpr uint16_t kUtf8Page = 65001;
constexpr uint16_t kIso8859Base = 28590;
constexpr uint16_t kLastIso8859Part = 16;

struct NamedPage {
    uint16_t number;
    const char* name;
};

/// Those that iconv does not know as "CP" and their number.
constexpr NamedPage kNamedPages[] = {
    {10000, "MACINTOSH"}, {10001, "CP932"},  {10002, "CP950"},
    {10003, "CP949"},     {10008, "CP936"},  {10029, "MAC-CENTRALEUROPE"},
    {20866, "KOI8-R"},    {21866, "KOI8-U"}, {50220, "ISO-2022-JP"},
    {51932, "EUC-JP"},    {51949, "EUC-KR"}, {54936, "GB18030"},
};

std::string IconvName(uint16_t codePage) {
    if (const NamedPage* page = FindRow(kNamedPages, &NamedPage::number, codePage)) return page->name;
    // Page 28605 becomes "ISO-8859-15"; 28590 itself is no part and goes on to the "CP" form.
    if (codePage > kIso8859Base && codePage <= kIso8859Base + kLastIso8859Part) {
        return "ISO-8859-" + std::to_string(codePage - kIso8859Base);
    }
    return "CP" + std::to_string(codePage);
}

// Takes a copy of the text because iconv wants a pointer to non-const input.
std::optional<std::u16string> Convert(std::string text, const std::string& encoding) {
    const iconv_t opened = iconv_open("UTF-16LE", encoding.c_str());
    if (opened == iconv_t(-1)) return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> converter(opened, iconv_close);

    std::u16string result;
    char* input = text.data();
    size_t inputLeft = text.size();
    const auto step = [&](char** source) {
        std::array<char, 256> block;
        char* output = block.data();
        size_t outputLeft = block.size();
        // E2BIG only says that the block is full, so the caller's loop goes on with the rest of
        // the input.
        const bool valid = iconv(opened, source, &inputLeft, &output, &outputLeft) != size_t(-1) || errno == E2BIG;
        // Appended even after an error, since iconv may have converted good characters before the
        // bad one.
        result += FromUtf16(AsBytes({block.data(), block.size() - outputLeft}), std::endian::little);
        return valid;
    };
    while (inputLeft > 0) {
        // Getting past this line means that the input at hand cannot be converted. One byte is
        // replaced and skipped, so the loop is sure to move on.
        if (step(&input) || inputLeft == 0) continue;
        result += kReplacementCharacter;
        ++input;
        --inputLeft;
    }
    step(nullptr);  // some pages hold a letter back in case an accent follows
    return result;
}

}  // namespace

std::u16string DecodeCodePage(Bytes bytes, uint16_t codePage) {
    if (codePage == kUtf16Page) return FromUtf16(bytes, std::endian::little);
    if (codePage == kUtf8Page) return FromUtf8(AsText(bytes));
    if (codePage != kDefaultPage && codePage != kAnsiPage) {
        if (auto text = Convert(std::string(AsText(bytes)), IconvName(codePage))) return std::move(*text);
    }
    return FromAnsi(AsText(bytes));
}

bool CanDecodeCodePage(uint16_t codePage) {
    return Convert({}, IconvName(codePage)).has_value();
}

}  // namespace KvMetaData
