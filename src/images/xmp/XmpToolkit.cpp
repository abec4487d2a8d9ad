#include "images/xmp/XmpToolkit.h"

#include <exempi/xmp.h>
#include <exempi/xmperrors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>

#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr char kDefaultLanguage[] = "x-default";

bool toolkitStarted = false;

class XmpString {
public:
    operator XmpStringPtr() const { return m_string.get(); }
    std::string_view View() const { return {xmp_string_cstr(*this), xmp_string_len(*this)}; }

private:
    std::unique_ptr<_XmpString, decltype(&xmp_string_free)> m_string{xmp_string_new(), xmp_string_free};
};

void Require(bool succeeded) {
    if (!succeeded) throw XmpError();
}

/// The toolkit writes a line on standard error for every failure of a file's handler and for every value that does not
/// read as its type, such as a date that is none, before its caller could say which file failed and why. While one of
/// these lives, the lines of its thread go nowhere; the caller learns of the failure from the error or the missing
/// value that follows. Standard error is shared by the whole process, so the first of them to begin
/// and the last to end swap its buffer for one that passes on what other threads write.
class QuietToolkit {
public:
    QuietToolkit() {
        ++t_depth;
        const std::lock_guard lock(s_mutex);
        if (s_count++ == 0) s_usual = std::cerr.rdbuf(&s_filter);
    }
    QuietToolkit(const QuietToolkit&) = delete;
    ~QuietToolkit() {
        {
            const std::lock_guard lock(s_mutex);
            if (--s_count == 0) std::cerr.rdbuf(s_usual);
        }
        --t_depth;
    }

private:
    /// Keeps no characters of its own, so that any number of threads may write to it at once.
    struct Filter final : std::streambuf {
        int_type overflow(int_type c) override {
            return t_depth > 0 || traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c)
                                                                                  : s_usual.load()->sputc(char(c));
        }
        std::streamsize xsputn(const char* text, std::streamsize count) override {
            if (t_depth == 0) return s_usual.load()->sputn(text, count);
            const size_t kept = std::min(size_t(count), sizeof t_heard - t_heardSize);
            std::memcpy(t_heard + t_heardSize, text, kept);
            t_heardSize += kept;
            return count;
        }
        int sync() override { return t_depth > 0 ? 0 : s_usual.load()->pubsync(); }
    };

public:
    /// What the toolkit said on this thread since the last `Forget`.
    static std::string_view Heard() { return {t_heard, t_heardSize}; }
    static void Forget() { t_heardSize = 0; }

private:
    static inline thread_local size_t t_depth = 0;
    // Of plain characters: a thread-local that must be destroyed would keep the library loaded.
    static inline thread_local char t_heard[1024];
    static inline thread_local size_t t_heardSize = 0;
    static inline std::mutex s_mutex;
    static inline size_t s_count = 0;
    static inline std::atomic<std::streambuf*> s_usual = nullptr;
    static inline Filter s_filter;
};

/// Whether `error` is the answer of a disk that refused a read or a write, which the toolkit reports only as a failure.
bool IsRefusalOfTheDisk(int error) {
    constexpr int kRefusals[] = {EIO, ENOSPC, EDQUOT, EFBIG, ENXIO, ENODEV, ETIMEDOUT, EROFS, EACCES, EPERM};
    return std::ranges::find(kRefusals, error) != std::end(kRefusals);
}

/// Whether `error` says that bytes were not written: a failing, full, lost or silent disk.
bool IsLostWrite(int error) {
    constexpr int kLosses[] = {EIO, ENOSPC, EDQUOT, EFBIG, ENXIO, ENODEV, ETIMEDOUT};
    return std::ranges::find(kLosses, error) != std::end(kLosses);
}

