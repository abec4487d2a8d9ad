// The base of every format's factory: the opening that all share, so that a format only describes and writes.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/Description.h"
#include "lib/FactoryBase.h"
#include "lib/Stream.h"
#include "platform/SystemError.h"

namespace KvMetaData {

/// What a writer answers for a file that it refuses for what the file holds, so that a host can say why.
inline constexpr HRESULT kRefusedAsDamaged = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);    // or cut short
inline constexpr HRESULT kRefusedAsOnlyRead = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);  // files of its kind

/// For a writer that cannot follow the file that it read: damaged or cut short, unless the stream refused a read,
/// whose answer the handler gives in place of the plain failure.
inline HRESULT DamagedUnlessRefused(const CStream& stream) {
    return stream.HasFailed() ? E_FAIL : kRefusedAsDamaged;
}

/// What is made sure of before a format's own code runs.
enum class Check : uint8_t {
    None,
    Rewind,     // the stream stands at its start; passed over in a write by path
    MimeType,   // the container's MIME type is one that the factory serves
    NoStreams,  // no earlier factory has described the streams; otherwise the result is S_FALSE
};

enum class MimeMatch : uint8_t { Equivalent, IgnoreCase, Exact };

/// The checks of one operation, in order, and its answers when they fail.
struct Opening {
    std::array<Check, 3> checks = {Check::Rewind, Check::MimeType};
    HRESULT nullArgument = E_POINTER;
    HRESULT nullStream = nullArgument;
    HRESULT cannotRewind = ZEL_E_CANNOT_SEEK;
    HRESULT foreignType = E_FAIL;
};

/// A factory states as a constant where it differs from the rest.
struct FactoryRules {
    uint32_t capabilities = kCanExtract;
    std::initializer_list<const char16_t*> mimeTypes;
    MimeMatch match = MimeMatch::Equivalent;
    Opening extract;
    Opening write;
};

/// The properties that the host asked for.
class Request {
public:
    explicit Request(IKvUniqueStringContainer* names = nullptr) : m_names(names) {}

    bool Wants(const char16_t* name) const { return !m_names || m_names->Contains(name); }
    /// Null when everything is wanted.
    IKvUniqueStringContainer* Names() const { return m_names; }

private:
    IKvUniqueStringContainer* m_names;
};

class CFormatFactory : public CMetaDataFactoryBase {
public:
    uint32_t GetCapabilities() final { return m_rules.capabilities; }
    /// The MIME type.
    HRESULT GetRequiredProperties(IKvUniqueStringContainer* requested, IKvUniqueStringContainer** required) override;
    HRESULT Extract(IKvUniqueStringContainer* requested, IStream* stream, IMetaDataContainer* result) final;
    HRESULT WriteToStream(IStream* stream, IMetaDataContainer* source) final;
    HRESULT WriteToUri(const char16_t* uri, IMetaDataContainer* source) final;

    /// Whether the values are those of a file that the factory writes, so that a failed write is the file's and not a
    /// sign that the file is none of its business.
    bool WritesFileOf(IMetaDataContainer& source) const;
    /// Before any writer changes the file: the failure that a write by path would end in for the file as it is.
    HRESULT CheckWriteToUri(const char16_t* uri, IMetaDataContainer& source) const;

protected:
    /// `rules` must outlive the factory.
    explicit CFormatFactory(const FactoryRules& rules);

    /// A format overrides what its capabilities promise. Each runs only after its opening has passed.
    virtual HRESULT Describe(CStream& stream, const Description& file, const Request& request) const = 0;
    virtual HRESULT Write(CStream& /*stream*/, const Description& /*source*/) const { return E_NOTIMPL; }
    virtual HRESULT WriteFile(const char16_t* /*uri*/, const Description& /*source*/) const { return E_NOTIMPL; }

    /// The test behind `Check::MimeType`: by default, the rules' list.
    virtual bool Serves(const char16_t* mimeType) const;
    /// For a factory that tells its files by more than their MIME type.
    virtual bool WritesFile(const Description& /*file*/) const { return true; }
    /// For a factory that can tell in advance that it will refuse a file.
    virtual HRESULT CheckFile(const char16_t* /*uri*/, const Description& /*source*/) const { return S_OK; }

private:
    template <class Work>
    HRESULT Run(const Opening& opening, CStream* stream, IMetaDataContainer& container, Work work) const;
    bool ServesTypeOf(const Properties& file) const;

    const FactoryRules& m_rules;
    /// For `MimeMatch::Equivalent`: the rules' types and all their aliases, which never change. Every factory tests
    /// every file, so the test compares texts and asks the dictionary nothing.
    std::vector<std::u16string_view> m_equivalentTypes;
    std::vector<std::unique_ptr<IKvUniqueStringContainer>> m_aliasLists;  // where the aliases are held
};

/// The dictionary's test: equal but for case, or aliases of each other.
bool IsEquivalentMimeType(const char16_t* a, const char16_t* b);

}  // namespace KvMetaData
