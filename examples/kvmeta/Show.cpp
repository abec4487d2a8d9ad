// kvmeta show: the properties of files, for people or as JSON.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <variant>

#include "Library.h"

namespace Sample {
namespace {

/// Learns the size of a binary value without copying it.
struct BinarySize final : IBinaryReceiver {
    void Receive(const void*, uint32_t size) override { bytes = size; }
    uint32_t bytes = 0;
};

using Value = std::variant<std::string, int64_t, double, bool, TDimension, FILETIME, BinarySize>;

Value ReadAs(PropertyType type, IPropertyContainer& properties, const char16_t* name) {
    switch (type) {
        case PropertyType::Long: return int64_t(properties.GetLong(name));
        case PropertyType::Int64: return properties.GetInt64(name);
        case PropertyType::Double: return properties.GetDouble(name);
        case PropertyType::Boolean: return properties.GetBoolean(name);
        case PropertyType::Dimension: return properties.GetDimension(name);
        case PropertyType::TimeStamp: return properties.GetTimeStamp(name);
        case PropertyType::Binary: {
            BinarySize size;
            properties.GetBinary(name, &size);
            return size;
        }
        case PropertyType::String: break;
    }
    CStringReceiver text;
    properties.GetString(name, &text);
    return ToUtf8(text);
}

struct IsSet {
    bool operator()(const std::string& text) const { return !text.empty(); }
    bool operator()(const BinarySize& size) const { return size.bytes != 0; }
    template <class T>
    bool operator()(const T& value) const {
        return value != T{};
    }
};

/// A few values are stored with another kind than the table's, and a getter of the wrong kind gives zero. So the kind
/// is the one whose getter gives something; for a value that really is zero, its text tells.
Value ReadValue(IPropertyContainer& properties, int32_t index, const char16_t* name) {
    const PropertyType expected = TypeOfProperty(name).value_or(PropertyType::String);
    if (Value value = ReadAs(expected, properties, name); std::visit(IsSet(), value)) return value;
    for (auto type = uint32_t(PropertyType::String); type <= uint32_t(PropertyType::Int64); ++type) {
        if (Value value = ReadAs(PropertyType(type), properties, name); std::visit(IsSet(), value)) return value;
    }
    CStringReceiver text;
    properties.GetValueAsText(index, &text);
    if (text == u"0" && expected != PropertyType::Double) return int64_t(0);
    if (text == u"FALSE") return false;
    return ReadAs(text.empty() && expected != PropertyType::Binary ? PropertyType::String : expected, properties, name);
}

template <class Visit>
void ForEachProperty(IPropertyContainer& properties, Visit visit) {
    CStringReceiver name;
    for (int32_t i = 0, count = int32_t(properties.GetCount()); i < count; ++i) {
        properties.GetName(i, &name);
        visit(ToUtf8(name), ReadValue(properties, i, name.c_str()));
    }
}

template <class Visit>
void ForEachStream(IMetaDataContainer& file, Visit visit) {
    Ref<IPropertyContainer> stream;
    for (int32_t i = 0; SUCCEEDED(file.GetSubContainer(i, stream.Put())); ++i) visit(i, *stream);
}

std::string NumberText(double value) {
    char text[32];
    return {text, std::to_chars(text, std::end(text), value).ptr};
}

/// Writes control characters as escapes, so that a tag can neither break the line nor steer a terminal.
void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = uint8_t(text[i]);
        const bool isControl = c < 0x20 || c == 0x7F;
        if (!isControl && !(quoted && (c == '"' || c == '\\'))) continue;
        char escape[8];
        std::snprintf(escape, sizeof escape, c == '\n' ? "\\n" : isControl ? "\\u%04x" : "\\%c", c);
        out.append(text.substr(start, i - start)).append(escape);
        start = i + 1;
    }
    out += text.substr(start);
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
        AppendEscaped(out, ToUtf8(std::u16string_view(name).substr(start, i - start)), true);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(name[i]));
        out += escape;
        start = i + 1;
    }
    AppendEscaped(out, ToUtf8(std::u16string_view(name).substr(start)), true);
    out += '"';
}

struct JsonWriter {
    void operator()(const std::string& text) const {
        out += '"';
        AppendEscaped(out, text, true);
        out += '"';
    }
    void operator()(int64_t value) const { out += std::to_string(value); }
    void operator()(double value) const { out += std::isfinite(value) ? NumberText(value) : "null"; }
    void operator()(bool value) const { out += value ? "true" : "false"; }
    void operator()(TDimension size) const { out += '[' + std::to_string(size.x) + ',' + std::to_string(size.y) + ']'; }
    void operator()(FILETIME time) const { (*this)(TimeStampText(time)); }
    void operator()(const BinarySize& size) const { out += "{\"bytes\":" + std::to_string(size.bytes) + '}'; }

    void operator()(IPropertyContainer& properties) const {
        out += '{';
        ForEachProperty(properties, [this](const std::string& name, const Value& value) {
            if (out.back() != '{') out += ',';
            (*this)(name);
            out += ':';
            std::visit(*this, value);
        });
        out += '}';
    }

    std::string& out;
};

struct ListingWriter {
    void operator()(const std::string& text) const { AppendEscaped(out, text, false); }
    void operator()(int64_t value) const { out += std::to_string(value); }
    void operator()(double value) const { out += NumberText(value); }
    void operator()(bool value) const { out += value ? "true" : "false"; }
    void operator()(TDimension size) const { out += std::to_string(size.x) + " x " + std::to_string(size.y); }
    void operator()(FILETIME time) const { out += TimeStampText(time); }
    void operator()(const BinarySize& size) const { out += '(' + std::to_string(size.bytes) + " bytes)"; }

    void operator()(IPropertyContainer& properties, size_t indent) const {
        constexpr std::string_view kUsualPrefix = "TAVO.MetaData.";
        constexpr size_t kValueColumn = 32;
        ForEachProperty(properties, [&](const std::string& name, const Value& value) {
            std::string label =
                std::string(indent, ' ') + name.substr(name.starts_with(kUsualPrefix) ? kUsualPrefix.size() : 0);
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
    write(path);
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