/// What the toolkit's own code tells of a file that it would not open or write: one whose structure it could not follow
/// is damaged or cut short, and one whose packet it could not parse says so.
HRESULT ReasonOfToolkitError(int code) {
    // A block of a file, such as a GIF extension, that does not hold together; newer than exempi's list of codes.
    constexpr int kBadBlockFormat = -116;
    constexpr int kBadStructures[] = {XMPErr_BadFileFormat, XMPErr_BadTIFF, XMPErr_BadJPEG, XMPErr_BadPSD,
                                      XMPErr_BadPSIR,       XMPErr_BadIPTC, XMPErr_BadMPEG, kBadBlockFormat};
    constexpr int kBadPackets[] = {XMPErr_BadXML, XMPErr_BadRDF, XMPErr_BadXMP, XMPErr_BadUnicode};
    if (std::ranges::find(kBadPackets, code) != std::end(kBadPackets)) return HRESULT_FROM_WIN32(ERROR_XML_PARSE_ERROR);
    const bool isBad = std::ranges::find(kBadStructures, code) != std::end(kBadStructures);
    return isBad ? HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT) : E_FAIL;
}

/// The toolkit tidies up after a change to a file that the disk refused, such as a rename of its copy, before it
/// answers; by then `errno` tells of its tidying. What stays is the line that it wrote, which names the call.
HRESULT ReasonOfToolkitFailure(int code, std::string_view heard) {
    constexpr std::string_view kChanges[] = {
        "Host_IO::Write, write failure",   "Host_IO::Rename, rename failure", "Host_IO::SetEOF, ftruncate failure",
        "Host_IO::Delete, unlink failure", "Host_IO::Delete, rmdir failure",  "Host_IO::Create, cannot create file",
    };
    if (heard.find("Host_IO::Write, disk full") != heard.npos) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    const bool refusedChange =
        std::ranges::any_of(kChanges, [&](std::string_view call) { return heard.find(call) != heard.npos; });
    if (refusedChange) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    // A handler that follows the sizes of a file's parts past its end says only that it could not seek there.
    if (heard.find("Out of range seek operation") != heard.npos) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    return ReasonOfToolkitError(code);
}

enum class Checked { Answer, AnswerAndLostWrites };

/// Runs a call of the toolkit on a file, and tells of its failure what the disk answered. Some handlers give up a copy
/// of the file that they could not write, leave the file as it was and answer that they succeeded;
/// `AnswerAndLostWrites` takes that for the failure that it is.
template <class Call>
void RequireOfFile(Call call, Checked checked = Checked::Answer) {
    const QuietToolkit quiet;
    QuietToolkit::Forget();
    errno = 0;
    const bool succeeded = call();
    const int error = errno;
    if (succeeded && !(checked == Checked::AnswerAndLostWrites && IsLostWrite(error))) return;
    throw XmpError(IsRefusalOfTheDisk(error) ? ResultOfErrno(error)
                                             : ReasonOfToolkitFailure(xmp_get_error(), QuietToolkit::Heard()));
}

/// exempi answers false both for what is absent and for an error.
bool Found(bool answer) {
    if (const int error = answer ? 0 : xmp_get_error(); error != 0) throw XmpError(ReasonOfToolkitError(error));
    return answer;
}

/// The text behind the first `terminator`; empty without one.
std::string_view After(std::string_view text, std::string_view terminator) {
    const size_t at = text.find(terminator);
    return at == text.npos ? std::string_view() : text.substr(at + terminator.size());
}

/// Consumes the rest of a start tag and tells whether the element stays open.
bool TakeStartTag(std::string_view& text) {
    // A plain walk: the tags of a packet are most of it, and a search for any of three characters looks at each one
    // three times.
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '>') {
            const bool selfClosing = at > 0 && text[at - 1] == '/';
            text.remove_prefix(at + 1);
            return !selfClosing;
        }
        if (c != '"' && c != '\'') continue;
        const size_t close = text.find(c, at + 1);
        if (close == text.npos) break;
        at = close;
    }
    text = {};
    return false;
}

