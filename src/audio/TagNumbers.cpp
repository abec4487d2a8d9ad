#include "audio/TagNumbers.h"

#include "base/Ascii.h"

namespace KvMetaData {
namespace {

constexpr AnyProperty kNumbersWithTotals[] = {Property::TrackNumber, Property::DiscNumber};

/// The digits behind the slash, with the slash and any blanks around it; empty when there are none.
std::string_view TotalOf(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == text.npos) return {};
    size_t start = slash;
    while (start > 0 && text[start - 1] == ' ') --start;
    const std::string_view total = text.substr(start);
    const size_t digits = total.find_first_not_of("/ ");
    return digits != total.npos && IsAsciiDigit(total[digits]) ? total : std::string_view();
}

}  // namespace

bool MayCarryTotal(AnyProperty property) {
    return std::ranges::any_of(kNumbersWithTotals, [&](AnyProperty row) {
        return std::u16string_view(row.name) == std::u16string_view(property.name);
    });
}

std::string KeepTotal(std::string_view old, std::string number) {
    if (number.empty() || number.find('/') != number.npos) return number;
    return number.append(TotalOf(old));
}

}  // namespace KvMetaData
