#include "foundation/IPv4Address.h"

#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "platform/Network.h"

namespace KvMetaData {

bool CIPv4Address::SetFromText(std::u16string_view text) {
    const auto address = ParseIPv4(ToAnsi(text));
    if (address) m_address = *address;
    return address.has_value();
}

void CIPv4Address::SetAddress(uint32_t value, bool inNetworkOrder) {
    m_address = inNetworkOrder ? value : SwapNetworkOrder(value);
}

uint32_t CIPv4Address::GetAddress(bool inNetworkOrder) const {
    return inNetworkOrder ? m_address : SwapNetworkOrder(m_address);
}

std::u16string CIPv4Address::ToText() const {
    return FromLatin1(IPv4Text(m_address));
}

CIPv4Address ResolveHostName(std::u16string_view name) {
    return {LookUpHost(ToUtf8(name)).value_or(0), true};
}

std::u16string GetMacAddressText(CIPv4Address address) {
    const auto mac = LookUpMacAddress(address.GetAddress(true));
    return mac ? Lowered(BytesToHexText(*mac)) : std::u16string();
}

std::u16string BytesToHexText(Bytes bytes) {
    std::u16string text;
    for (const uint8_t byte : bytes) text += (text.empty() ? u"" : u"-") + HexText(byte, 2);
    return text;
}

}  // namespace KvMetaData