bool IsDeeperThan(std::string_view text, size_t limit) {
    size_t depth = 0;
    while (depth <= limit && !(text = After(text, "<")).empty()) {
        if (text.starts_with("!--")) {
            text = After(text.substr(3), "-->");
        } else if (text.starts_with("![CDATA[")) {
            text = After(text, "]]>");
        } else if (text.starts_with('?')) {
            text = After(text, "?>");
        } else if (text.starts_with('/')) {
            if (depth > 0) --depth;
        } else if (TakeStartTag(text)) {
            ++depth;
        }
    }
    return depth > limit;
}

/// The packet without the blanks that writers leave before its trailer for growing in place. They stand outside every
/// element, so the toolkit makes nothing of them, but its parser takes them one by one: kilobytes of them cost more
/// than the rest of a photo's packet.
ByteVector WithoutPadding(Bytes packet) {
    constexpr std::string_view kTrailer = "<?xpacket end=";
    constexpr size_t kTrailerRoom = 32;  // the trailer and what may follow it
    const std::string_view text = AsText(packet);
    const size_t trailer = text.find(kTrailer, text.size() - std::min(text.size(), kTrailerRoom + kTrailer.size()));
    if (trailer == text.npos || trailer == 0) return {};
    // The C library's searches take the padding many bytes at a time, where a loop takes it byte by byte. The blanks
    // end at the trailer, so the span of them stays inside the packet.
    const void* lastClose = memrchr(text.data(), '>', trailer);
    if (!lastClose) return {};
    const size_t markupEnd = size_t(static_cast<const char*>(lastClose) - text.data());
    const size_t blanks = std::strspn(text.data() + markupEnd + 1, " \t\r\n");
    if (blanks != trailer - markupEnd - 1 || blanks < 2) return {};
    ByteVector trimmed(packet.begin(), packet.begin() + ptrdiff_t(markupEnd + 1));
    trimmed.push_back('\n');
    trimmed.insert(trimmed.end(), packet.begin() + ptrdiff_t(trailer), packet.end());
    return trimmed;
}

bool IsOfFormat(XmpFileType type, XmpFileFormat format) {
    switch (format) {
        case XmpFileFormat::Png: return type == XMP_FT_PNG;
        case XmpFileFormat::Jpeg2000: return type == XMP_FT_JPEG2K;
        case XmpFileFormat::Gif: return type == XMP_FT_GIF;
        case XmpFileFormat::Asf: return type == XMP_FT_WMAV;
        case XmpFileFormat::QuickTime: return type == XMP_FT_MOV || type == XMP_FT_MPEG4;
        case XmpFileFormat::Flv: return type == XMP_FT_FLV;
    }
    return false;
}

}  // namespace

void InitializeXmpToolkit() {
    toolkitStarted = xmp_init();
    if (!toolkitStarted) return;
    xmp_register_namespace(XmpSchema::MicrosoftPhoto, "MicrosoftPhoto", nullptr);
    xmp_register_namespace(XmpSchema::GPano, "GPano", nullptr);
}

void TerminateXmpToolkit() {
    if (std::exchange(toolkitStarted, false)) xmp_terminate();
}

bool XmpToolkitReady() {
    static const struct Lifetime {
        Lifetime() { InitializeXmpToolkit(); }
        ~Lifetime() { TerminateXmpToolkit(); }
    } lifetime;
    return toolkitStarted;
}

XmpDate XmpDate::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900,         local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0,
            int32_t(local.tm_gmtoff / 60)};
}

std::optional<std::string> Utf8OfWidePacket(Bytes packet) {
    if (packet.size() < 2 || (packet[0] != 0 && packet[0] < 0xFE && packet[1] != 0)) return std::nullopt;
    const bool littleEndian = packet[0] != 0 && packet[0] != 0xFE;
    const size_t unitSize = packet.size() >= 4 && LoadBe<uint16_t>(packet, littleEndian ? 2 : 0) == 0 ? 4 : 2;
    if (unitSize == 2)
        return ToUtf8(
            FromUtf16(packet.first(packet.size() & ~size_t(1)), littleEndian ? std::endian::little : std::endian::big));
    std::string text;
    for (size_t at = 0; at + unitSize <= packet.size(); at += unitSize) {
        const uint32_t unit = littleEndian ? LoadLe<uint32_t>(packet, at) : LoadBe<uint32_t>(packet, at);
        AppendUtf8(text,
                   unit <= 0x10FFFF && !IsHighSurrogate(unit) && !IsLowSurrogate(unit) ? char32_t(unit) : U'\uFFFD');
    }
    return text;
}

