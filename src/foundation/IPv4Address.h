// IPv4 addresses and their texts.
#pragma once

#include <string>

#include "base/Bytes.h"

namespace KvMetaData {

class CIPv4Address {
public:
    CIPv4Address() = default;
    CIPv4Address(uint32_t value, bool inNetworkOrder) { SetAddress(value, inNetworkOrder); }
    /// 0.0.0.0 for a text that is no address.
    explicit CIPv4Address(std::u16string_view text) { SetFromText(text); }

    /// False, with nothing changed, for a malformed text and for 255.255.255.255.
    bool SetFromText(std::u16string_view text);
    void SetAddress(uint32_t value, bool inNetworkOrder);
    uint32_t GetAddress(bool inNetworkOrder) const;
    bool IsLoopback() const { return GetAddress(false) == 0x7F000001; }
    std::u16string ToText() const;

private:
    uint32_t m_address = 0;  // in network order
};

/// 0.0.0.0 when the name is not known.
CIPv4Address ResolveHostName(std::u16string_view name);
/// "00-1a-2b-3c-4d-5e"; empty when the address is no known neighbour.
std::u16string GetMacAddressText(CIPv4Address address);
/// "0A-FF"
std::u16string BytesToHexText(Bytes bytes);

}  // namespace KvMetaData
