// The bytes of one tag's value.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData {

/// Most values are a number or two, so those are kept in place: a photo's directories would otherwise cost an
/// allocation for each of their tags. Longer values live on the heap.
class ExifBytes {
public:
    static constexpr size_t kInPlace = 8;  // a rational or a double

    ExifBytes() = default;
    ExifBytes(Bytes bytes) { Assign(bytes); }
    ExifBytes(const ByteVector& bytes) : ExifBytes(Bytes(bytes)) {}
    ExifBytes(ByteVector&& bytes) {
        if (bytes.size() > kInPlace) {
            m_size = bytes.size();
            m_heap = std::move(bytes);
        } else {
            Assign(bytes);
        }
    }

    ExifBytes(const ExifBytes&) = default;
    ExifBytes& operator=(const ExifBytes&) = default;
    ExifBytes(ExifBytes&& other) noexcept
        : m_inPlace(other.m_inPlace), m_heap(std::move(other.m_heap)), m_size(std::exchange(other.m_size, 0)) {}
    ExifBytes& operator=(ExifBytes&& other) noexcept {
        m_inPlace = other.m_inPlace;
        m_heap = std::move(other.m_heap);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    const uint8_t* data() const { return m_size > kInPlace ? m_heap.data() : m_inPlace.data(); }
    uint8_t* data() { return m_size > kInPlace ? m_heap.data() : m_inPlace.data(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + m_size; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + m_size; }

    uint8_t& operator[](size_t index) { return data()[index]; }
    uint8_t operator[](size_t index) const { return data()[index]; }
    uint8_t back() const { return data()[m_size - 1]; }

    bool operator==(const ExifBytes& other) const { return Equal(*this, other); }

private:
    void Assign(Bytes bytes) {
        m_size = bytes.size();
        if (m_size > kInPlace) {
            m_heap.assign(bytes.begin(), bytes.end());
        } else {
            std::ranges::copy(bytes, m_inPlace.begin());
        }
    }

    std::array<uint8_t, kInPlace> m_inPlace{};
    ByteVector m_heap;  // only for a value longer than kInPlace
    size_t m_size = 0;
};

}  // namespace KvMetaData