bool IsNestedTooDeeply(Bytes packet) {
    constexpr size_t kMaxDepth = 100;
    if (packet.size() < 2) return false;
    const auto wide = Utf8OfWidePacket(packet);
    return IsDeeperThan(AsText(packet), kMaxDepth) || (wide && IsDeeperThan(*wide, kMaxDepth));
}

void XmpMeta::Free::operator()(_Xmp* xmp) const {
    xmp_free(xmp);
}

XmpMeta::XmpMeta() : XmpMeta(Bytes()) {}

XmpMeta::XmpMeta(Bytes packet) {
    Require(!IsNestedTooDeeply(packet));
    const ByteVector trimmed = WithoutPadding(packet);
    if (!trimmed.empty()) packet = trimmed;
    // Not xmp_parse: it reads a packet without an x:xmpmeta element as empty.
    const QuietToolkit quiet;
    m_xmp.reset(packet.empty() ? xmp_new_empty() : xmp_new(AsText(packet).data(), packet.size()));
    Require(m_xmp != nullptr);
    FlattenDescription();
}

// The toolkit moves a tiff:ImageDescription, alternatives and all, into the first item of dc:description.
void XmpMeta::FlattenDescription() {
    const XmpPath description{XmpSchema::dc, "description"};
    const XmpPath nested = description.Item(1);
    if (!IsArray(description) || !IsArray(nested)) return;
    const QuietToolkit quiet;

    std::vector<std::pair<std::string, std::string>> alternatives;
    for (std::string& text : Items(nested)) {
        const XmpPath language = nested.Item(alternatives.size() + 1).Field("?xml:lang");
        alternatives.emplace_back(Text(language).value_or(kDefaultLanguage), std::move(text));
    }
    Delete(description);
    size_t index = 0;
    for (const auto& [language, text] : alternatives) {
        constexpr uint32_t kAltText = XMP_PROP_ARRAY_FORM_MASK;
        Require(xmp_append_array_item(m_xmp.get(), description.schema, "description", kAltText, text.c_str(), 0));
        SetText(description.Item(++index).Field("?xml:lang"), language);
    }
}

bool XmpMeta::Has(const XmpPath& path) const {
    const QuietToolkit quiet;
    return Found(xmp_has_property(m_xmp.get(), path.schema, path.name.c_str()));
}

std::optional<uint32_t> XmpMeta::OptionsOf(const XmpPath& path) const {
    const QuietToolkit quiet;
    uint32_t bits = 0;
    if (!Found(xmp_get_property(m_xmp.get(), path.schema, path.name.c_str(), nullptr, &bits))) return std::nullopt;
    return bits;
}

bool XmpMeta::IsArray(const XmpPath& path) const {
    const auto bits = OptionsOf(path);
    return bits && XMP_IS_PROP_ARRAY(*bits);
}

bool XmpMeta::IsAlternative(const XmpPath& path) const {
    const auto bits = OptionsOf(path);
    return bits && XMP_IS_ARRAY_ALT(*bits);
}

std::optional<std::string> XmpMeta::Text(const XmpPath& path) const {
    const QuietToolkit quiet;
    const XmpString text;
    if (!Found(xmp_get_property(m_xmp.get(), path.schema, path.name.c_str(), text, nullptr))) return std::nullopt;
    return std::string(text.View());
}

