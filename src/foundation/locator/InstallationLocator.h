// Where the applications of the product family keep their folders, registry keys and shared modules.
// Every failure is thrown as CKelvraSXSError.
#pragma once

#include "foundation/locator/RegistryKey.h"
#include "platform/xml/TinyXml.h"

namespace KvMetaData {

class CInstallationLocator {
public:
    enum Document { kCatalogue, kModules };
    enum FolderKind { kAllUsers, kCurrentUser, kSharedFolderForAll, kSharedFolderForGeneration };
    enum LocationKind { kSharedForAll, kSharedForLines, kSharedForApplications, kInstallation, kApplications };

    struct Application {
        int32_t id;
        std::u16string name;
        std::u16string subKey;
        std::u16string folder;
    };

    /// Without `mayWriteOtherGenerations`, keys of any generation but the current one are read-only.
    explicit CInstallationLocator(bool mayWriteOtherGenerations = false) : m_mayWrite(mayWriteOtherGenerations) {}

    /// Only the first call that succeeds has an effect.
    void Load(int document);
    void Select(int32_t generationId, int32_t productLineId);
    void Select(std::u16string_view generationName, std::u16string_view productLineName);

    /// Within the selected generation.
    std::u16string GetProductLineName(int32_t id) const;
    int32_t GetProductLineId(std::u16string_view name) const;

    /// Within the selected product line.
    Application FindApplication(int32_t id) const;
    Application FindApplication(std::u16string_view name) const;
    std::u16string GetFolder(int kind) const;
    std::u16string GetRegistryPath(int kind, RegistryRoot root) const;

    /// For `kApplications`: the key of that application, of the host when none is named, or of them all for
    /// "APPLICATIONSROOT".
    CRegistryKey GetRegistryKey(int kind, RegistryRoot root, uint32_t access,
                                std::u16string_view application = {}) const;
    CRegistryKey GetInstallationKey(RegistryRoot root, uint32_t access) const;
    CRegistryKey GetApplicationsRootKey(RegistryRoot root, uint32_t access) const;

    /// From the module list.
    std::u16string GetModuleFileName(int32_t id) const;

    /// The name in the manifest beside the running program; empty when there is none.
    static std::u16string GetHostManifestName();

    /// The product line of this process, for all its libraries to see.
    static void PublishProductLine(std::u16string_view name);
    static std::u16string ReadProductLine();
    static void CloseProductLine();

    /// With exactly one backslash between them.
    static std::u16string JoinPaths(std::u16string_view first, std::u16string_view second);

private:
    const TinyXmlElement& Root() const;
    const TinyXmlElement& Generation() const;
    const TinyXmlElement& ProductLine() const;

    std::optional<TinyXmlElement> m_root;
    int32_t m_generationId = 0;
    int32_t m_productLineId = 0;
    bool m_mayWrite;
};

}  // namespace KvMetaData
