// Reading and rewriting an XMP packet that a media format keeps somewhere inside itself.
#pragma once

#include "lib/Properties.h"
#include "lib/TagCopy.h"
#include "platform/SystemError.h"

namespace KvMetaData {

/// The private MIME types that select which properties a packet maps and how it is written. The "full" ones, and
/// both for ASF, have the packet wrapper and padding; the others are compact.
namespace XmpMimeType {

inline constexpr char16_t Data[] = u"text/x-xmp-data";
inline constexpr char16_t DataFull[] = u"text/x-xmp-data-full";
inline constexpr char16_t Image[] = u"text/x-xmp-image-data";
inline constexpr char16_t ImageFull[] = u"text/x-xmp-image-data-full";
inline constexpr char16_t Asf[] = u"text/x-xmp-asf-data";
inline constexpr char16_t AsfFull[] = u"text/x-xmp-asf-data-full";

}  // namespace XmpMimeType

/// What reading or writing a packet that does not parse gives, as one that holds a property twice.
inline constexpr HRESULT kPacketDoesNotParse = HRESULT_FROM_WIN32(ERROR_XML_PARSE_ERROR);

/// Adds the packet's properties to `target`. Values that are there already win, except the keyword list.
/// S_FALSE for an empty packet; E_FAIL, with `target` unchanged, for one that does not parse.
HRESULT ExtractEmbeddedXmp(Bytes packet, const Properties& target, const char16_t* mimeType = XmpMimeType::Data);

/// Makes the packet, which may be empty, hold the editable values of `source` that no writer has handled yet, and
/// marks them as handled. A value that the packet holds changes only where the host changed or removed it (from what
/// `native` shows that it was given, else from the packet's own), keeping the packet's form of it, such as the zone of
/// a date or the spelling of its namespace; one that a writer of the file's own tags stored is not added. The other
/// properties of the packet that hold the same fact, such as dc:creator beside xmpDM:artist or photoshop:DateCreated
/// beside xmp:CreateDate, follow in their own forms where the packet has them. A value that does not read, such as a
/// coordinate without its letter, stays unless `native` shows that the host changed or removed the property.
/// S_OK when the bytes changed, and with no bytes where the packet is left with nothing in it, which its carrier then
/// drops; S_FALSE, with the bytes as they were, where nothing changed, also where there was no packet and none is
/// needed. A packet that does not parse gives `kPacketDoesNotParse`; a failure leaves the bytes as they were.
HRESULT BuildEmbeddedXmp(ByteVector& packet, const Properties& source, const char16_t* mimeType = XmpMimeType::Data,
                         const NativeTags* native = nullptr);

}  // namespace KvMetaData
