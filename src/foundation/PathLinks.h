// Following substituted drives, mount points and symbolic links in Windows paths.
#pragma once

#include "platform/Volumes.h"

namespace KvMetaData {

/// What to follow.
inline constexpr uint32_t kFollowSymbolicLinks = 0x100;
inline constexpr uint32_t kFollowMountPoints = 0x200;
inline constexpr uint32_t kFollowDeeperSymbolicLinks = 0x400;  // in targets and parent folders
inline constexpr uint32_t kFollowDeeperMountPoints = 0x800;
inline constexpr uint32_t kFollowSubstitutedDrives = 0x1000;
inline constexpr uint32_t kFollowOnOldSystems = 0x2000;
inline constexpr uint32_t kReportOnly = 0x4000;

/// What was found.
inline constexpr uint32_t kLinkAbsolute = 0x1;
inline constexpr uint32_t kLinkMountPoint = 0x4;
inline constexpr uint32_t kLinkSubstitutedDrive = 0x8;
inline constexpr uint32_t kLinkRelative = 0x10;
inline constexpr uint32_t kLinkNone = 0x10000;
inline constexpr uint32_t kLinkBadArguments = 0x20000;
inline constexpr uint32_t kLinkOtherKind = 0x40000;

inline constexpr HRESULT kLinkErrorBadPath = HRESULT(0x80060000);
inline constexpr HRESULT kLinkErrorTooDeep = HRESULT(0x800C0000);
inline constexpr HRESULT kLinkErrorBadFlags = HRESULT(0x80140000);

/// Whether the system knows symbolic links; this one always has.
constexpr bool IsWindowsVistaOrLater() {
    return true;
}

/// One step for a path that starts with a drive. Returns one of the `kLink` values.
uint32_t ResolveDriveOrLink(std::u16string_view path, std::u16string& target, uint32_t flags,
                            const CVolumes& volumes = SystemVolumes());

/// Replaces the path by where it leads, or leaves it alone on failure. `kinds` (may be null) collects what was found.
HRESULT ResolvePathLinks(std::u16string& path, uint32_t* kinds, uint32_t flags,
                         const CVolumes& volumes = SystemVolumes());

}  // namespace KvMetaData
