// kvmeta show: the properties of files, for people or as JSON.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <variant>

#include "Library.h"

namespace Sample {
namespace {

/// Learns the size of a binary value without copying it.
struct BinarySize final : IBinaryReceiver {
    void Receive(const void*, uint32_t size) override { bytes = size; }
    uint32_t bytes = 0;
};

/// A text stays valid until the next value is read.
using Value = std::variant<std::u16string_view, int64_t, double, bool, TDimension, FILETIME, BinarySize>;

struct IsSet {
    bool operator()(std::u16string_view text) const { return !text.empty(); }
    bool operator()(const BinarySize& size) const { return size.bytes != 0; }
    template <class T>
    bool operator()(const T& value) const {
        return value != T{};
    }
};

/// The kinds that most values have, in the order of how many do, and then the others but the boolean, whose text
/// tells it.
constexpr PropertyType kCommonKinds[] = {PropertyType::String, PropertyType::Long, PropertyType::TimeStamp,
                                         PropertyType::Double};
constexpr PropertyType kOtherKinds[] = {PropertyType::Dimension, PropertyType::Binary, PropertyType::Int64};

/// Reads the values of one container, one after another, into one text buffer.
class ValueReader {
public:
    explicit ValueReader(IPropertyContainer& properties) : m_properties(properties) {}

    /// A getter of another kind than the value's gives zero, so the kind is the one whose getter gives something. No
    /// getter tells a zero, but once the value is no text, its text form does: "0" for a number of any kind, and
    /// "TRUE" or "FALSE" for a boolean. Only an empty value of a rare kind is left to the property table.
    Value Read(int32_t index, const char16_t* name) {
        if (auto value = ReadAsAny(kCommonKinds, name)) return *value;
        m_properties.GetValueAsText(index, &m_text);
        if (m_text == u"0") return int64_t(0);  // a Double's zero reads the same
        if (m_text == u"TRUE" || m_text == u"FALSE") return m_text == u"TRUE";
        const bool noText = m_text.empty();
        if (auto value = ReadAsAny(kOtherKinds, name)) return *value;
        const PropertyType expected = TypeOfProperty(name).value_or(PropertyType::String);
        return ReadAs(noText && expected != PropertyType::Binary ? PropertyType::String : expected, name);
    }

private:
    Value ReadAs(PropertyType type, const char16_t* name) {
        switch (type) {
            case PropertyType::Long: return int64_t(m_properties.GetLong(name));
            case PropertyType::Int64: return m_properties.GetInt64(name);
            case PropertyType::Double: return m_properties.GetDouble(name);
            case PropertyType::Boolean: return m_properties.GetBoolean(name);
            case PropertyType::Dimension: return m_properties.GetDimension(name);
            case PropertyType::TimeStamp: return m_properties.GetTimeStamp(name);
            case PropertyType::Binary: {
                BinarySize size;
                m_properties.GetBinary(name, &size);
                return size;
            }
            case PropertyType::String: break;
        }
        m_properties.GetString(name, &m_text);
        return std::u16string_view(m_text);
    }

    std::optional<Value> ReadAsAny(std::span<const PropertyType> kinds, const char16_t* name) {
        for (const PropertyType kind : kinds) {
            if (Value value = ReadAs(kind, name); std::visit(IsSet(), value)) return value;
        }
        return std::nullopt;
    }

    IPropertyContainer& m_properties;
    CStringReceiver m_text;
};

template <class Visit>
void ForEachProperty(IPropertyContainer& properties, Visit visit) {
    ValueReader values(properties);
    CStringReceiver name;
    for (int32_t i = 0, count = int32_t(properties.GetCount()); i < count; ++i) {
        properties.GetName(i, &name);
        visit(std::u16string_view(name), values.Read(i, name.c_str()));
    }
}

template <class Visit>
void ForEachStream(IMetaDataContainer& file, Visit visit) {
    Ref<IPropertyContainer> stream;
    for (int32_t i = 0; SUCCEEDED(file.GetSubContainer(i, stream.Put())); ++i) visit(i, *stream);
}

template <class Number>
void AppendNumber(std::string& out, Number value) {
    char text[32];
    out.append(text, std::to_chars(text, std::end(text), value).ptr);
}

/// Control characters are written as escapes, so that a tag can neither break the line nor steer a terminal.
bool NeedsEscape(char32_t c, bool quoted) {
    return c < 0x20 || c == 0x7F || (quoted && (c == '"' || c == '\\'));
}

void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = uint8_t(text[i]);
        if (!NeedsEscape(c, quoted)) continue;
        char escape[8];
        std::snprintf(escape, sizeof escape, c == '\n' ? "\\n" : c < 0x20 || c == 0x7F ? "\\u%04x" : "\\%c", c);
        out.append(text.substr(start, i - start)).append(escape);
        start = i + 1;
    }
    out += text.substr(start);
}

/// Printable ASCII, whose units are the same in UTF-8, and that needs no escape.
bool IsPlain(char16_t unit, bool quoted) {
    return unit >= u' ' && unit <= u'~' && !(quoted && (unit == u'"' || unit == u'\\'));
}

/// As UTF-8 and escaped. Most names and values are plain and copied unit by unit; only another text is converted.
void AppendText(std::string& out, std::u16string_view text, bool quoted) {
    const size_t end = out.size();
    out.resize(end + text.size());
    char* const copy = out.data() + end;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (!IsPlain(unit, quoted)) {
            out.resize(end);
            return AppendEscaped(out, ToUtf8(text), quoted);
        }
        copy[i] = char(unit);
    }
}

