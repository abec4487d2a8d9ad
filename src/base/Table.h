// Looking things up in constant tables.
#pragma once

#include <algorithm>
#include <iterator>

namespace KvMetaData {

/// The first row whose `key` member equals `value`, or null: `FindRow(kCodecs, &Codec::tag, tag)`.
template <class Table, class Key, class Value>
constexpr auto FindRow(Table& table, Key key, const Value& value) -> decltype(&*std::begin(table)) {
    for (auto& row : table) {
        if (row.*key == value) return &row;
    }
    return nullptr;
}

template <class Table, class Value>
constexpr bool Contains(const Table& table, const Value& value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

template <class Value, class... Candidates>
constexpr bool IsOneOf(const Value& value, const Candidates&... candidates) {
    return ((value == Value(candidates)) || ...);
}

}  // namespace KvMetaData
