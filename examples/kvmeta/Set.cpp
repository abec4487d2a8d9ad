// kvmeta set: extracts everything, edits the result and has it written back.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "Library.h"

namespace Sample {
namespace {

struct Edit {
    std::u16string name;
    PropertyType type;
    std::function<void(IPropertyContainer&, const char16_t* name)> store;
};

Edit EditOf(const std::string& given) {
    const std::u16string name = FromUtf8(given.starts_with("TAVO.") ? given : "TAVO.MetaData." + given);
    const auto type = TypeOfProperty(name.c_str());
    if (!type) throw Failure(kExitUsage, "unknown property " + given);
    return {name, *type};
}

template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(double(value))) return std::nullopt;
    return value;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    if (text != "true" && text != "false") return std::nullopt;
    return text == "true";
}

std::optional<TDimension> ParseDimension(std::string_view text) {
    const size_t cross = text.find('x');
    if (cross == text.npos) return std::nullopt;
    const auto width = ParseNumber<int32_t>(text.substr(0, cross));
    const auto height = ParseNumber<int32_t>(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return TDimension{*width, *height};
}

std::optional<std::string> LoadFile(const std::string& text) {
    if (!text.starts_with('@')) return std::nullopt;
    std::ostringstream bytes;
    if (!(bytes << std::ifstream(text.substr(1), std::ios::binary).rdbuf())) {
        throw Failure(kExitFailure, "cannot read " + text.substr(1) + ", or it is empty");
    }
    return bytes.str();
}

Edit ParseAssignment(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == assignment.npos) throw Failure(kExitUsage, assignment + " is not NAME=VALUE");
    Edit edit = EditOf(assignment.substr(0, equals));
    const std::string text = assignment.substr(equals + 1);

    const auto take = [&](auto value, const char* expected, auto store) {
        if (!value) throw Failure(kExitUsage, assignment + ": the value must be " + expected);
        edit.store = [value, store](IPropertyContainer& target, const char16_t* name) { store(target, name, *value); };
        return edit;
    };
    switch (edit.type) {
        case PropertyType::Long:
            return take(ParseNumber<int32_t>(text), "a whole number", std::mem_fn(&IPropertyContainer::SetLong));
        case PropertyType::Double:
            return take(ParseNumber<double>(text), "a number", std::mem_fn(&IPropertyContainer::SetDouble));
        case PropertyType::Boolean:
            return take(ParseBoolean(text), "true or false", std::mem_fn(&IPropertyContainer::SetBoolean));
        case PropertyType::Int64:
            return take(ParseNumber<int64_t>(text), "a whole number",
                        [](auto& target, auto name, auto& value) { target.SetInt64(name, &value); });
        case PropertyType::Dimension:
            return take(ParseDimension(text), "like 640x480",
                        [](auto& target, auto name, auto& size) { target.SetDimension(name, &size); });
        case PropertyType::TimeStamp:
            return take(ParseTimeStamp(text), "like 2020-01-02T03:04:05Z",
                        [](auto& target, auto name, auto& time) { target.SetTimeStamp(name, &time); });
        case PropertyType::Binary:
            return take(LoadFile(text), "@ and the name of a file", [](auto& target, auto name, auto& bytes) {
                target.SetBinary(name, bytes.data(), uint32_t(bytes.size()));
            });
        case PropertyType::String: break;
    }
    return take(std::optional(FromUtf8(text)), "text",
                [](auto& target, auto name, auto& value) { target.SetString(name, value.c_str()); });
}

/// The absolute path, which no one can mistake for a URL. The stream tells it with the file's facts, so a disk that
/// will not tell those fails the write before it begins.
std::u16string PathOf(IStream& stream, const std::string& path) {
    STATSTG status;
    const HRESULT result = stream.Stat(&status, STATFLAG_DEFAULT);
    const std::unique_ptr<char16_t, decltype(&CoTaskMemFree)> name(status.pwcsName, CoTaskMemFree);
    if (FAILED(result)) throw Failure(kExitFailure, WithReason("cannot write " + path, result));
    return name ? name.get() : u"";
}

/// A writer marks what it stored or found already stored. Counts only say how many pictures there are to store.
bool WasHandled(IPropertyContainer& properties, const std::u16string& name) {
    if (name.starts_with(u"TAVO.MetaData.CoverArt") && name.ends_with(u"Count")) return true;
    int32_t state = kAccessNotEditable;
    properties.GetAccessState(name.c_str(), &state);
    return state == kAccessHandled;
}

void ReportIfNotStored(IPropertyContainer& properties, const std::u16string& name, const std::string& path) {
    if (WasHandled(properties, name)) return;
    int32_t state = kAccessNotEditable;
    properties.GetAccessState(name.c_str(), &state);
    std::fprintf(stderr, "kvmeta: %s: %s %s\n", path.c_str(), ToUtf8(name).c_str(),
                 state == kAccessUnhandled ? "was not stored" : "is not editable and may not have been stored");
}

