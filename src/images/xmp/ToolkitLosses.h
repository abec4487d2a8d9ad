// What the XMP toolkit changes in a packet as it reads it, found in the packet's bytes so that a write can put it back.
#pragma once

#include <span>

#include "images/xmp/XmpToolkit.h"

namespace KvMetaData {

/// A property that the toolkit takes for another name of one in another schema, its actual. Reading a packet, it moves
/// the alias's value there, dropping it where the actual has one, and asked for the alias it answers from the actual.
struct ToolkitAlias {
    /// What of the actual the alias names.
    enum class Form { Whole, FirstItem, DefaultText };

    const char* schema;
    std::string_view name;
    const char* actualSchema;
    std::string_view actualName;
    Form form;
    /// The time of digitising is not the time of creation that the toolkit takes it for.
    bool sameFact = true;
};

/// Every alias that the toolkit knows.
std::span<const ToolkitAlias> ToolkitAliases();
/// The alias that `path` names; null for a property that is none.
const ToolkitAlias* AliasNamedBy(const XmpPath& path);
/// Where a packet that `ReadableByToolkit` made holds what the packet held under the alias.
XmpPath KeptApart(const ToolkitAlias& alias);

using KeptAliases = std::vector<const ToolkitAlias*>;
/// The aliases that a packet that `ReadableByToolkit` made may keep apart; none, so that nobody need ask the toolkit,
/// for most packets.
KeptAliases AliasesKeptIn(Bytes readable);

struct ToolkitLosses {
    struct Translation {
        XmpPath alternatives;
        std::string language;
        std::string text;
    };

    /// The toolkit gives the other item of an alternative of two, a default and a translation, the default's text.
    std::vector<Translation> translations;
};

/// The packet as the toolkit is to read it: in UTF-8, and with its aliases under names that the toolkit keeps apart,
/// so that each stays where it is. Nothing where the packet is that already.
ByteVector ReadableByToolkit(Bytes packet);

/// Nothing for a packet that loses nothing, or that does not parse. Of a packet that is readable by the toolkit.
ToolkitLosses FindToolkitLosses(Bytes packet);

/// For a packet just read, so that a write sees them; the toolkit then writes them wrong once more.
void PutBackTranslations(XmpMeta& packet, const ToolkitLosses& losses);

/// The packet as the toolkit wrote it, with what it lost put back: the translations that it holds, and the aliases'
/// own names. A packet with padding keeps its length where the padding allows.
ByteVector WithToolkitLosses(const ByteVector& serialized, const ToolkitLosses& losses);

}  // namespace KvMetaData
