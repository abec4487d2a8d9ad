/*
 * Computes an MD5 digest over data that may arrive in pieces. Md5Update gathers the data in the
 * context's buffer and runs Md5Transform whenever 64 bytes are complete; Md5Final pads the message
 * through the same path and reads the digest from the state. The running length also tells how
 * full the buffer is, so the two must advance together.
 */
#include "images/exif/Md5.h"

#include <bit>

namespace KvMetaData {
namespace {

// floor(2^32 * |sin(i + 1)|)
constexpr uint32_t kSines[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

constexpr int kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

/// A round takes the words of the block in the order first, first + stride, ...
constexpr size_t kFirstWords[4] = {0, 1, 5, 0};
// The step is not reset between rounds, which is harmless modulo 16: steps 16, 17 and 18 take the
// words 1, 6 and 11.
constexpr size_t kWordStrides[4] = {1, 5, 3, 7};

// In round 0 each bit of x chooses between y and z; in round 1 each bit of z chooses between x and
// y.
constexpr uint32_t Mix(size_t round, uint32_t x, uint32_t y, uint32_t z) {
    switch (round) {
        case 0: return (x & y) | (~x & z);
        case 1: return (x & z) | (y & ~z);
        case 2: return x ^ y ^ z;
        default: return y ^ (x | ~z);
    }
}

}  // namespace

void Md5Transform(Md5State& state, const Md5Block& block) {
    auto [a, b, c, d] = state;
    for (size_t step = 0; step < std::size(kSines); ++step) {
        const size_t round = step / 16;
        const size_t word = (kFirstWords[round] + kWordStrides[round] * step) % 16;
        // Must be computed before the four values move on, since it uses all of them as they were.
        const uint32_t sum = a + Mix(round, b, c, d) + kSines[step] + LoadLe<uint32_t>(block, 4 * word);
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, kRotations[round][step % 4]);
    }
    state = {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
}

void Md5Update(Md5Context& context, Bytes data) {
    while (!data.empty()) {
        // After 70 bytes 6 are waiting, so the next piece has at most 58.
        const size_t used = context.length % sizeof(Md5Block);
        const Bytes piece = Slice(data, 0, sizeof(Md5Block) - used);
        std::ranges::copy(piece, context.buffer.begin() + used);
        context.length += piece.size();
        data = data.subspan(piece.size());
        if (used + piece.size() == sizeof(Md5Block)) Md5Transform(context.state, context.buffer);
    }
}

Md5Digest Md5Final(Md5Context& context) {
    std::array<uint8_t, 8> bitCount{};
    // Taken before the padding, which goes through Md5Update and changes the length.
    StoreLe(bitCount, context.length * 8);
    constexpr Md5Block kPadding = {0x80};
    // Between 1 and 64 bytes, so the 0x80 always goes in. A message of 3 bytes gets 53, and with
    // the 8 of the bit count fills one block; one of 56 bytes gets 64 and fills two.
    Md5Update(context, Slice(kPadding, 0, sizeof(Md5Block) - (context.length + bitCount.size()) % sizeof(Md5Block)));
    Md5Update(context, bitCount);

    Md5Digest digest{};
    for (size_t i = 0; i < context.state.size(); ++i) StoreLe(MutableBytes(digest).subspan(4 * i, 4), context.state[i]);
    context = {};
    return digest;
}

}  // namespace KvMetaData