/// Why a write that another program would make go nowhere, or into the wrong file, is not begun or not taken for done;
/// empty while the name holds the file that was read. A disk that would not tell is no sign of another program.
std::string NotSameFile(IStream& stream, const std::u16string& absolutePath, const std::string& path) {
    const HRESULT same = CheckStreamOfFile(stream, absolutePath);
    if (same == S_OK) return {};
    if (same == S_FALSE) return "cannot write " + path + ": another program moved or replaced it meanwhile";
    return WithReason(
        "cannot write " + path + ": the disk would not tell whether it still holds the file that was read", same);
}

/// The reason of the file that another program had put in the place of the one read, which a write moved aside and
/// could not give its name back.
constexpr HRESULT kPutInPlaceMeanwhile = HRESULT(0x800703EE);

bool IsOthersFile(const KeptCopy& copy) {
    return copy.reason == kPutInPlaceMeanwhile;
}

/// The copies of the file's content that writes left in the temporary folder, as the library recognises them, each
/// with the disk's answer to the write that kept it.
std::string ListedCopies(const std::vector<KeptCopy>& copies) {
    std::string list;
    for (const KeptCopy& copy : copies) {
        if (IsOthersFile(copy)) continue;
        list += (list.empty() ? "" : ", ") + TextToFileName(copy.path);
        if (FAILED(copy.reason) && !Reason(copy.reason).empty()) list += " (" + Reason(copy.reason) + ")";
    }
    return list;
}

/// Whether `found` holds under the edit's name the value that `given` holds.
bool HoldsSameValue(IPropertyContainer& given, IPropertyContainer& found, const Edit& edit) {
    const char16_t* name = edit.name.c_str();
    if (!found.HasProperty(name)) return false;
    const auto same = [&](auto get) { return get(given, name) == get(found, name); };
    switch (edit.type) {
        case PropertyType::Long: return same(std::mem_fn(&IPropertyContainer::GetLong));
        case PropertyType::Double: return same(std::mem_fn(&IPropertyContainer::GetDouble));
        case PropertyType::Boolean: return same(std::mem_fn(&IPropertyContainer::GetBoolean));
        case PropertyType::Int64: return same(std::mem_fn(&IPropertyContainer::GetInt64));
        case PropertyType::Dimension: return same(std::mem_fn(&IPropertyContainer::GetDimension));
        case PropertyType::TimeStamp: return same(std::mem_fn(&IPropertyContainer::GetTimeStamp));
        case PropertyType::Binary:
            return same([](IPropertyContainer& values, const char16_t* key) {
                CBinaryReceiver bytes;
                values.GetBinary(key, &bytes);
                return std::vector<uint8_t>(std::move(bytes));
            });
        case PropertyType::String: break;
    }
    return same([](IPropertyContainer& values, const char16_t* key) {
        CStringReceiver text;
        values.GetString(key, &text);
        return std::u16string(std::move(text));
    });
}

/// Which of the values given the file held before the write.
std::vector<bool> HeldBefore(IPropertyContainer& given, IPropertyContainer& file,
                             const std::vector<Edit>& assignments) {
    std::vector<bool> held;
    for (const Edit& edit : assignments) held.push_back(HoldsSameValue(given, file, edit));
    return held;
}

/// What a failed write adds about the values given: those that the file holds now and did not before. A write that
/// failed may have changed the file all the same, through writers before the one that refused or a disk that took the
/// new file and then failed, so only reading it again tells; where that read fails, nobody can tell.
std::string StoredAllTheSame(IMetaDataHandler& handler, const std::string& path, IPropertyContainer& given,
                             const std::vector<Edit>& assignments, const std::vector<bool>& heldBefore) {
    std::optional<OpenFile> now;
    try {
        now = ExtractFile(handler, path, FileAccess::Read);
    } catch (const Failure&) {
        return assignments.empty() ? "" : "; the values given may have been stored, as it cannot be read back";
    }
    std::string names;
    for (size_t i = 0; i < assignments.size(); ++i) {
        if (!heldBefore[i] && HoldsSameValue(given, *now->properties, assignments[i]))
            names += (names.empty() ? "" : ", ") + ToUtf8(assignments[i].name);
    }
    return names.empty() ? "" : "; stored all the same: " + names;
}

constexpr const char* kUnknownContent = ": no reader knew what it holds, as when it is damaged or cut short";

