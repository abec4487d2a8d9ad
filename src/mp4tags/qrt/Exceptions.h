// The failures of the utility layer, and the checks that raise them.
#pragma once

#include <cstdint>
#include <exception>
#include <limits>

namespace KvMetaData::qrt {

/// An exception whose message is a literal, so that throwing and copying it cannot fail.
class fixed_exception : public std::exception {
public:
    explicit fixed_exception(const char* message) : m_message(message) {}
    const char* what() const noexcept override { return m_message; }

private:
    const char* m_message;
};

struct exception_overflow : fixed_exception {
    exception_overflow() : fixed_exception("Overflow") {}
};

struct exception_bug_check : fixed_exception {
    exception_bug_check() : fixed_exception("Bug check") {}
};

struct exception_dynamic_assert : fixed_exception {
    exception_dynamic_assert() : fixed_exception("dynamic_assert failure") {}
};

inline void dynamic_assert(bool condition) {
    if (!condition) throw exception_dynamic_assert();
}

inline uint32_t narrow_to_u32(uint64_t number) {
    if (number > std::numeric_limits<uint32_t>::max()) throw exception_overflow();
    return static_cast<uint32_t>(number);
}

inline uint16_t to_u16_checked(uint64_t number) {
    if (number > std::numeric_limits<uint16_t>::max()) throw exception_overflow();
    return static_cast<uint16_t>(number);
}

}  // namespace KvMetaData::qrt
