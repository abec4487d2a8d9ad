#include "mp4tags/qrt/PathText.h"

#include <algorithm>

#include "mp4tags/qrt/Search.h"

namespace KvMetaData::qrt {
namespace {

constexpr std::string_view kSeparators = "\\/:|";
constexpr std::string_view kWildcardsAndQuotes = "*?\"><";
constexpr size_t kExtensionLimit = 32;

std::string_view FileName(std::string_view path) {
    return path.substr(file_name_offset(path));
}

std::string_view WithoutQuery(std::string_view text) {
    return text.substr(0, text.find('?'));
}

}  // namespace

bool is_separator(char c) {
    return kSeparators.find(c) != kNotFound;
}

bool is_bad_file_char(char c) {
    return is_separator(c) || kWildcardsAndQuotes.find(c) != kNotFound;
}

bool has_bad_file_char(std::string_view text) {
    return std::ranges::any_of(text, is_bad_file_char);
}

size_t file_name_offset(std::string_view path) {
    const size_t separator = path.find_last_of(kSeparators);
    return separator == kNotFound ? 0 : separator + 1;
}

std::string file_name_part(std::string_view path) {
    const std::string_view name = FileName(path);
    return std::string(name.substr(0, WithoutQuery(name).rfind('.')));
}

std::string file_name_ext_part(std::string_view path) {
    return std::string(WithoutQuery(FileName(path)));
}

std::string path_extension(std::string_view path) {
    const std::string_view name = FileName(path);
    const size_t dot = name.rfind('.');
    if (dot == kNotFound) return {};
    const std::string_view extension = WithoutQuery(name.substr(dot + 1));
    return extension.size() < kExtensionLimit ? std::string(extension) : std::string();
}

std::string path_with_extension(std::string_view path, std::string_view extension) {
    const size_t dot = FileName(path).rfind('.');
    std::string result(dot == kNotFound ? path : path.substr(0, file_name_offset(path) + dot));
    return result.append(1, '.').append(extension);
}

std::string path_folder(std::string_view path) {
    return std::string(path.substr(0, std::max<size_t>(file_name_offset(path), 1) - 1));
}

}  // namespace KvMetaData::qrt
