// Reading the CD-Text of the disc in a drive.
#pragma once

#include "audio/cd/CdTextInfo.h"
#include "audio/cd/IDiscManager.h"

namespace KvMetaData::Cd {

/// What double-byte texts are in.
inline constexpr uint16_t kJapaneseCodePage = 932;

/// Null without a drive or without usable CD-Text.
std::unique_ptr<CDTextInfo> ReadDiscCdText(IDiscManager* drive);

}  // namespace KvMetaData::Cd
