#include "mime/MimeAliases.h"

#include <bit>
#include <cstdint>

#include "base/Ascii.h"

namespace KvMimeType {
namespace {

using KvMetaData::EqualsNoCase;

// Every factory asks whether a file is of its type, and nearly always it is not. One pass over each text and a table
// of the groups that a text could be in give that answer without comparing any texts.
using GroupSet = uint64_t;  // a bit for each row of the alias table
constexpr size_t kBucketCount = 509;
static_assert(std::size(MimeAliasTable) <= 64);

struct HashedText {
    std::u16string_view text;
    uint32_t hash = 0;  // the same for all letter cases
};

constexpr uint32_t Mix(uint32_t hash, char16_t c) {
    return hash * 5 + (c | 0x20u);
}

constexpr HashedText Hashed(std::u16string_view text) {
    uint32_t hash = 0;
    for (const char16_t c : text) hash = Mix(hash, c);
    return {text, hash};
}

HashedText Hashed(const char16_t* text) {
    uint32_t hash = 0;
    size_t size = 0;
    for (; text[size]; ++size) hash = Mix(hash, text[size]);
    return {{text, size}, hash};
}

constexpr auto kGroupsByBucket = [] {
    std::array<GroupSet, kBucketCount> buckets{};
    for (size_t row = 0; row < std::size(MimeAliasTable); ++row) {
        const MimeAliasGroup group = MimeAliasTable[row];
        for (const std::u16string_view member : group) {
            if (!member.empty()) buckets[Hashed(member).hash % kBucketCount] |= GroupSet(1) << row;
        }
    }
    return buckets;
}();

GroupSet PossibleGroups(const HashedText& type) {
    return kGroupsByBucket[type.hash % kBucketCount];
}

bool Holds(const MimeAliasGroup& group, std::u16string_view type) {
    return !type.empty() && std::ranges::any_of(group, [type](auto member) { return EqualsNoCase(member, type); });
}

const MimeAliasGroup* FindAmong(GroupSet groups, std::u16string_view type) {
    for (; groups != 0; groups &= groups - 1) {
        const MimeAliasGroup& group = MimeAliasTable[std::countr_zero(groups)];
        if (Holds(group, type)) return &group;
    }
    return nullptr;
}

}  // namespace

const MimeAliasGroup* FindAliasGroup(std::u16string_view mimeType) {
    return FindAmong(PossibleGroups(Hashed(mimeType)), mimeType);
}

bool AreEquivalent(const char16_t* a, const char16_t* b) {
    const HashedText first = Hashed(a);
    // Most types have no aliases, and then the other text need not be hashed.
    if (PossibleGroups(first) == 0) return EqualsNoCase(first.text, b);
    const HashedText second = Hashed(b);
    if (first.hash == second.hash && EqualsNoCase(first.text, second.text)) return true;
    const MimeAliasGroup* group = FindAmong(PossibleGroups(first) & PossibleGroups(second), first.text);
    return group && Holds(*group, second.text);
}

}  // namespace KvMimeType
