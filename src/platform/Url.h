// Paths to file URLs and back, and the normal form of a URL. Any file name survives the round trip.
#pragma once

#include <optional>
#include <string>

namespace KvMetaData {

/// Writes as %XX each byte of the text's file-name form for which `keep(bytes from there on)` is false.
std::u16string PercentEscaped(std::u16string_view text, bool (*keep)(std::string_view rest));
/// Decodes each valid escape once, but for those of the bytes in `except`.
std::string PercentDecoded(std::string_view bytes, std::string_view except = {});
bool StartsWithEscape(std::string_view bytes);

/// A relative POSIX path gets the current folder in front.
std::u16string UrlCreateFromPath(std::u16string_view path);
/// The path of a file URL with that host and still-escaped path: POSIX, drive or UNC. Nothing for an empty one.
std::optional<std::u16string> PathCreateFromUrl(std::u16string_view host, std::u16string_view path);

bool UrlIsFileUrl(std::u16string_view url);
/// Lower-cases the scheme and drops dot segments; never decodes.
std::u16string UrlCanonicalize(std::u16string_view url);
/// Escapes what no URL may hold, and leaves "%" alone.
std::u16string UrlEscape(std::u16string_view url);
/// Resolves a reference against a base, leaving dot segments in.
std::u16string UrlCombine(std::u16string_view base, std::u16string_view relative);
uint32_t UrlHash(std::u16string_view url);

}  // namespace KvMetaData
