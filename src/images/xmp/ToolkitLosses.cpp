#include "images/xmp/ToolkitLosses.h"

#include "base/Table.h"

namespace KvMetaData {
namespace {

using namespace XmpSchema;

// The alternatives of texts by language that Dublin Core has.
constexpr std::pair<const char*, const char*> kAlternatives[] = {{dc, "title"}, {dc, "description"}, {dc, "rights"}};

// The packet is read once more under a language that the toolkit leaves alone.
constexpr std::string_view kDefaultLanguage = "x-default";
constexpr std::string_view kRenamedDefault = "x-defaulz";  // in small letters, as the toolkit keeps a language
// The toolkit takes exif:DateTimeDigitized for another name of xmp:CreateDate: it merges the two where both are there,
// the capture time winning, makes the one a capture time where it stands alone, and deletes both with either. Under a
// name that it does not know it stays the fact of its own that it is.
constexpr std::string_view kDigitised = ":DateTimeDigitized";
constexpr std::string_view kRenamedDigitised = ":DateTimeDigitizedAsIs";

constexpr std::string_view kPacketEnd = "<?xpacket end";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != text.npos;
}

size_t CountOf(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string LanguageOf(const XmpMeta& packet, const XmpPath& item) {
    return packet.Text(item.Field("?xml:lang")).value_or("");
}

/// Only an alternative of two loses its translation.
std::optional<ToolkitLosses::Translation> TranslationIn(const XmpMeta& renamed, const char* schema, const char* name) {
    const XmpPath alternatives{schema, name};
    const std::vector<std::string> texts = renamed.Items(alternatives);
    if (texts.size() != 2) return std::nullopt;
    const bool defaultFirst = LanguageOf(renamed, alternatives.Item(1)) == kRenamedDefault;
    if (!defaultFirst && LanguageOf(renamed, alternatives.Item(2)) != kRenamedDefault) return std::nullopt;
    const size_t other = defaultFirst ? 2 : 1;
    if (texts[0] == texts[1]) return std::nullopt;
    return ToolkitLosses::Translation{schema, name, LanguageOf(renamed, alternatives.Item(other)), texts[other - 1]};
}

/// For a value between quotes, or between tags.
std::string Escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

/// A padded packet gets back its length, as far as its padding allows: the blanks in front of its end change, and the
/// line breaks around them stay.
void KeepLength(std::string& packet, size_t length) {
    const size_t end = packet.rfind(kPacketEnd);
    if (end == packet.npos || packet.size() == length) return;
    size_t start = end;
    while (start > 0 && IsOneOf(packet[start - 1], ' ', '\n', '\r', '\t')) --start;
    if (start == end) return;
    if (packet.size() < length) {
        packet.insert(start + 1, length - packet.size(), ' ');
    } else {
        const size_t room = end - start > 2 ? end - start - 2 : 0;
        packet.erase(start + 1, std::min(packet.size() - length, room));
    }
}

/// In the layout of the toolkit's serialiser, which writes an item as <rdf:li xml:lang="de-DE">text</rdf:li>.
void PutBackTranslation(std::string& packet, const ToolkitLosses::Translation& translation) {
    const std::string open = "<dc:" + std::string(translation.name) + ">";
    const size_t property = packet.find(open);
    const size_t propertyEnd = packet.find("</dc:" + std::string(translation.name) + ">", property);
    if (property == packet.npos || propertyEnd == packet.npos) return;
    const std::string item = "<rdf:li xml:lang=\"" + Escaped(translation.language) + "\">";
    const size_t at = packet.find(item, property);
    const size_t textEnd = packet.find("</rdf:li>", at);
    if (at == packet.npos || textEnd == packet.npos || textEnd > propertyEnd) return;
    const size_t text = at + item.size();
    packet.replace(text, textEnd - text, Escaped(translation.text));
}

}  // namespace

ByteVector ReadableByToolkit(Bytes packet) {
    const auto wide = Utf8OfWidePacket(packet);
    if (!wide && !Contains(AsText(packet), kDigitised)) return {};
    std::string text = wide ? *wide : std::string(AsText(packet));
    ReplaceAll(text, kDigitised, kRenamedDigitised);
    return ToVector(AsBytes(text));
}

ToolkitLosses FindToolkitLosses(Bytes packet) try {
    const std::string_view text = AsText(packet);
    if (!Contains(text, kDefaultLanguage) || CountOf(text, "xml:lang") < 2) return {};

    std::string renamed(text);
    ReplaceAll(renamed, kDefaultLanguage, kRenamedDefault);
    const XmpMeta read(AsBytes(renamed));
    ToolkitLosses losses;
    for (const auto& [schema, name] : kAlternatives) {
        if (auto translation = TranslationIn(read, schema, name))
            losses.translations.push_back(std::move(*translation));
    }
    return losses;
} catch (const XmpError&) {
    return {};
}

void PutBackTranslations(XmpMeta& packet, const ToolkitLosses& losses) {
    for (const ToolkitLosses::Translation& translation : losses.translations) {
        const XmpPath alternatives{translation.schema, translation.name};
        for (size_t item = 1; item <= 2; ++item) {
            if (LanguageOf(packet, alternatives.Item(item)) == translation.language)
                packet.SetText(alternatives.Item(item), translation.text);
        }
    }
}

ByteVector WithToolkitLosses(const ByteVector& serialized, const ToolkitLosses& losses) {
    std::string text(AsText(serialized));
    for (const ToolkitLosses::Translation& translation : losses.translations) PutBackTranslation(text, translation);
    ReplaceAll(text, kRenamedDigitised, kDigitised);
    KeepLength(text, serialized.size());
    return ToVector(AsBytes(text));
}

}  // namespace KvMetaData
