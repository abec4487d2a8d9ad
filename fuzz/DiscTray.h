// How the fuzzers put a disc into the drive of their stand-in disc manager: it answers `QueryInterface` for this too.
#pragma once

#include <cstddef>

#include "audio/cd/IDiscManager.h"

namespace KvMetaData::Fuzz {

inline constexpr GUID IID_IFuzzDiscTray = "6B1C2D7E-55A0-4F3B-9E21-0C4D8A7F3B10"_guid;

class IFuzzDiscTray : public Cd::IUnknown {
public:
    /// The bytes of a track file: behind its 44 bytes stand the drive's answers, as the stand-in reads them. They are
    /// copied, and are the disc in the current drive until a file that can be opened is selected.
    virtual void Insert(const uint8_t* trackFile, size_t size) = 0;

protected:
    ~IFuzzDiscTray() = default;
};

}  // namespace KvMetaData::Fuzz
