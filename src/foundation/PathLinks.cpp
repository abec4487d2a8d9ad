#include "foundation/PathLinks.h"

#include "foundation/Paths.h"
#include "foundation/ReparsePoint.h"

namespace KvMetaData {
namespace {

constexpr std::u16string_view kNtPrefix = u"\\??\\";
constexpr uint32_t kFollowDirectly = kFollowSymbolicLinks | kFollowMountPoints | kFollowSubstitutedDrives;
constexpr uint32_t kFollowAnything = kFollowDirectly | kFollowDeeperSymbolicLinks | kFollowDeeperMountPoints;
constexpr uint32_t kFollowedKinds = kLinkAbsolute | kLinkMountPoint | kLinkSubstitutedDrive | kLinkRelative;
constexpr int kMaxDepth = 20;

uint32_t FollowDrive(std::u16string_view drive, std::u16string& target, uint32_t flags, const CVolumes& volumes) {
    const std::u16string device = flags & kFollowSubstitutedDrives ? volumes.QueryDosDevice(drive) : u"";
    if (!device.starts_with(kNtPrefix)) return kLinkNone;
    target = device.substr(kNtPrefix.size());
    return kLinkSubstitutedDrive;
}

uint32_t FollowLink(std::u16string_view path, std::u16string& target, uint32_t flags, const CVolumes& volumes) {
    ReparseTarget link;
    const DWORD error = GetReparsePointTarget(path, link, volumes);
    if (error != 0) return error == ERROR_REPARSE_TAG_INVALID ? kLinkOtherKind : kLinkNone;
    target = link.substituteName;
    if (link.tag == kReparseMountPoint) return flags & kFollowMountPoints ? kLinkMountPoint : kLinkNone;
    if (!(flags & kFollowSymbolicLinks)) return kLinkNone;
    return link.relative ? kLinkRelative : kLinkAbsolute;
}

uint32_t DeeperFlags(uint32_t flags) {
    return (flags & ~(kFollowSymbolicLinks | kFollowMountPoints)) |
           (flags & kFollowDeeperSymbolicLinks ? kFollowSymbolicLinks : 0) |
           (flags & kFollowDeeperMountPoints ? kFollowMountPoints : 0);
}

HRESULT Resolve(std::u16string& path, uint32_t& kinds, uint32_t flags, int depth, const CVolumes& volumes) {
    const bool isUnc = path.starts_with(u"\\\\");
    if (path.size() < 2 || (path[1] != u':' && !isUnc)) return kLinkErrorBadPath;
    if (flags & ~(kFollowAnything | kFollowOnOldSystems)) return kLinkErrorBadFlags;
    if (!(flags & kFollowAnything) || isUnc) return S_OK;  // another machine's links are not ours to follow
    if (depth > kMaxDepth) return kLinkErrorTooDeep;

    std::u16string target;
    kinds |= ResolveDriveOrLink(GetPathRoot(path), target, flags | kReportOnly, volumes) & kLinkSubstitutedDrive;
    const uint32_t kind = ResolveDriveOrLink(path, target, flags, volumes) & kFollowedKinds;
    kinds |= kind;

    std::u16string next = GetParentPath(path);
    if (kind == 0 && next.empty()) return S_OK;
    if (kind == kLinkRelative) {
        AppendPath(next, target);
    } else if (kind != 0) {
        next = target.substr(target.starts_with(kNtPrefix) ? kNtPrefix.size() : 0);
    }
    const HRESULT result = Resolve(next, kinds, DeeperFlags(flags), depth + 1, volumes);
    if (FAILED(result)) return result;
    if (kind == 0) AppendPath(next, GetFileName(path));
    path = next;
    return S_OK;
}

}  // namespace

uint32_t ResolveDriveOrLink(std::u16string_view path, std::u16string& target, uint32_t flags, const CVolumes& volumes) {
    if (path.size() < 2 || path[1] != u':' || (flags & ~(kFollowAnything | kFollowOnOldSystems | kReportOnly))) {
        return kLinkBadArguments;
    }
    if (!(flags & kFollowDirectly)) return kLinkNone;
    std::u16string found;
    const uint32_t kind = path.size() <= 3 ? FollowDrive(path.substr(0, 2), found, flags, volumes)
                                           : FollowLink(path, found, flags, volumes);
    if ((kind & kFollowedKinds) && !(flags & kReportOnly)) target = found;
    return kind;
}

HRESULT ResolvePathLinks(std::u16string& path, uint32_t* kinds, uint32_t flags, const CVolumes& volumes) {
    uint32_t found = 0;
    const HRESULT result = Resolve(path, found, flags, 0, volumes);
    if (kinds) *kinds = found;
    return result;
}

}  // namespace KvMetaData
