/*
 * Answers where products keep their folders and registry keys by searching an XML document that is
 * built into the program. Load parses it into m_root, and Select fixes a generation and a product
 * line by id. Later lookups walk down from the root again with these ids, so questions about the
 * catalogue need Load and then Select, while those about modules need only Load with the module
 * list. The host manifest and the published product line depend on neither.
 */
#include "foundation/locator/InstallationLocator.h"

#include "base/Numbers.h"
#include "base/Text.h"
#include "foundation/locator/Catalogue.h"
#include "platform/File.h"
#include "platform/Module.h"
#include "platform/SharedSection.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

using Error = CKelvraSXSError;

// Indexed by FolderKind, so the order must be that of the enum.
constexpr std::string_view kFolderAttributes[] = {"ALLUSERS", "CURRENTUSER", "SHARED-FOR-ALL", "SHARED-FOR-GENERATION"};
// Indexed by LocationKind, in the order of that enum.
constexpr std::string_view kLocationElements[] = {"REGISTRY-SHARED-FOR-ALL", "REGISTRY-SHARED-FOR-LINES",
                                                  "REGISTRY-SHARED-FOR-APPLICATIONS", "REGISTRY-INSTALLATION",
                                                  "REGISTRY-APPLICATIONS"};
constexpr std::u16string_view kAllApplications = u"APPLICATIONSROOT";
constexpr size_t kProductLineSize = 260;
constexpr size_t kLongestManifest = MiB;

// A missing attribute and an empty one give the same result. Callers that must tell them apart use
// Attribute.
std::u16string OptionalAttribute(const TinyXmlElement& element, std::string_view name) {
    const std::string* value = element.FindAttribute(name);
    if (value && !IsValidUtf8(*value)) throw Error(Error::kInvalidData, Error::kConversion);
    return value ? FromUtf8(*value) : std::u16string();
}

std::u16string Attribute(const TinyXmlElement& element, std::string_view name) {
    if (!element.FindAttribute(name)) throw Error(Error::kAttributeMissing, Error::kLookup);
    return OptionalAttribute(element, name);
}

int32_t IdOf(const TinyXmlElement& element) {
    return ParseInt32(Attribute(element, "id"));
}

bool IsNamed(const TinyXmlElement& element, int32_t id) {
    return IdOf(element) == id;
}

bool IsNamed(const TinyXmlElement& element, std::u16string_view name) {
    return Attribute(element, "name") == name;
}

/// By id or by name.
template <class Key>
const TinyXmlElement& Child(const TinyXmlElement& parent, std::string_view kind, Key key) {
    for (const TinyXmlElement& child : parent.children) {
        // The kind is compared first, so elements of other kinds need no id or name. One of the
        // right kind that lacks the key throws, even if a later one would match. The result refers
        // into the parent and lives no longer than it.
        if (child.name == kind && IsNamed(child, key)) return child;
    }
    throw Error(Error::kNotFound, Error::kLookup);
}

CInstallationLocator::Application ApplicationOf(const TinyXmlElement& element) {
    return {IdOf(element), Attribute(element, "name"), OptionalAttribute(element, "subkey"),
            OptionalAttribute(element, "folder")};
}

CSharedSection& ProductLineSection() {
    static CSharedSection section("KelvraAppProductLine_", kProductLineSize);
    return section;
}

}  // namespace

void CInstallationLocator::Load(int document) {
    // Checked before the early return, so an unknown number throws even after a successful load.
    if (document != kCatalogue && document != kModules) throw Error(Error::kUnknownDocument, Error::kDocument);
    if (m_root) return;
    const TinyXmlDocument parsed = ParseTinyXml(document == kCatalogue ? kProductCatalogue : kModuleList);
    const TinyXmlElement* root = parsed.top.FindChild("KELV");
    if (!parsed.wellFormed || !root) throw Error(Error::kInvalidData, Error::kLookup);
    // Copied, since the parsed document ends with this call. As it is set last, a failed load
    // leaves the locator empty and can be repeated.
    m_root = *root;
}

const TinyXmlElement& CInstallationLocator::Root() const {
    if (!m_root) throw Error(Error::kInvalidData, Error::kDocument);
    return *m_root;
}

const TinyXmlElement& CInstallationLocator::Generation() const {
    // Before Select the id is 0, which the catalogue does not contain, so the lookup throws
    // kNotFound.
    return Child(Root(), "GENERATION", m_generationId);
}

const TinyXmlElement& CInstallationLocator::ProductLine() const {
    return Child(Generation(), "PRODUCT-LINE", m_productLineId);
}

void CInstallationLocator::Select(int32_t generationId, int32_t productLineId) {
    // Both lookups finish before a member changes, so a failed Select keeps the earlier selection.
    m_productLineId = IdOf(Child(Child(Root(), "GENERATION", generationId), "PRODUCT-LINE", productLineId));
    m_generationId = generationId;
}

void CInstallationLocator::Select(std::u16string_view generationName, std::u16string_view productLineName) {
    const TinyXmlElement& generation = Child(Root(), "GENERATION", generationName);
    Select(IdOf(generation), IdOf(Child(generation, "PRODUCT-LINE", productLineName)));
}

std::u16string CInstallationLocator::GetProductLineName(int32_t id) const {
    return Attribute(Child(Generation(), "PRODUCT-LINE", id), "name");
}

int32_t CInstallationLocator::GetProductLineId(std::u16string_view name) const {
    return IdOf(Child(Generation(), "PRODUCT-LINE", name));
}