/// The prefix of nearly every name, which the listing leaves out.
constexpr std::u16string_view kUsualPrefix = u"TAVO.MetaData.";

/// Quoted. The usual prefix needs no escape and is copied as it is.
void AppendName(std::string& out, std::u16string_view name) {
    out += '"';
    if (name.starts_with(kUsualPrefix)) {
        out += "TAVO.MetaData.";
        name.remove_prefix(kUsualPrefix.size());
    }
    AppendText(out, name, true);
    out += '"';
}

/// A name's bytes that are not UTF-8 are kept as the escapes "\\udc80" to "\\udcff" for the bytes 0x80 to 0xFF (the
/// units that `FileNameToText` gives them), so that the line stays valid UTF-8 and the name comes back byte for byte.
void AppendFileName(std::string& out, const std::string& path) {
    const std::u16string name = FileNameToText(path);
    out += '"';
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] >= 0xD800 && name[i] <= 0xDBFF) {
            ++i;  // a pair, whose second half may look like a stray byte
            continue;
        }
        if (name[i] < 0xDC80 || name[i] > 0xDCFF) continue;
        AppendText(out, std::u16string_view(name).substr(start, i - start), true);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(name[i]));
        out += escape;
        start = i + 1;
    }
    AppendText(out, std::u16string_view(name).substr(start), true);
    out += '"';
}

struct JsonWriter {
    void operator()(std::u16string_view text) const {
        out += '"';
        AppendText(out, text, true);
        out += '"';
    }
    void operator()(int64_t value) const { AppendNumber(out, value); }
    void operator()(double value) const {
        if (std::isfinite(value)) return AppendNumber(out, value);
        out += "null";
    }
    void operator()(bool value) const { out += value ? "true" : "false"; }
    void operator()(TDimension size) const {
        out += '[';
        AppendNumber(out, size.x);
        out += ',';
        AppendNumber(out, size.y);
        out += ']';
    }
    void operator()(FILETIME time) const { out.append("\"").append(TimeStampText(time)).append("\""); }
    void operator()(const BinarySize& size) const {
        out += "{\"bytes\":";
        AppendNumber(out, size.bytes);
        out += '}';
    }

    void operator()(IPropertyContainer& properties) const {
        out += '{';
        ForEachProperty(properties, [this](std::u16string_view name, const Value& value) {
            if (out.back() != '{') out += ',';
            AppendName(out, name);
            out += ':';
            std::visit(*this, value);
        });
        out += '}';
    }

    std::string& out;
};

struct ListingWriter {
    void operator()(std::u16string_view text) const { AppendText(out, text, false); }
    void operator()(int64_t value) const { AppendNumber(out, value); }
    void operator()(double value) const { AppendNumber(out, value); }
    void operator()(bool value) const { out += value ? "true" : "false"; }
    void operator()(TDimension size) const {
        AppendNumber(out, size.x);
        out += " x ";
        AppendNumber(out, size.y);
    }
    void operator()(FILETIME time) const { out += TimeStampText(time); }
    void operator()(const BinarySize& size) const {
        out += '(';
        AppendNumber(out, size.bytes);
        out += " bytes)";
    }

    void operator()(IPropertyContainer& properties, size_t indent) const {
        constexpr size_t kValueColumn = 32;
        ForEachProperty(properties, [&](std::u16string_view name, const Value& value) {
            if (name.starts_with(kUsualPrefix)) name.remove_prefix(kUsualPrefix.size());
            std::string label = std::string(indent, ' ') + ToUtf8(name);
            label.resize(std::max(label.size() + 2, kValueColumn), ' ');
            out += label;
            std::visit(*this, value);
            out += '\n';
        });
    }

    std::string& out;
};

void AppendJson(std::string& out, const std::string& path, const OpenFile& file) {
    const JsonWriter write{out};
    out += "{\"file\":";
    AppendFileName(out, path);
    out += ",\"properties\":";
    write(*file.properties);
    out += ",\"streams\":[";
    ForEachStream(*file.metaData, [&](int32_t index, IPropertyContainer& stream) {
        if (index > 0) out += ',';
        write(stream);
    });
    out += "]}\n";
}

void AppendListing(std::string& out, const std::string& path, const OpenFile& file) {
    const ListingWriter write{out};
    AppendEscaped(out, path, false);
    out += '\n';
    write(*file.properties, 2);
    ForEachStream(*file.metaData, [&](int32_t index, IPropertyContainer& stream) {
        out += "  Stream " + std::to_string(index) + '\n';
        write(stream, 4);
    });
}

}  // namespace

int Show(const Arguments& arguments) {
    const Handler handler = MakeHandler(arguments.options);
    int status = 0;
    std::string out;
    for (const std::string& path : arguments.operands) {
        try {
            const OpenFile file = ExtractFile(*handler, path, FileAccess::Read);
            out = arguments.json || out.empty() ? "" : "\n";
            (arguments.json ? AppendJson : AppendListing)(out, path, file);
            std::fwrite(out.data(), 1, out.size(), stdout);
        } catch (const Failure& failure) {
            failure.Report();
            status = failure.status;
        }
    }
    if (std::fflush(stdout) != 0) throw Failure(kExitFailure, "cannot write to the standard output");
    return status;
}

}  // namespace Sample
