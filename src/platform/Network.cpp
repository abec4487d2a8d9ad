#include "platform/Network.h"

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <netdb.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace KvMetaData {

uint32_t SwapNetworkOrder(uint32_t address) {
    return htonl(address);
}

std::optional<uint32_t> ParseIPv4(const std::string& text) {
    const uint32_t address = inet_addr(text.c_str());
    if (address == INADDR_NONE) return std::nullopt;
    return address;
}

std::string IPv4Text(uint32_t address) {
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &address, text, sizeof text);
}

std::optional<uint32_t> LookUpHost(const std::string& name) {
    const addrinfo wanted{.ai_family = AF_INET};
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0) return std::nullopt;
    sockaddr_in first{};
    std::memcpy(&first, found->ai_addr, sizeof first);
    freeaddrinfo(found);
    return first.sin_addr.s_addr;
}

std::optional<std::array<uint8_t, 6>> LookUpMacAddress(uint32_t address) {
    const std::unique_ptr<FILE, int (*)(FILE*)> table(std::fopen("/proc/net/arp", "re"), std::fclose);
    for (char line[256]; table && std::fgets(line, sizeof line, table.get());) {
        char neighbour[INET_ADDRSTRLEN];
        unsigned flags = 0;
        std::array<uint8_t, 6> mac{};
        const int fields = std::sscanf(line, "%15s %*x %x %hhx:%hhx:%hhx:%hhx:%hhx:%hhx", neighbour, &flags, &mac[0],
                                       &mac[1], &mac[2], &mac[3], &mac[4], &mac[5]);
        if (fields == 8 && (flags & ATF_COM) && ParseIPv4(neighbour) == address) return mac;
    }
    return std::nullopt;
}

}  // namespace KvMetaData