std::optional<std::string> XmpMeta::DefaultText(const XmpPath& alternatives) const {
    const QuietToolkit quiet;
    const XmpString language;
    const XmpString text;
    if (!Found(xmp_get_localized_text(m_xmp.get(), alternatives.schema, alternatives.name.c_str(), kDefaultLanguage,
                                      kDefaultLanguage, language, text, nullptr))) {
        return std::nullopt;
    }
    return std::string(text.View());
}

std::optional<int32_t> XmpMeta::Integer(const XmpPath& path) const {
    const QuietToolkit quiet;
    int32_t value = 0;
    if (!xmp_get_property_int32(m_xmp.get(), path.schema, path.name.c_str(), &value, nullptr)) return std::nullopt;
    return value;
}

// As text, here and in SetReal, because the toolkit's own conversions switch the process's locale.
std::optional<double> XmpMeta::Real(const XmpPath& path) const {
    const std::string text = Text(path).value_or("");
    std::string_view number = Trimmed<char>(text);
    if (number.starts_with('+')) number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<XmpDate> XmpMeta::Date(const XmpPath& path) const {
    const QuietToolkit quiet;
    XmpDateTime date{};
    if (!xmp_get_property_date(m_xmp.get(), path.schema, path.name.c_str(), &date, nullptr)) return std::nullopt;
    return XmpDate{date.year, date.month, date.day, date.hour, date.minute, date.second, date.nanoSecond};
}

std::vector<std::string> XmpMeta::Items(const XmpPath& array) const {
    std::vector<std::string> items;
    while (auto item = Text(array.Item(items.size() + 1))) items.push_back(std::move(*item));
    return items;
}

std::optional<std::vector<std::string>> XmpMeta::Schemas() const {
    const QuietToolkit quiet;
    const std::unique_ptr<_XmpIterator, decltype(&xmp_iterator_free)> schemas(
        xmp_iterator_new(m_xmp.get(), nullptr, nullptr, XMP_ITER_JUSTCHILDREN), xmp_iterator_free);
    if (!schemas) return std::nullopt;
    std::vector<std::string> names;
    for (const XmpString name; xmp_iterator_next(schemas.get(), name, nullptr, nullptr, nullptr);) {
        names.emplace_back(name.View());
    }
    return names;
}

void XmpMeta::SetText(const XmpPath& path, const std::string& text) {
    const QuietToolkit quiet;
    Require(xmp_set_property(m_xmp.get(), path.schema, path.name.c_str(), text.c_str(), 0));
}

void XmpMeta::SetDefaultText(const XmpPath& alternatives, const std::string& text) {
    const QuietToolkit quiet;
    Require(xmp_set_localized_text(m_xmp.get(), alternatives.schema, alternatives.name.c_str(), kDefaultLanguage,
                                   kDefaultLanguage, text.c_str(), 0));
}

void XmpMeta::SetInteger(const XmpPath& path, int32_t value) {
    const QuietToolkit quiet;
    Require(xmp_set_property_int32(m_xmp.get(), path.schema, path.name.c_str(), value, 0));
}

void XmpMeta::SetReal(const XmpPath& path, double value) {
    char digits[32];
    SetText(path, std::string(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr));
}

void XmpMeta::SetDate(const XmpPath& path, const XmpDate& date) {
    const QuietToolkit quiet;
    const int32_t zone = std::abs(date.zoneMinutes);
    const int32_t zoneSign = (date.zoneMinutes > 0) - (date.zoneMinutes < 0);
    const XmpDateTime value{date.year,   date.month, date.day,  date.hour, date.minute,
                            date.second, zoneSign,   zone / 60, zone % 60, date.nanosecond};
    Require(xmp_set_property_date(m_xmp.get(), path.schema, path.name.c_str(), &value, 0));
}

void XmpMeta::SetFirstItem(const XmpPath& array, const std::string& text) {
    const QuietToolkit quiet;
    Require(IsArray(array) && xmp_set_array_item(m_xmp.get(), array.schema, array.name.c_str(), 1, text.c_str(), 0));
}

void XmpMeta::AppendToBag(const XmpPath& array, const std::string& text) {
    const QuietToolkit quiet;
    Require(
        xmp_append_array_item(m_xmp.get(), array.schema, array.name.c_str(), XMP_PROP_VALUE_IS_ARRAY, text.c_str(), 0));
}

void XmpMeta::Delete(const XmpPath& path) {
    const QuietToolkit quiet;
    Require(xmp_delete_property(m_xmp.get(), path.schema, path.name.c_str()));
}

ByteVector XmpMeta::Serialize(uint32_t options, size_t padding) const {
    const QuietToolkit quiet;
    const XmpString packet;
    Require(xmp_serialize(m_xmp.get(), packet, options, Saturate<uint32_t>(padding)));
    return ToVector(AsBytes(packet.View()));
}

ByteVector XmpMeta::SerializeCompact() const {
    return Serialize(XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_USECOMPACTFORMAT, 0);
}

ByteVector XmpMeta::SerializeFull(size_t minSize) const {
    ByteVector packet = Serialize(0, 0);
    if (packet.size() < minSize) packet = Serialize(XMP_SERIAL_EXACTPACKETLENGTH, minSize);
    return packet;
}

void XmpFile::Close::operator()(_XmpFile* file) const {
    const QuietToolkit quiet;
    xmp_files_free(file);
}

XmpFile::XmpFile(const std::string& path, XmpFileFormat format, Access access, bool reconcile)
    : m_file(xmp_files_new()) {
    const int options = (access == Access::Read ? XMP_OPEN_READ : XMP_OPEN_FORUPDATE) | XMP_OPEN_STRICTLY |
                        XMP_OPEN_USESMARTHANDLER | (reconcile ? XMP_OPEN_NOOPTION : XMP_OPEN_ONLYXMP);
    Require(m_file != nullptr);
    RequireOfFile([&] { return xmp_files_open(m_file.get(), path.c_str(), XmpOpenFileOptions(options)); });

    // exempi cannot be told the format, so it may have picked another handler.
    XmpFileType type = XMP_FT_UNKNOWN;
    Require(xmp_files_get_file_info(m_file.get(), nullptr, nullptr, &type, nullptr) && IsOfFormat(type, format));
}

std::optional<XmpMeta> XmpFile::Read() {
    XmpMeta xmp;
    const QuietToolkit quiet;
    if (!Found(xmp_files_get_xmp(m_file.get(), xmp.m_xmp.get()))) return std::nullopt;
    xmp.FlattenDescription();
    return xmp;
}

std::optional<XmpFile::Room> XmpFile::RoomInPlace(const XmpMeta& xmp) {
    const QuietToolkit quiet;
    const XmpString old;
    XmpPacketInfo room{};
    if (!xmp_files_can_put_xmp(m_file.get(), xmp.m_xmp.get()) ||
        !xmp_files_get_xmp_xmpstring(m_file.get(), old, &room) || room.offset < 0 || room.length <= 0)
        return std::nullopt;
    // Laid out at its widest, as no handler lays it out: what fits so fits as any handler writes it.
    const XmpString packet;
    const bool fits = xmp_serialize(xmp.m_xmp.get(), packet, XMP_SERIAL_EXACTPACKETLENGTH, uint32_t(room.length)) &&
                      xmp_string_len(packet) == size_t(room.length);
    return fits ? std::optional(Room{uint64_t(room.offset), uint64_t(room.length)}) : std::nullopt;
}

void XmpFile::Write(const XmpMeta& xmp) {
    RequireOfFile([&] {
        return xmp_files_can_put_xmp(m_file.get(), xmp.m_xmp.get()) && xmp_files_put_xmp(m_file.get(), xmp.m_xmp.get());
    });
    // This is what writes.
    RequireOfFile([&] { return xmp_files_close(m_file.get(), XMP_CLOSE_NOOPTION); }, Checked::AnswerAndLostWrites);
}

}  // namespace KvMetaData
