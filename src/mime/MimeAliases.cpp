#include "mime/MimeAliases.h"

#include <bit>
#include <cstdint>

#include "base/Ascii.h"

namespace KvMimeType {
namespace {

using KvMetaData::EqualsNoCase;

// Factories ask whether a file is of one of their types, and nearly always it is not. A table of the groups that a
// text could be in gives that answer without comparing any texts.
using GroupSet = uint64_t;  // a bit for each row of the alias table
constexpr size_t kBucketCount = 509;
static_assert(std::size(MimeAliasTable) <= 64);

/// The same for all letter cases. Types differ most at their ends, and a text is measured anyway, so its length and
/// last two letters part the groups about as well as a hash of every letter would.
constexpr size_t BucketOf(std::u16string_view text) {
    const auto folded = [text](size_t fromEnd) {
        return fromEnd < text.size() ? size_t(text[text.size() - 1 - fromEnd] | 0x20u) : 0;
    };
    return (text.size() * 67 + folded(0) * 7 + folded(1) * 131) % kBucketCount;
}

constexpr auto kGroupsByBucket = [] {
    std::array<GroupSet, kBucketCount> buckets{};
    for (size_t row = 0; row < std::size(MimeAliasTable); ++row) {
        const MimeAliasGroup group = MimeAliasTable[row];
        for (const std::u16string_view member : group) {
            if (!member.empty()) buckets[BucketOf(member)] |= GroupSet(1) << row;
        }
    }
    return buckets;
}();

GroupSet PossibleGroups(std::u16string_view type) {
    return kGroupsByBucket[BucketOf(type)];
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
    return FindAmong(PossibleGroups(mimeType), mimeType);
}

bool AreEquivalent(const char16_t* a, const char16_t* b) {
    const std::u16string_view first(a);
    const std::u16string_view second(b);
    if (EqualsNoCase(first, second)) return true;
    const MimeAliasGroup* group = FindAmong(PossibleGroups(first) & PossibleGroups(second), first);
    return group && Holds(*group, second);
}

}  // namespace KvMimeType
