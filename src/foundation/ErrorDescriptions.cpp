#include "foundation/ErrorDescriptions.h"

namespace KvMetaData {
namespace {

constexpr std::pair<HRESULT, std::u16string_view> ToolkitErrorTable[] = {
    {ZEL_E_NOT_FOUND, u"Zel: Element was not found."},
    {ZEL_E_ALREADY_EXISTS, u"Zel: Specified element does already exist."},
    {ZEL_E_CANNOT_SEEK, u"Zel: Cannot seek in stream!"},
    {ZEL_E_TIMEOUT, u"Zel: Operation timed out."},
    {ZEL_E_EMPTY, u"Zel: Container is empty, so no item can be fetched."},
    {ZEL_E_OUT_OF_RANGE, u"Zel: The value is out of range."},
    {ZEL_E_CATASTROPHIC, u"Zel: Catastraphic Failure - you better reboot your computer ;)"},
};

}  // namespace

std::u16string CComErrorDescriptionContainer::GetDescription(HRESULT result) const {
    const auto found = m_texts.find(result);
    return found == m_texts.end() ? std::u16string() : found->second;
}

CDefaultComErrorDescriptionContainer::CDefaultComErrorDescriptionContainer() {
    for (const auto& [result, text] : ToolkitErrorTable) SetDescription(result, text);
}

const IComErrorDescription& DefaultErrorDescriptions() {
    static const CDefaultComErrorDescriptionContainer descriptions;
    return descriptions;
}

}  // namespace KvMetaData
