// Keeps directories that point into each other from costing more than the data that holds them is worth.
#pragma once

#include <set>

#include "images/exif/TiffSyntax.h"

namespace KvMetaData {

inline constexpr int kMaxIfdNesting = 5;
inline constexpr std::string_view kIllegalFormatCode = "Illegal format code in EXIF dir";
inline constexpr std::string_view kOutOfBounds = "Out of bounds detected in EXIF dir";
inline constexpr std::string_view kNestedTooDeeply = "Maximum directory nesting exceeded (corrupt exif header)";

/// Sound directories never overlap, and their values seldom do.
class ReadBudget {
public:
    ReadBudget(uint64_t tableBytes, uint64_t valueBytes) : m_tableBytes(tableBytes), m_valueBytes(valueBytes) {}

    bool IsFirstVisit(uint32_t offset) { return m_visited.insert(offset).second; }
    bool SpendOnTable(size_t entries) { return Spend(m_tableBytes, IfdTableSize(entries)); }
    bool SpendOnValue(uint64_t size) { return Spend(m_valueBytes, size); }

private:
    static bool Spend(uint64_t& left, uint64_t size) {
        if (size > left) return false;
        left -= size;
        return true;
    }

    std::set<uint32_t> m_visited;
    uint64_t m_tableBytes;
    uint64_t m_valueBytes;
};

}  // namespace KvMetaData
