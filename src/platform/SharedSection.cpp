#include "platform/SharedSection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Text.h"

namespace KvMetaData {

std::string CSharedSection::Name() const {
    return '/' + std::string(m_prefix) + std::to_string(getpid());
}

bool CSharedSection::Publish(std::u16string_view text) {
    Close();
    const std::string name = Name();
    shm_unlink(name.c_str());  // a dead process with the same id may have left one
    const int section = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (section < 0) return false;
    m_published = name;

    ByteVector bytes = ToUtf16(text, std::endian::native);
    bytes.resize(m_size);
    const bool written = write(section, bytes.data(), bytes.size()) == std::ssize(bytes);
    close(section);
    return written;
}

void CSharedSection::Close() {
    if (!m_published.empty()) shm_unlink(m_published.c_str());
    m_published.clear();
}

std::optional<std::u16string> CSharedSection::Read() const {
    const int section = shm_open(Name().c_str(), O_RDONLY | O_NONBLOCK, 0);
    if (section < 0) return std::nullopt;
    // Any user can make a block of that name.
    struct stat facts {};
    const bool ours = fstat(section, &facts) == 0 && facts.st_uid == geteuid();
    ByteVector bytes(m_size);
    const bool readable = ours && read(section, bytes.data(), bytes.size()) >= 0;
    close(section);
    if (!readable) return std::nullopt;
    return std::u16string(UntilNul(FromUtf16(bytes, std::endian::native)));
}

}  // namespace KvMetaData
