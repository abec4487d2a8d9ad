// Editable NUL-terminated UTF-8 texts behind one interface, and the edits that work on any of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mp4tags/qrt/Exceptions.h"
#include "mp4tags/qrt/Search.h"

namespace KvMetaData::qrt {

class text_base {
public:
    virtual ~text_base() = default;

    /// Both take at most `limit` bytes and stop at a NUL. The bytes may lie inside this text.
    virtual void append(const char* bytes, size_t limit = kWholeText) = 0;
    virtual void assign(const char* bytes, size_t limit = kWholeText) = 0;

    virtual const char* c_str() const = 0;
    virtual size_t length() const = 0;
    virtual void truncate(size_t length) = 0;

    /// A zeroed buffer for `length` bytes and a terminator, or null when the text cannot hold them.
    virtual char* open_buffer(size_t length) = 0;
    /// Takes the length from the NUL in the buffer.
    virtual void close_buffer() = 0;

    std::string_view view() const { return {c_str(), length()}; }
};

/// A text of fewer than `Capacity` bytes.
template <size_t Capacity>
class text_fixed final : public text_base {
public:
    text_fixed() = default;
    explicit text_fixed(const char* bytes, size_t limit = kWholeText) { assign(bytes, limit); }

    void append(const char* bytes, size_t limit = kWholeText) override {
        m_text.append(fitting(bytes, limit, length()));
    }
    void assign(const char* bytes, size_t limit = kWholeText) override { m_text.assign(fitting(bytes, limit, 0)); }
    const char* c_str() const override { return m_text.c_str(); }
    size_t length() const override { return m_text.size(); }

    void truncate(size_t length) override {
        if (length < m_text.size()) m_text.resize(length);
    }

    char* open_buffer(size_t length) override {
        return length < Capacity - 1 ? m_text.assign(length + 1, '\0').data() : nullptr;
    }

    void close_buffer() override { truncate(bounded_length(c_str(), length())); }

private:
    static std::string_view fitting(const char* bytes, size_t limit, size_t used) {
        const std::string_view added = view_of(bytes, limit);
        if (added.size() >= Capacity - used) throw exception_overflow();
        return added;
    }

    std::string m_text;
};

/// The growable texts are bounded by memory alone; how they grow is the standard string's business.
using text = text_fixed<kWholeText>;
using text_pow2 = text;

void append_code_point(text_base& target, char32_t codePoint);
void append_code_point_n(text_base& target, char32_t codePoint, size_t count);

/// Removes the last character when it is `codePoint`.
void drop_last_char(text_base& target, char32_t codePoint);
void ensure_suffix_char(text_base& target, char suffix);

/// Each character beyond ASCII and each undecodable byte becomes `replacement`.
std::string to_ascii(std::string_view utf8, char replacement);
void assign_ascii(text_base& target, std::string_view utf8, char replacement);

}  // namespace KvMetaData::qrt
