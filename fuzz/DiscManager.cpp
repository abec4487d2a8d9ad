// Stands in for the disc-manager library beside the fuzzers. The disc in the "drive" of a track file comes from the
// file itself: behind its 44 bytes stand the drive's answer to READ TOC (whose first two bytes give the length of the
// rest) and then its answer for CD-Text. A file that the stand-in cannot open, such as one that a fuzzer holds in
// memory, leaves the disc that the fuzzer put in the tray.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <vector>

#include "DiscTray.h"

using namespace KvMetaData::Cd;
using KvMetaData::Fuzz::IFuzzDiscTray;
using KvMetaData::Fuzz::IID_IFuzzDiscTray;

namespace {

constexpr size_t kTrackFileSize = 44;
constexpr size_t kLongestFile = 64 * 1024;

class FuzzDiscManager final : public IDiscManager, public IFuzzDiscTray {
public:
    HRESULT QueryInterface(const GUID& interfaceId, void** object) override {
        if (interfaceId == IID_IDiscManager) {
            *object = static_cast<IDiscManager*>(this);
        } else if (interfaceId == IID_IFuzzDiscTray) {
            *object = static_cast<IFuzzDiscTray*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++m_references; }

    ULONG Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SelectDrive(const char16_t* path, int) override {
        std::string narrow;
        while (path && *path) narrow += char(*path++);
        if (std::ifstream file(narrow, std::ios::binary); file) {
            std::vector<char> bytes(kLongestFile);
            bytes.resize(size_t(file.read(bytes.data(), std::ssize(bytes)).gcount()));
            m_disc.assign(bytes.begin() + ptrdiff_t(std::min(bytes.size(), kTrackFileSize)), bytes.end());
        }
        return m_disc.empty() ? E_ACCESSDENIED : S_OK;
    }

    void Insert(const uint8_t* trackFile, size_t size) override {
        const size_t end = std::min(size, kLongestFile);
        m_disc.assign(trackFile + std::min(end, kTrackFileSize), trackFile + end);
    }

    int ReadToc(void* buffer, int length, int format, int, int) override {
        const size_t tocSize = m_disc.size() < 2 ? m_disc.size() : 2 + (uint8_t(m_disc[0]) << 8 | uint8_t(m_disc[1]));
        const size_t start = format == kCdText ? std::min(tocSize, m_disc.size()) : 0;
        const size_t end = format == kCdText ? m_disc.size() : std::min(tocSize, m_disc.size());
        if (length < 0 || start == end) return 1;
        std::copy_n(m_disc.begin() + ptrdiff_t(start), std::min(end - start, size_t(length)),
                    static_cast<char*>(buffer));
        return 0;
    }

private:
    std::atomic<ULONG> m_references = 1;
    std::vector<char> m_disc;
};

}  // namespace

KV_EXPORT HRESULT DiscManagerCreateInstance(IUnknown** object, uint32_t* /*word*/) {
    *object = static_cast<IDiscManager*>(new FuzzDiscManager);
    return S_OK;
}