CInstallationLocator::Application CInstallationLocator::FindApplication(int32_t id) const {
    return ApplicationOf(Child(ProductLine(), "APPLICATION", id));
}

CInstallationLocator::Application CInstallationLocator::FindApplication(std::u16string_view name) const {
    return ApplicationOf(Child(ProductLine(), "APPLICATION", name));
}

// The result is the relative path of the catalogue, such as "Kelvra\1010"; a base folder is not
// added.
std::u16string CInstallationLocator::GetFolder(int kind) const {
    if (kind < 0 || kind >= std::ssize(kFolderAttributes)) throw Error(Error::kInvalidData, Error::kLookup);
    const TinyXmlElement* folders = ProductLine().FindChild("FOLDERS");
    if (!folders) throw Error(Error::kNotFound, Error::kLookup);
    return Attribute(*folders, kFolderAttributes[kind]);
}

std::u16string CInstallationLocator::GetRegistryPath(int kind, RegistryRoot root) const {
    if (kind < 0 || kind >= std::ssize(kLocationElements)) throw Error(Error::kKindOutOfRange, Error::kHost);
    if (root != RegistryRoot::LocalMachine && root != RegistryRoot::CurrentUser)
        throw Error(Error::kInvalidData, Error::kLookup);
    const TinyXmlElement* location = ProductLine().FindChild(kLocationElements[kind]);
    std::u16string path =
        location ? OptionalAttribute(*location, root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU") : u"";
    // Covers a missing element, a missing attribute and an empty value alike. The installation of
    // generation 1000, for example, has no HKCU path and throws here.
    if (path.empty()) throw Error(Error::kNoLocation, Error::kLocation);
    return path;
}

CRegistryKey CInstallationLocator::GetRegistryKey(int kind, RegistryRoot root, uint32_t access,
                                                  std::u16string_view application) const {
    // The stand-alone line has no elements for these two kinds and would end in kNoLocation
    // without this detour.
    const bool sharesAll =
        m_productLineId == kStandAloneProductLine && (kind == kSharedForLines || kind == kSharedForApplications);
    std::u16string path = GetRegistryPath(sharesAll ? kSharedForAll : kind, root);
    if (kind == kApplications && application != kAllApplications) {
        path = JoinPaths(
            path, (application.empty() ? FindApplication(GetHostManifestName()) : FindApplication(application)).subKey);
    }
    // The two write rights are cleared without an error, so a caller that asks for more than
    // reading in an older generation learns of it only when a write fails.
    if (m_generationId != kCurrentGeneration && !m_mayWrite) access &= ~(KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    return {root, path, access};
}

CRegistryKey CInstallationLocator::GetInstallationKey(RegistryRoot root, uint32_t access) const {
    // The name has no effect here, since GetRegistryKey looks at it only for kApplications.
    return GetRegistryKey(kInstallation, root, access, u"INSTALLATION");
}

CRegistryKey CInstallationLocator::GetApplicationsRootKey(RegistryRoot root, uint32_t access) const {
    return GetRegistryKey(kApplications, root, access, kAllApplications);
}

std::u16string CInstallationLocator::GetModuleFileName(int32_t id) const {
    // Needs the module list to be loaded. The catalogue has no MODULE under its root and leads to
    // kNotFound.
    return Attribute(Child(Root(), "MODULE", id), "win");
}

std::u16string CInstallationLocator::GetHostManifestName() {
    const std::u16string program = GetProgramPath();
    if (program.empty()) throw Error(ERROR_FILE_NOT_FOUND, Error::kHost);
    CFile file;
    ByteVector text(kLongestManifest);
    size_t size = 0;
    // A manifest that cannot be opened or read is no error but gives an empty name. GetRegistryKey
    // then finds no application of that name and throws kNotFound. Only an unknown program path
    // throws here.
    if (FAILED(file.Open(program + u".manifest", CFile::Mode::Read)) || FAILED(file.ReadAt(0, text, size))) return {};

    const TinyXmlDocument manifest = ParseTinyXml(AsText(Slice(text, 0, size)));
    const TinyXmlElement* assembly = manifest.top.FindChild("assembly");
    const TinyXmlElement* identity = assembly ? assembly->FindChild("assemblyIdentity") : nullptr;
    return identity ? OptionalAttribute(*identity, "name") : std::u16string();
}

void CInstallationLocator::PublishProductLine(std::u16string_view name) {
    if (!ProductLineSection().Publish(name)) throw Error(ERROR_ACCESS_DENIED, Error::kHost);
}

std::u16string CInstallationLocator::ReadProductLine() {
    const auto name = ProductLineSection().Read();
    // Reached when the section yields no name, so PublishProductLine has to come first.
    if (!name) throw Error(ERROR_FILE_NOT_FOUND, Error::kHost);
    return *name;
}

void CInstallationLocator::CloseProductLine() {
    ProductLineSection().Close();
}

std::u16string CInstallationLocator::JoinPaths(std::u16string_view first, std::u16string_view second) {
    while (first.ends_with(u'\\')) first.remove_suffix(1);
    while (second.starts_with(u'\\')) second.remove_prefix(1);
    // "Software\Kelvra\" and "\Shared" give "Software\Kelvra\Shared". The backslash is added even
    // when one side is empty.
    return std::u16string(first).append(1, u'\\').append(second);
}

}  // namespace KvMetaData
