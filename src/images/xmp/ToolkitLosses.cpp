#include "images/xmp/ToolkitLosses.h"

#include "base/Table.h"

namespace KvMetaData {
namespace {

using namespace XmpSchema;
using Form = ToolkitAlias::Form;

constexpr ToolkitAlias kAliases[] = {
    {tiff, "ImageDescription", dc, "description", Form::DefaultText},
    {tiff, "Artist", dc, "creator", Form::FirstItem},
    {tiff, "Copyright", dc, "rights", Form::Whole},
    {tiff, "DateTime", xmp, "ModifyDate", Form::Whole},
    {tiff, "Software", xmp, "CreatorTool", Form::Whole},
    {exif, "DateTimeDigitized", xmp, "CreateDate", Form::Whole, false},
    {photoshop, "Caption", dc, "description", Form::DefaultText},
    {photoshop, "Author", dc, "creator", Form::FirstItem},
    {photoshop, "Copyright", dc, "rights", Form::DefaultText},
    {photoshop, "Title", dc, "title", Form::DefaultText},
    {photoshop, "Keywords", dc, "subject", Form::Whole},
    {photoshop, "Marked", xmpRights, "Marked", Form::Whole},
    {photoshop, "WebStatement", xmpRights, "WebStatement", Form::Whole},
    {xmp, "Title", dc, "title", Form::Whole},
    {xmp, "Description", dc, "description", Form::Whole},
    {xmp, "Author", dc, "creator", Form::FirstItem},
    {xmp, "Authors", dc, "creator", Form::Whole},
    {xmp, "Keywords", dc, "subject", Form::Whole},
    {xmp, "Format", dc, "format", Form::Whole},
    {xmp, "Locale", dc, "language", Form::Whole},
    {xmpRights, "Copyright", dc, "rights", Form::Whole},
    {pdf, "Title", dc, "title", Form::DefaultText},
    {pdf, "Subject", dc, "description", Form::DefaultText},
    {pdf, "Author", dc, "creator", Form::FirstItem},
    {pdf, "CreationDate", xmp, "CreateDate", Form::Whole},
    {pdf, "ModDate", xmp, "ModifyDate", Form::Whole},
    {pdf, "Creator", xmp, "CreatorTool", Form::Whole},
    {pdf, "BaseURL", xmp, "BaseURL", Form::Whole},
    {png, "Title", dc, "title", Form::DefaultText},
    {png, "Description", dc, "description", Form::DefaultText},
    {png, "Author", dc, "creator", Form::FirstItem},
    {png, "Copyright", dc, "rights", Form::DefaultText},
    {png, "CreationTime", xmp, "CreateDate", Form::Whole},
    {png, "ModificationTime", xmp, "ModifyDate", Form::Whole},
    {png, "Software", xmp, "CreatorTool", Form::Whole},
};

// The alternatives of texts by language that Dublin Core has.
constexpr std::string_view kAlternatives[] = {"title", "description", "rights"};

// The packet is read once more under a language that the toolkit leaves alone.
constexpr std::string_view kDefaultLanguage = "x-default";
constexpr std::string_view kRenamedDefault = "x-defaulz";  // in small letters, as the toolkit keeps a language
// An alias under a name that the toolkit does not know stays the property of its own that it is.
constexpr std::string_view kKeptApart = "AsIs";

constexpr std::string_view kPacketEnd = "<?xpacket end";

bool HasPart(std::string_view text, std::string_view part) {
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

/// The alternatives that may lose a translation: Dublin Core's, and the aliases of them, where the packet keeps them.
std::vector<XmpPath> Alternatives() {
    std::vector<XmpPath> alternatives;
    for (const std::string_view name : kAlternatives) alternatives.push_back({dc, std::string(name)});
    for (const ToolkitAlias& alias : kAliases) {
        if (std::string_view(alias.actualSchema) == dc && Contains(kAlternatives, alias.actualName))
            alternatives.push_back(KeptApart(alias));
    }
    return alternatives;
}

/// Only an alternative of two loses its translation.
std::optional<ToolkitLosses::Translation> TranslationIn(const XmpMeta& renamed, const XmpPath& alternatives) {
    if (!renamed.IsAlternative(alternatives)) return std::nullopt;  // an alias may hold a text alone
    const std::vector<std::string> texts = renamed.Items(alternatives);
    if (texts.size() != 2) return std::nullopt;
    const bool defaultFirst = LanguageOf(renamed, alternatives.Item(1)) == kRenamedDefault;
    if (!defaultFirst && LanguageOf(renamed, alternatives.Item(2)) != kRenamedDefault) return std::nullopt;
    const size_t other = defaultFirst ? 2 : 1;
    if (texts[0] == texts[1]) return std::nullopt;
    return ToolkitLosses::Translation{alternatives, LanguageOf(renamed, alternatives.Item(other)), texts[other - 1]};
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

/// A name of an element or attribute where it stands in a packet, and the value of an attribute.
struct MarkupName {
    size_t at;
    std::string_view name;
    std::string_view value;
};

bool IsBlank(char c) {
    return IsOneOf(c, ' ', '\t', '\r', '\n');
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

size_t NameEnd(std::string_view text, size_t at) {
    while (at < text.size() && !IsBlank(text[at]) && !IsOneOf(text[at], '=', '>', '/')) ++at;
    return at;
}

/// Past the first `terminator` from `at`; the end of the text without one.
size_t Past(std::string_view text, size_t at, std::string_view terminator) {
    const size_t found = text.find(terminator, at);
    return found == text.npos ? text.size() : found + terminator.size();
}

/// Where the start tag ends; its attributes go to `names`.
size_t TakeAttributes(std::string_view text, size_t at, std::vector<MarkupName>& names) {
    while ((at = SkipBlanks(text, at)) < text.size() && !IsOneOf(text[at], '>', '/', '<')) {
        const size_t end = NameEnd(text, at);
        if (end == at) return at + 1;  // an '=' without a name: the parser refuses the packet
        MarkupName attribute{at, text.substr(at, end - at), {}};
        at = SkipBlanks(text, end);
        if (at < text.size() && text[at] == '=') at = SkipBlanks(text, at + 1);
        if (at < text.size() && IsOneOf(text[at], '"', '\'')) {
            const size_t close = std::min(text.find(text[at], at + 1), text.size());
            attribute.value = text.substr(at + 1, close - at - 1);
            at = close + 1;
        }
        names.push_back(attribute);
    }
    return at;
}

/// The names of the packet's elements and attributes, in the order that they stand; what stands in text, values,
/// comments and processing instructions is none.
std::vector<MarkupName> NamesIn(std::string_view text) {
    std::vector<MarkupName> names;
    for (size_t at = text.find('<'); at != text.npos && at < text.size(); at = text.find('<', at)) {
        const std::string_view tag = text.substr(at + 1);
        if (tag.starts_with("!--")) {
            at = Past(text, at + 4, "-->");
        } else if (tag.starts_with("![CDATA[")) {
            at = Past(text, at, "]]>");
        } else if (tag.starts_with('?') || tag.starts_with('!')) {
            at = Past(text, at, ">");
        } else {
            const size_t start = at + (tag.starts_with('/') ? 2 : 1);
            const size_t end = NameEnd(text, start);
            names.push_back({start, text.substr(start, end - start), {}});
            at = TakeAttributes(text, end, names);
        }
    }
    return names;
}

constexpr std::string_view kDeclaration = "xmlns:";

using Prefixes = std::vector<std::pair<std::string_view, std::string_view>>;

/// The namespace of each prefix that the packet declares. A prefix that it gives two namespaces is left out: which one
/// a name means would take the scopes of its elements.
Prefixes PrefixesIn(const std::vector<MarkupName>& names) {
    Prefixes prefixes;
    std::vector<std::string_view> twice;
    for (const MarkupName& name : names) {
        if (!name.name.starts_with(kDeclaration)) continue;
        const std::string_view prefix = name.name.substr(kDeclaration.size());
        const auto known = std::ranges::find(prefixes, prefix, &Prefixes::value_type::first);
        if (known == prefixes.end()) {
            prefixes.emplace_back(prefix, name.value);
        } else if (known->second != name.value) {
            twice.push_back(prefix);
        }
    }
    std::erase_if(prefixes, [&](const auto& prefix) { return Contains(twice, prefix.first); });
    return prefixes;
}

/// The namespace and the local name of a qualified name; nothing for a name without a declared prefix.
std::optional<std::pair<std::string_view, std::string_view>> Resolved(std::string_view name, const Prefixes& prefixes) {
    const size_t colon = name.find(':');
    if (colon == name.npos) return std::nullopt;
    const auto prefix = std::ranges::find(prefixes, name.substr(0, colon), &Prefixes::value_type::first);
    if (prefix == prefixes.end()) return std::nullopt;
    return std::pair(prefix->second, name.substr(colon + 1));
}

/// The alias that a local name in a namespace names, or, `kept`, the alias that it keeps apart.
const ToolkitAlias* AliasOf(std::string_view schema, std::string_view local, bool kept) {
    if (kept && !local.ends_with(kKeptApart)) return nullptr;
    if (kept) local.remove_suffix(kKeptApart.size());
    const auto alias = std::ranges::find_if(
        kAliases, [&](const ToolkitAlias& alias) { return alias.name == local && alias.schema == schema; });
    return alias == std::end(kAliases) ? nullptr : &*alias;
}

/// Each alias under the name that keeps it apart, or, `back`, each such name under the alias's own. Nothing where the
/// packet has none.
std::string Renamed(std::string_view text, bool back) {
    const std::vector<MarkupName> names = NamesIn(text);
    const Prefixes prefixes = PrefixesIn(names);
    std::string renamed;
    size_t copied = 0;
    for (const MarkupName& name : names) {
        const auto resolved = Resolved(name.name, prefixes);
        if (!resolved || !AliasOf(resolved->first, resolved->second, back)) continue;
        const size_t end = name.at + name.name.size();
        renamed.append(text.substr(copied, end - copied - (back ? kKeptApart.size() : 0)));
        if (!back) renamed += kKeptApart;
        copied = end;
    }
    if (copied == 0) return {};
    renamed.append(text.substr(copied));
    return renamed;
}

/// The qualified name that the toolkit's serialiser gave a property; nothing where it has none.
std::optional<std::string> QualifiedName(std::string_view packet, const XmpPath& path) {
    for (const auto& [prefix, schema] : PrefixesIn(NamesIn(packet))) {
        if (schema == path.schema) return std::string(prefix) + ':' + path.name;
    }
    return std::nullopt;
}

/// In the layout of the toolkit's serialiser, which writes an item as <rdf:li xml:lang="de-DE">text</rdf:li>.
void PutBackTranslation(std::string& packet, const ToolkitLosses::Translation& translation) {
    const auto name = QualifiedName(packet, translation.alternatives);
    if (!name) return;
    const size_t property = packet.find('<' + *name + '>');
    const size_t propertyEnd = packet.find("</" + *name + '>', property);
    if (property == packet.npos || propertyEnd == packet.npos) return;
    const std::string item = "<rdf:li xml:lang=\"" + Escaped(translation.language) + "\">";
    const size_t at = packet.find(item, property);
    const size_t textEnd = packet.find("</rdf:li>", at);
    if (at == packet.npos || textEnd == packet.npos || textEnd > propertyEnd) return;
    const size_t text = at + item.size();
    packet.replace(text, textEnd - text, Escaped(translation.text));
}

}  // namespace

std::span<const ToolkitAlias> ToolkitAliases() {
    return kAliases;
}

const ToolkitAlias* AliasNamedBy(const XmpPath& path) {
    return AliasOf(path.schema, path.name, false);
}

XmpPath KeptApart(const ToolkitAlias& alias) {
    return {alias.schema, std::string(alias.name) + std::string(kKeptApart)};
}

KeptAliases AliasesKeptIn(Bytes readable) {
    const std::string_view text = AsText(readable);
    if (!HasPart(text, kKeptApart)) return {};
    KeptAliases kept;
    for (const ToolkitAlias& alias : kAliases) {
        if (HasPart(text, KeptApart(alias).name)) kept.push_back(&alias);
    }
    return kept;
}

ByteVector ReadableByToolkit(Bytes packet) {
    const auto wide = Utf8OfWidePacket(packet);
    const std::string_view text = wide ? std::string_view(*wide) : AsText(packet);
    const std::string renamed = Renamed(text, false);
    if (!renamed.empty()) return ToVector(AsBytes(renamed));
    return wide ? ToVector(AsBytes(*wide)) : ByteVector();
}

ToolkitLosses FindToolkitLosses(Bytes packet) try {
    const std::string_view text = AsText(packet);
    if (!HasPart(text, kDefaultLanguage) || CountOf(text, "xml:lang") < 2) return {};

    std::string renamed(text);
    ReplaceAll(renamed, kDefaultLanguage, kRenamedDefault);
    const XmpMeta read(AsBytes(renamed));
    ToolkitLosses losses;
    for (const XmpPath& alternatives : Alternatives()) {
        if (auto translation = TranslationIn(read, alternatives))
            losses.translations.push_back(std::move(*translation));
    }
    return losses;
} catch (const XmpError&) {
    return {};
}

void PutBackTranslations(XmpMeta& packet, const ToolkitLosses& losses) {
    for (const ToolkitLosses::Translation& translation : losses.translations) {
        for (size_t item = 1; item <= 2; ++item) {
            if (LanguageOf(packet, translation.alternatives.Item(item)) == translation.language)
                packet.SetText(translation.alternatives.Item(item), translation.text);
        }
    }
}

ByteVector WithToolkitLosses(const ByteVector& serialized, const ToolkitLosses& losses) {
    std::string text(AsText(serialized));
    for (const ToolkitLosses::Translation& translation : losses.translations) PutBackTranslation(text, translation);
    if (std::string named = Renamed(text, true); !named.empty()) text = std::move(named);
    KeepLength(text, serialized.size());
    return ToVector(AsBytes(text));
}

}  // namespace KvMetaData
