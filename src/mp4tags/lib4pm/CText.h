// Helpers for the C texts that callers pass in. A null pointer compares equal to anything; bytes order as unsigned.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "mp4tags/qrt/Search.h"

namespace KvMetaData::lib4pm {

inline size_t text_length(const char* text) {
    return qrt::view_of(text).size();
}

inline void assign_text(std::string& target, const char* text) {
    target.assign(qrt::view_of(text));
}

inline int compare_or_null(const char* a, const char* b) {
    return a && b ? std::clamp(std::string_view(a).compare(b), -1, 1) : 0;
}

inline int compare_nocase_or_null(const char* a, const char* b, size_t limit = qrt::kWholeText) {
    for (size_t i = 0; a && b && i < limit; ++i) {
        const auto left = static_cast<unsigned char>(qrt::fold_case(a[i]));
        const auto right = static_cast<unsigned char>(qrt::fold_case(b[i]));
        if (left != right) return left < right ? -1 : 1;
        if (left == 0) break;
    }
    return 0;
}

inline int starts_with_nocase(const char* text, const char* prefix) {
    return compare_nocase_or_null(text, prefix, text_length(prefix));
}

}  // namespace KvMetaData::lib4pm
