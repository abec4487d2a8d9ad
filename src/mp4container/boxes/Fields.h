// The reader and the writer of box bodies. They have the same field operations, so that one `Layout` function
// describes a body for reading, for writing and thereby for sizing.
#pragma once

#include <concepts>
#include <memory>
#include <string>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "mp4container/BoxHeader.h"

namespace KvMetaData::Mp4 {

struct ContainerFile;

/// Where a parent keeps a child box's object; empty when there is no such child.
template <class T>
using Slot = std::unique_ptr<T>;

/// The slot's object, created with its defaults when it is missing.
template <class T>
T& Ensure(Slot<T>& slot) {
    if (!slot) slot = std::make_unique<T>();
    return *slot;
}

/// The first word of a full box.
struct VersionAndFlags {
    uint8_t version = 0;
    uint32_t flags = 0;

    static void Layout(auto& io, auto& word) { io(word.version).Bits(24, word.flags); }
};

/// A field that the end of the body cuts off reads as 0, and a list or a text is cut to fit.
class BoxReader : public ByteReader {
public:
    BoxReader(ContainerFile& owner, Bytes body) : ByteReader(body), file(owner) {}

    /// Whole fields in order: integers, arrays and records with a Layout.
    BoxReader& operator()(auto&... fields) {
        (Field(fields), ...);
        return *this;
    }

    template <std::integral T>
    BoxReader& Bits(unsigned count, T& field) {
        field = T(NextBits(count));
        return *this;
    }

    BoxReader& Reserved(unsigned bits, uint64_t /*written*/ = 0) {
        NextBits(bits);
        return *this;
    }

    BoxReader& ReservedBytes(size_t count) {
        Skip(count);
        return *this;
    }

    /// A count of `countBits` and that many records, none smaller than `minSize`.
    template <class T>
    BoxReader& List(unsigned countBits, std::vector<T>& list, size_t minSize) {
        const uint64_t count = NextBits(countBits);
        while (list.size() < count && Remaining() >= minSize) Field(list.emplace_back());
        return *this;
    }

    /// A length of `lengthBits` and that many bytes.
    BoxReader& Sized(unsigned lengthBits, auto& bytes) {
        const Bytes taken = TakeUpTo(NextBits(lengthBits));
        bytes.assign(taken.begin(), taken.end());
        return *this;
    }

    BoxReader& Tail(ByteVector& bytes) {
        bytes = ToVector(TakeRest());
        return *this;
    }

    Bytes TakeUpTo(uint64_t size) { return Take(std::min<uint64_t>(size, Remaining())); }

    ContainerFile& file;

private:
    template <class T>
    void Field(T& field) {
        if constexpr (std::integral<T>) {
            Bits(8 * sizeof field, field);
        } else if constexpr (requires { field.fill({}); }) {
            for (auto& element : field) Field(element);
        } else {
            T::Layout(*this, field);
        }
    }

    uint64_t NextBits(unsigned count) {
        if (m_bitsLeft == 0 && count % 8 == 0) return UBe(count / 8);
        uint64_t value = 0;
        while (count-- > 0) {
            if (m_bitsLeft == 0) m_byte = U8(), m_bitsLeft = 8;
            value = value << 1 | (m_byte >> --m_bitsLeft & 1);
        }
        return value;
    }

    uint8_t m_byte = 0;
    unsigned m_bitsLeft = 0;
};

class BoxWriter : public ByteWriter {
public:
    explicit BoxWriter(const ContainerFile& owner) : file(owner) {}

    BoxWriter& operator()(const auto&... fields) {
        (Field(fields), ...);
        return *this;
    }

    BoxWriter& Bits(unsigned count, uint64_t value) {
        if (m_bitsUsed == 0 && count % 8 == 0) {
            UBe(value, count / 8);
            return *this;
        }
        while (count-- > 0) {
            m_byte = uint8_t(m_byte << 1 | (value >> count & 1));
            if (++m_bitsUsed == 8) U8(m_byte), m_bitsUsed = 0;
        }
        return *this;
    }

    BoxWriter& Reserved(unsigned bits, uint64_t written = 0) { return Bits(bits, written); }

    BoxWriter& ReservedBytes(size_t count) {
        Zeros(count);
        return *this;
    }

    BoxWriter& List(unsigned countBits, const auto& list, size_t /*minSize*/) {
        Bits(countBits, list.size());
        for (const auto& record : list) Field(record);
        return *this;
    }

    BoxWriter& Sized(unsigned lengthBits, const auto& bytes) { return List(lengthBits, bytes, 1); }

    BoxWriter& Tail(Bytes bytes) {
        Put(bytes);
        return *this;
    }

    /// A box around what `writeBody` writes; its size is that of the bytes written, so it cannot be wrong.
    Status Box(FourCC type, const auto& writeBody, const Uuid& uuid = {}) {
        const size_t start = Size();
        U32Be(0).FourCc(type);
        if (type == "uuid"_4cc) Put(uuid);
        Status status = Status::Ok;
        if constexpr (std::is_void_v<decltype(writeBody())>) {
            writeBody();
        } else {
            status = writeBody();
        }
        PatchBe(start, Size() - start, 4);
        return Size() - start > UINT32_MAX ? Status::OutOfMemory : status;
    }

    const ContainerFile& file;

private:
    template <class T>
    void Field(const T& field) {
        if constexpr (std::integral<T>) {
            Bits(8 * sizeof field, uint64_t(field));
        } else if constexpr (requires { field.front(); }) {
            for (const auto& element : field) Field(element);
        } else {
            T::Layout(*this, field);
        }
    }

    uint8_t m_byte = 0;
    unsigned m_bitsUsed = 0;
};

inline constexpr uint64_t kOnes = ~uint64_t(0);

/// The read and write operations of a box that its Layout describes in full.
template <class T>
Status ReadFields(BoxReader& in, T& box) {
    in(box);
    return Status::Ok;
}

template <class T>
Status WriteFields(BoxWriter& out, const T& box) {
    out(box);
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
