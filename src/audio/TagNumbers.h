// Track and disc numbers, which tags often store with the total behind a slash: "7/12".
#pragma once

#include <string>

#include "lib/Properties.h"

namespace KvMetaData {

/// The track and disc numbers.
bool MayCarryTotal(AnyProperty property);

/// The text that a number field gets in place of `old`: a new number that gives no total of its own keeps the one
/// that `old` gave. An empty number stays empty.
std::string KeepTotal(std::string_view old, std::string number);

}  // namespace KvMetaData
