#include "foundation/ReparsePoint.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Text.h"
#include "foundation/Paths.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr std::u16string_view kNtPrefix = u"\\??\\";
constexpr size_t kNameLimit = 4087;
constexpr size_t kHeaderSize = 8;  // tag, data length, reserved
constexpr size_t kTerminatorSize = sizeof(char16_t);

bool IsKnownTag(uint32_t tag) {
    return tag == kReparseMountPoint || tag == kReparseSymbolicLink;
}

std::u16string SubstituteNameFor(std::u16string_view target, uint32_t flags) {
    if ((flags & kRelativeLink) || target.starts_with(u"\\?")) return std::u16string(target);
    const std::u16string full = MakeAbsolutePath(target);
    return std::u16string(kNtPrefix) + (target.starts_with(u"\\\\") ? u"UNC" + full.substr(1) : full);
}

}  // namespace

CReparseDataBuffer::CReparseDataBuffer(std::u16string_view substituteName, uint32_t tag, const char16_t* printName,
                                       uint32_t flags) {
    const size_t hidden = flags & kRelativeLink ? 0 : std::min(kNtPrefix.size(), substituteName.size());
    const std::u16string_view shownName = printName ? printName : substituteName.substr(hidden);
    const bool namesFit =
        !substituteName.empty() && substituteName.size() < kNameLimit && shownName.size() < kNameLimit;
    m_error = !namesFit ? ERROR_BAD_PATHNAME : !IsKnownTag(tag) ? ERROR_REPARSE_TAG_INVALID : 0;
    if (!IsValid()) return;

    const ByteVector substitute = ToUtf16(substituteName, std::endian::little);
    const ByteVector shown = ToUtf16(shownName, std::endian::little);
    ByteWriter body;
    body.U16Le(0).U16Le(substitute.size()).U16Le(substitute.size() + kTerminatorSize).U16Le(shown.size());
    if (tag == kReparseSymbolicLink) body.U32Le(flags);
    body.Put(substitute).Zeros(kTerminatorSize).Put(shown).Zeros(kTerminatorSize);
    m_data = ByteWriter().U32Le(tag).U16Le(body.Size()).U16Le(0).Put(body.View()).Take();
}

CReparseDataBuffer::CReparseDataBuffer(std::string_view substituteName, uint32_t tag, const char* printName,
                                       uint32_t flags)
    : CReparseDataBuffer(FromAnsi(substituteName), tag, printName ? FromAnsi(printName).c_str() : nullptr, flags) {}

DWORD CReparsePointHandle::Set(const CReparseDataBuffer& buffer) const {
    if (!buffer.IsValid()) return buffer.Error();
    if (m_path.empty()) return ERROR_BAD_PATHNAME;
    return m_forWriting ? m_volumes.WriteReparseData(m_path, buffer.Data()) : ERROR_ACCESS_DENIED;
}

DWORD CreateReparsePoint(std::u16string_view link, std::u16string_view target, uint32_t tag, const char16_t* printName,
                         uint32_t flags, CVolumes& volumes) {
    return CReparsePointHandle(link, true, volumes).Set({SubstituteNameFor(target, flags), tag, printName, flags});
}

DWORD GetReparsePointTarget(std::u16string_view path, ReparseTarget& target, const CVolumes& volumes) {
    ByteVector data;
    if (const DWORD error = volumes.ReadReparseData(path, data)) return error;
    ByteReader in(data);
    target = {.tag = in.U32Le()};
    if (!IsKnownTag(target.tag)) return ERROR_REPARSE_TAG_INVALID;

    struct Extent {
        uint16_t offset;
        uint16_t size;
    };
    in.SeekTo(kHeaderSize);
    const Extent substitute{in.U16Le(), in.U16Le()};
    const Extent shown{in.U16Le(), in.U16Le()};
    target.relative = target.tag == kReparseSymbolicLink && (in.U32Le() & kRelativeLink);
    const Bytes names = in.Rest();
    if (!in.Ok() || !Fits(substitute.offset, substitute.size, names.size()) ||
        !Fits(shown.offset, shown.size, names.size())) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    target.substituteName = FromUtf16(Slice(names, substitute.offset, substitute.size), std::endian::little);
    target.printName = FromUtf16(Slice(names, shown.offset, shown.size), std::endian::little);
    return 0;
}

}  // namespace KvMetaData
