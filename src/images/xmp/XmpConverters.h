// How each kind of XMP value becomes a property and back.
#pragma once

#include "images/xmp/XmpToolkit.h"
#include "lib/Properties.h"

namespace KvMetaData::XmpConverters {

/// Stores nothing for a value that is absent or cannot be converted.
using Reader = void(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name);
/// Both tell whether they changed the packet.
using Writer = bool(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name);
/// Runs on a value that the row's reader publishes, or on one of a property that the host changed.
using Remover = bool(XmpMeta& xmp, const XmpPath& path);

Reader ReadXmpText, ReadXmpTextOfAnyForm, ReadXmpFirstItem, ReadXmpItemList, ReadXmpDefaultText, ReadXmpInteger,
    ReadXmpReal, ReadXmpRational, ReadXmpDate, ReadXmpFlashFired, ReadXmpOrientation, ReadXmpIsoSpeed,
    ReadXmpGpsCoordinate;
Writer WriteXmpText, WriteXmpTextOfAnyForm, WriteXmpFirstItem, WriteXmpDefaultText, WriteXmpInteger, WriteXmpDate,
    WriteXmpGpsCoordinate, WriteXmpRating, WriteXmpKeywordBag;
Remover DeleteXmpProperty, DeleteXmpFirstItem, DeleteXmpDefaultText;

struct Conversion {
    Reader* read;
    Writer* write = nullptr;  // null, as `remove` is, for a value that is only read
    Remover* remove = nullptr;
};

inline constexpr Conversion kText{ReadXmpText, WriteXmpText, DeleteXmpProperty};
/// A text alone, the default of texts by language, or the first item of a list, whichever the packet has.
inline constexpr Conversion kTextOfAnyForm{ReadXmpTextOfAnyForm, WriteXmpTextOfAnyForm, DeleteXmpProperty};
inline constexpr Conversion kFirstItem{ReadXmpFirstItem, WriteXmpFirstItem, DeleteXmpFirstItem};
inline constexpr Conversion kKeywordBag{ReadXmpItemList, WriteXmpKeywordBag, DeleteXmpProperty};
inline constexpr Conversion kDefaultText{ReadXmpDefaultText, WriteXmpDefaultText, DeleteXmpDefaultText};
inline constexpr Conversion kInteger{ReadXmpInteger, WriteXmpInteger, DeleteXmpProperty};
inline constexpr Conversion kRating{ReadXmpReal, WriteXmpRating, DeleteXmpProperty};
inline constexpr Conversion kDate{ReadXmpDate, WriteXmpDate, DeleteXmpProperty};
inline constexpr Conversion kGpsCoordinate{ReadXmpGpsCoordinate, WriteXmpGpsCoordinate, DeleteXmpProperty};
inline constexpr Conversion kRational{ReadXmpRational};
inline constexpr Conversion kFlashFired{ReadXmpFlashFired};
inline constexpr Conversion kOrientation{ReadXmpOrientation};
inline constexpr Conversion kIsoSpeed{ReadXmpIsoSpeed};

}  // namespace KvMetaData::XmpConverters
