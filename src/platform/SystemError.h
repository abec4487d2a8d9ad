// The system error numbers that result codes carry, and their texts.
#pragma once

#include <string_view>

#include "KvMetaData/Types.h"

namespace KvMetaData {

inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_SEEK = 25;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;  // a change that the disk refused, for a reason no longer known
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_DEV_NOT_EXIST = 55;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_SEM_TIMEOUT = 121;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;  // a part of a file that would grow past what its format allows
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_FILE_CORRUPT = 1392;
inline constexpr DWORD ERROR_XML_PARSE_ERROR = 1465;   // XML, such as an XMP packet, that does not parse
inline constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;  // data of a kind that a writer cannot keep
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

/// The failure code for a value of `errno`.
HRESULT ResultOfErrno(int error);

/// Empty for a code without a text.
std::u16string_view SystemMessage(HRESULT result);

}  // namespace KvMetaData
