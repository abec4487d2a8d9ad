// The toolkit's own string receiver, and the holder that implements it.
#pragma once

#include "base/Text.h"

namespace KvMetaData {

inline constexpr uint32_t kAnsiCodePage = 0;
inline constexpr uint32_t kUtf8CodePage = 65001;

class IZelStringReceiver {
public:
    /// Null stands for no text.
    virtual void Receive(const char16_t* text) = 0;
    virtual ~IZelStringReceiver() = default;
};

/// Holds UTF-16; narrow text is converted from `kCodePage` on the way in, so any number of threads may read.
template <uint32_t kCodePage>
class CStringManager final : public IZelStringReceiver {
    static_assert(kCodePage == kAnsiCodePage || kCodePage == kUtf8CodePage);

public:
    CStringManager() = default;
    explicit CStringManager(const char16_t* text) : m_text(ViewOf(text)) {}
    explicit CStringManager(std::string_view narrow)
        : m_text(kCodePage == kUtf8CodePage ? FromUtf8(narrow) : FromAnsi(narrow)) {}

    void Receive(const char16_t* text) override { m_text = ViewOf(text); }
    void Assign(const CStringManager& other) { m_text = other.m_text; }
    void Clear() { m_text.clear(); }

    /// Never null.
    const char16_t* GetWide() const { return m_text.c_str(); }
    size_t GetLength() const { return m_text.size(); }

private:
    std::u16string m_text;
};

}  // namespace KvMetaData
