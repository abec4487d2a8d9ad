// Texts for result codes.
#pragma once

#include <map>
#include <string>

#include "KvMetaData/Types.h"

namespace KvMetaData {

class IComErrorDescription {
public:
    virtual ~IComErrorDescription() = default;
    /// Empty for an unknown code.
    virtual std::u16string GetDescription(HRESULT result) const = 0;
};

class CComErrorDescriptionContainer : public IComErrorDescription {
public:
    std::u16string GetDescription(HRESULT result) const override;
    void SetDescription(HRESULT result, std::u16string_view text) { m_texts[result] = text; }
    void RemoveDescription(HRESULT result) { m_texts.erase(result); }

private:
    std::map<HRESULT, std::u16string> m_texts;
};

/// Starts with the texts of the toolkit's own codes.
class CDefaultComErrorDescriptionContainer : public CComErrorDescriptionContainer {
public:
    CDefaultComErrorDescriptionContainer();
};

const IComErrorDescription& DefaultErrorDescriptions();

}  // namespace KvMetaData
