// The pieces of a path or URL held as 8-bit text. A '?' starts a query, which belongs to no piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace KvMetaData::qrt {

bool is_separator(char c);
bool is_bad_file_char(char c);
bool has_bad_file_char(std::string_view text);

size_t file_name_offset(std::string_view path);

/// The file name without and with its extension.
std::string file_name_part(std::string_view path);
std::string file_name_ext_part(std::string_view path);

/// Empty when there is none, or when it has 32 bytes or more.
std::string path_extension(std::string_view path);
std::string path_with_extension(std::string_view path, std::string_view extension);

/// Without the closing separator.
std::string path_folder(std::string_view path);

}  // namespace KvMetaData::qrt
