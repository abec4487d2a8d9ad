// The interface of the disc-manager library, a sibling of ours that talks to optical drives.
// The order of the virtual functions is that library's; a virtual destructor would shift them.
#pragma once

#include "base/Guid.h"

namespace KvMetaData::Cd {

class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& interfaceId, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr GUID IID_IDiscManager = "DCA59ED2-1341-41F7-9C70-AA6956AA071C"_guid;

class IDiscManager : public IUnknown {
public:
    /// Formats of `ReadToc`.
    static constexpr int kTableOfContents = 0;
    static constexpr int kCdText = 5;

    virtual void Unused3() {}
    /// Makes the drive that holds the file the current one.
    virtual HRESULT SelectDrive(const char16_t* path, int mode) = 0;
    virtual void Unused5() {}
    virtual void Unused6() {}
    virtual void Unused7() {}
    virtual void Unused8() {}
    virtual void Unused9() {}
    virtual void Unused10() {}
    virtual void Unused11() {}
    virtual void Unused12() {}
    virtual void Unused13() {}
    virtual void Unused14() {}
    virtual void Unused15() {}
    virtual void Unused16() {}
    virtual void Unused17() {}
    virtual void Unused18() {}
    virtual void Unused19() {}
    virtual void Unused20() {}
    virtual void Unused21() {}
    virtual void Unused22() {}
    virtual void Unused23() {}
    virtual void Unused24() {}
    /// The MMC command READ TOC/PMA/ATIP on the current drive; 0 on success.
    virtual int ReadToc(void* buffer, int length, int format, int argument4, int argument5) = 0;

protected:
    ~IDiscManager() = default;
};

/// The type of the library's export "DiscManagerCreateInstance".
using DiscManagerCreator = HRESULT(IUnknown** object, uint32_t* word);

}  // namespace KvMetaData::Cd
