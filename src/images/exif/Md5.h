// The MD5 message digest of RFC 1321. It serves as a fingerprint here, and protects nothing.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData {

using Md5State = std::array<uint32_t, 4>;
using Md5Block = std::array<uint8_t, 64>;
using Md5Digest = std::array<uint8_t, 16>;

struct Md5Context {
    Md5State state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    uint64_t length = 0;  // in bytes
    Md5Block buffer = {};
};

void Md5Transform(Md5State& state, const Md5Block& block);
void Md5Update(Md5Context& context, Bytes data);
/// Leaves the context as a new one.
Md5Digest Md5Final(Md5Context& context);

}  // namespace KvMetaData
