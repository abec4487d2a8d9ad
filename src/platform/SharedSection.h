// Small named blocks of shared memory through which a host tells the libraries in its process something.
#pragma once

#include <optional>
#include <string>

namespace KvMetaData {

/// Holds one UTF-16 text under the name `prefix` plus the process id, until it is closed or destroyed.
class CSharedSection {
public:
    CSharedSection(std::string_view prefix, size_t size) : m_prefix(prefix), m_size(size) {}
    ~CSharedSection() { Close(); }
    CSharedSection(const CSharedSection&) = delete;
    CSharedSection& operator=(const CSharedSection&) = delete;

    /// Stores as much of the text as fits.
    bool Publish(std::u16string_view text);
    void Close();
    /// Whoever in this process has published it. Nothing when nobody has.
    std::optional<std::u16string> Read() const;

private:
    std::string Name() const;

    const std::string_view m_prefix;
    const size_t m_size;
    std::string m_published;  // the name, while this object keeps the block alive
};

}  // namespace KvMetaData
