// IPv4 addresses, all in network byte order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace KvMetaData {

/// Swaps between network and host order, either way.
uint32_t SwapNetworkOrder(uint32_t address);

/// Nothing for a malformed text, and for 255.255.255.255.
std::optional<uint32_t> ParseIPv4(const std::string& text);
std::string IPv4Text(uint32_t address);
std::optional<uint32_t> LookUpHost(const std::string& name);
/// From the system's table of neighbours; nothing is sent.
std::optional<std::array<uint8_t, 6>> LookUpMacAddress(uint32_t address);

}  // namespace KvMetaData