std::string WriteFailure(const std::string& path, const std::string& format, bool isRead, HRESULT result,
                         const std::string& stored, const std::vector<KeptCopy>& kept) {
    const std::string writer = format.empty() ? "a writer" : "the writer of " + format + " files";
    std::string message = WithReason("cannot write " + path + ": " + writer + " refused", result);
    // A writer that gives no reason for a file that no reader knew has mostly met one that is damaged.
    if (result == E_FAIL && !isRead) message += kUnknownContent;
    if (const std::string copies = ListedCopies(kept); !copies.empty()) {
        message += result == KV_E_KEPT_COPY || result == KV_E_KEPT_OLD_COPY ? ", as " : "; copies of it are kept as ";
        message += copies;
    }
    for (const KeptCopy& copy : kept) {
        if (IsOthersFile(copy))
            message += "; the file that another program had put in its place is now " + TextToFileName(copy.path);
    }
    return message + stored;
}

/// The format that the file was read as, which names its writers in a message; its MIME type where no reader knew it.
std::string FormatOf(IPropertyContainer& properties) {
    CStringReceiver format;
    properties.GetString(Property::ContainerFormat, &format);
    if (format.empty()) properties.GetString(Property::MimeType, &format);
    return ToUtf8(format);
}

/// Whether a reader knew what the file holds.
bool IsRead(IPropertyContainer& properties) {
    CStringReceiver format;
    properties.GetString(Property::ContainerFormat, &format);
    return !format.empty();
}

}  // namespace

int Set(const Arguments& arguments) {
    const std::string& path = arguments.operands.front();
    std::vector<Edit> removals;
    std::vector<Edit> assignments;
    for (const std::string& name : arguments.removals) removals.push_back(EditOf(name));
    for (size_t i = 1; i < arguments.operands.size(); ++i)
        assignments.push_back(ParseAssignment(arguments.operands[i]));

    const Handler handler = MakeHandler(arguments.options);
    OpenFile file = ExtractFile(*handler, path, FileAccess::ReadWrite);
    const Ref given(CreatePropertyContainer());
    for (const Edit& edit : assignments) edit.store(*given, edit.name.c_str());
    const std::vector<bool> heldBefore = HeldBefore(*given, *file.properties, assignments);
    const bool removesSomething = std::ranges::any_of(
        removals, [&](const Edit& edit) { return file.properties->HasProperty(edit.name.c_str()); });
    for (const Edit& edit : removals) file.properties->RemoveProperty(edit.name.c_str());
    for (const Edit& edit : assignments) edit.store(*file.properties, edit.name.c_str());

    // Some formats are written through the stream and others by path. S_FALSE means that no writer stored anything;
    // a failure, that one writer refused or could not store and the file is as it was, so the rest are not asked.
    const std::string format = FormatOf(*file.properties);
    const std::u16string absolutePath = PathOf(*file.stream, path);
    if (std::string refusal = NotSameFile(*file.stream, absolutePath, path); !refusal.empty())
        throw Failure(kExitFailure, refusal);
    const HRESULT byStream = handler->WriteToStream(file.stream.Get(), file.metaData.Get());
    const std::string notSame = SUCCEEDED(byStream) ? NotSameFile(*file.stream, absolutePath, path) : "";
    file.stream.Reset();
    if (!notSame.empty())
        throw Failure(kExitFailure, notSame + StoredAllTheSame(*handler, path, *given, assignments, heldBefore));
    const HRESULT byPath = FAILED(byStream) ? byStream : handler->WriteToUri(absolutePath.c_str(), file.metaData.Get());
    // Every copy that a write left, this one or one that was killed, is named, for the user may need it.
    const std::vector<KeptCopy> kept = KeptCopiesOf(absolutePath);
    if (FAILED(byPath)) {
        const std::string stored = StoredAllTheSame(*handler, path, *given, assignments, heldBefore);
        throw Failure(kExitFailure, WriteFailure(path, format, IsRead(*file.properties), byPath, stored, kept));
    }
    // A writer marks what it stored or found stored already. A write that finds all it could store already there had
    // nothing to change, and succeeds; one that could store none of what it was given fails.
    const bool storedNothing = byStream != S_OK && byStream != KV_S_KEPT_OLD_COPY && byPath != S_OK;
    const auto handled = [&](const Edit& edit) { return WasHandled(*file.properties, edit.name); };
    if (!ListedCopies(kept).empty()) {
        std::fprintf(stderr,
                     "kvmeta: %s was written, but copies of its content that writes left are still kept as %s\n",
                     path.c_str(), ListedCopies(kept).c_str());
    }
    if (storedNothing && (removesSomething || (!assignments.empty() && std::ranges::none_of(assignments, handled)))) {
        // A file that no reader knew is one that no writer takes, and mostly one that is damaged.
        throw Failure(kExitFailure,
                      "no writer stored anything in " + path +
                          (IsRead(*file.properties) ? " (" + format + ")" : std::string(kUnknownContent)));
    }
    for (const Edit& edit : assignments) ReportIfNotStored(*file.properties, edit.name, path);
    return 0;
}

}  // namespace Sample
