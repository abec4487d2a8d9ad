// Cyclic redundancy checks worked most significant bit first, with nothing reflected and no final inversion: the
// CRC-32 of MPEG sections and Ogg pages, and the CRC-16s of AC-3 frames and CD-Text packs (which invert the result).
#pragma once

#include <array>

#include "base/Bytes.h"

namespace KvMetaData {

template <class Word, Word kPolynomial>
class UnreflectedCrc {
public:
    /// Each format starts from a value of its own.
    static constexpr Word Of(Bytes bytes, Word initial = 0) {
        Word crc = initial;
        for (const uint8_t byte : bytes) crc = Word(crc << 8 ^ kTable[crc >> kShift ^ byte]);
        return crc;
    }

private:
    static constexpr unsigned kShift = 8 * sizeof(Word) - 8;  // to the top byte
    static constexpr std::array<Word, 256> kTable = [] {
        std::array<Word, 256> table{};
        for (size_t byte = 0; byte < table.size(); ++byte) {
            auto crc = Word(byte << kShift);
            for (int bit = 0; bit < 8; ++bit) crc = Word(crc << 1 ^ (crc >> (kShift + 7) ? kPolynomial : 0));
            table[byte] = crc;
        }
        return table;
    }();
};

}  // namespace KvMetaData
