/*
 * Opens a compound file that lies in an ILockBytes and reads named streams from its root, fetching
 * sectors only when they are needed. StgOpenStorageOnILockBytes parses the header and lets a
 * CompoundFile load its root entry before handing it out. OpenStream then finds the entry and
 * collects its bytes with ReadInChain, which follows the FAT through NextSector and FatSector and
 * takes the data from ReadInSector. The sector cache, the followed chains and the sticky result
 * are shared by these calls, so even reading changes the object, and threads must not share it
 * without a lock.
 */
#include "platform/storage/Storage.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "KvMetaData/Ref.h"
#include "base/Ascii.h"
#include "base/ByteReader.h"
#include "base/Text.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr uint16_t kLittleEndianMark = 0xFFFE;
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderFatSectors = 109;
constexpr uint16_t kVersion3SectorShift = 9;
constexpr uint16_t kVersion4SectorShift = 12;
constexpr uint16_t kMiniSectorShift = 6;
constexpr size_t kMiniSectorSize = size_t(1) << kMiniSectorShift;
constexpr size_t kEntrySize = 128;
constexpr size_t kEntryNameSize = 64;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;

struct Header {
    size_t sectorSize = 0;
    uint32_t firstDirectorySector = 0;
    uint32_t miniStreamCutoff = 0;
    uint32_t firstMiniFatSector = 0;
    uint32_t firstDifatSector = 0;
    std::vector<uint32_t> fatSectors;
};

std::optional<Header> ParseHeader(Bytes bytes) {
    ByteReader in(bytes);
    if (!in.Accept(kSignature)) return std::nullopt;
    in.Skip(16 + 2 + 2);  // class id and version; the sector size tells all that the version would
    if (in.U16Le() != kLittleEndianMark) return std::nullopt;
    const uint16_t sectorShift = in.U16Le();
    if (sectorShift != kVersion3SectorShift && sectorShift != kVersion4SectorShift) return std::nullopt;
    if (in.U16Le() != kMiniSectorShift) return std::nullopt;

    Header header{.sectorSize = size_t(1) << sectorShift};
    in.Skip(6 + 4 + 4);  // reserved, counts of directory and FAT sectors
    header.firstDirectorySector = in.U32Le();
    in.Skip(4);  // transaction signature
    header.miniStreamCutoff = in.U32Le();
    header.firstMiniFatSector = in.U32Le();
    in.Skip(4);  // count of mini FAT sectors
    header.firstDifatSector = in.U32Le();
    in.Skip(4);  // count of DIFAT sectors
    // Unused slots are kept as well, since a place in this list is the FAT sector's index. Their
    // marker is no valid sector number, so ReadInSector refuses it.
    for (size_t i = 0; i < kHeaderFatSectors; ++i) header.fatSectors.push_back(in.U32Le());
    if (!in.Ok()) return std::nullopt;
    return header;
}

// The file may hold other values; they survive the cast and match neither name, which is how child
// storages are passed over.
enum class EntryType : uint8_t { Stream = 2, Root = 5 };

struct Entry {
    std::u16string name;
    EntryType type{};
    uint32_t left = kNoEntry;
    uint32_t right = kNoEntry;
    uint32_t child = kNoEntry;
    uint32_t firstSector = 0;
    uint64_t size = 0;
};

Entry ParseEntry(Bytes bytes, size_t sectorSize) {
    ByteReader in(bytes);
    Entry entry;
    const Bytes name = in.Take(kEntryNameSize);
    // The length counts bytes and follows the name field, which is taken whole first so that the
    // later fields are found whatever the length says.
    entry.name = UntilNul(FromUtf16(Slice(name, 0, in.U16Le()), std::endian::little));
    entry.type = EntryType(in.U8());
    in.Skip(1);  // colour
    entry.left = in.U32Le();
    entry.right = in.U32Le();
    entry.child = in.U32Le();
    in.Skip(16 + 4 + 8 + 8);  // class id, state, times
    entry.firstSector = in.U32Le();
    // Writers of version 3 may leave rubbish in the upper half.
    entry.size = sectorSize == size_t(1) << kVersion3SectorShift ? in.U32Le() : in.U64Le();
    return entry;
}

/// Sectors linked through the FAT, as far as they have been followed.
struct Chain {
    // The list is never empty, so ReadInChain may call `back()`. `sectors[i]` is the number of the
    // chain's sector i, which spares following the links again.
    explicit Chain(uint32_t first) : sectors{first} {}

    std::vector<uint32_t> sectors;
};

/// The first failure sticks; from then on every read yields no bytes, which ends all loops.
class CompoundFile final : public IStorage {
public:
    // `size` must not be 0. The header takes the place of one sector, and a short last sector
    // counts: 2148 bytes in sectors of 512 give 2147 / 512 = 4. The cap keeps kEndOfChain and
    // kNoEntry from passing as sector numbers.
    CompoundFile(ILockBytes& bytes, uint64_t size, Header header)
        : m_bytes(&bytes),
          m_header(std::move(header)),
          m_sectorCount(std::min<uint64_t>((size - 1) / m_header.sectorSize, kEndOfChain)),
          m_nextDifatSector(m_header.firstDifatSector),
          m_directory(m_header.firstDirectorySector),
          m_miniFat(m_header.firstMiniFatSector) {}

    // Has to succeed before OpenStream, which relies on the root's child and first sector.
    HRESULT LoadRoot() {
        m_root = ReadEntry(0);
        if (m_root.type != EntryType::Root) Fail();
        return m_result;
    }

    HRESULT OpenStream(std::u16string_view name, ByteVector& contents) override {
        contents.clear();
        const auto entry = FindChildOfRoot(name);
        // Comes before the test of `entry`, because a search cut short by damage finds nothing
        // either and would be reported as a missing stream.
        if (!Ok()) return m_result;
        if (!entry) return STG_E_FILENOTFOUND;
        // No stream can be larger than all sectors together. The check also bounds the loops
        // below, which run until the claimed size is reached.
        if (entry->size > m_sectorCount * m_header.sectorSize) return STG_E_DOCFILECORRUPT;
        // With a cutoff of 4096, a stream of 4095 bytes lies in mini sectors and one of 4096 in
        // ordinary sectors.
        contents = entry->size < m_header.miniStreamCutoff ? ReadMiniSectors(*entry) : ReadSectors(*entry);
        return m_result;
    }

private:
    bool Ok() const { return SUCCEEDED(m_result); }

    // Returns empty bytes so that readers can fail and return in one statement.
    Bytes Fail(HRESULT result = STG_E_DOCFILECORRUPT) {
        if (Ok()) m_result = result;
        return {};
    }

    /// The last sector of a file may be short, so only the bytes asked for have to be there.
    Bytes ReadInSector(uint32_t sector, size_t offset, size_t size) {
        if (!Ok() || sector >= m_sectorCount) return Fail();
        // Sectors stay here as long as the object lives, and an unordered_map keeps its elements
        // in place as it grows, so slices handed out earlier remain valid.
        ByteVector& bytes = m_sectors[sector];
        if (bytes.empty()) {
            bytes.resize(m_header.sectorSize);
            ULONG read = 0;
            // Sector 0 starts after the header, one sector into the file.
            const uint64_t position = (uint64_t(sector) + 1) * m_header.sectorSize;
            const HRESULT result = m_bytes->ReadAt(position, bytes.data(), ULONG(bytes.size()), &read);
            if (FAILED(result)) return Fail(result);
            bytes.resize(read);
        }
        return Fits(offset, size, bytes.size()) ? Slice(bytes, offset, size) : Fail();
    }

    /// The FAT sectors that the header has no room for are listed in DIFAT sectors, each ending in a link to the next.
    uint32_t FatSector(size_t index) {
        // A sector of 512 bytes adds 127 numbers and leaves 4 bytes for the link. As the list
        // grows on each pass, links that form a circle cannot keep the loop going forever.
        while (Ok() && index >= m_header.fatSectors.size()) {
            ByteReader in(ReadInSector(m_nextDifatSector, 0, m_header.sectorSize));
            while (in.Remaining() > sizeof(uint32_t)) m_header.fatSectors.push_back(in.U32Le());
            m_nextDifatSector = in.U32Le();
        }
        return Ok() ? m_header.fatSectors[index] : kEndOfChain;
    }

    uint32_t NextSector(uint32_t sector) {
        if (sector >= m_sectorCount) return kEndOfChain;
        const uint64_t offset = uint64_t(sector) * sizeof(uint32_t);
        // With sectors of 512 bytes, the link of sector 300 is at offset 1200: FAT sector 2, byte
        // 176.
        const uint32_t fatSector = FatSector(offset / m_header.sectorSize);
        return LoadLe<uint32_t>(ReadInSector(fatSector, offset % m_header.sectorSize, sizeof(uint32_t)));
    }

    /// The range must lie within one sector.
    Bytes ReadInChain(Chain& chain, uint64_t offset, size_t size) {
        const uint64_t index = offset / m_header.sectorSize;
        // A chain cannot have more sectors than the file, so a circle in the FAT cannot make the
        // list grow without end.
        if (index >= m_sectorCount) return Fail();
        while (Ok() && chain.sectors.size() <= index) chain.sectors.push_back(NextSector(chain.sectors.back()));
        return Ok() ? ReadInSector(chain.sectors[index], offset % m_header.sectorSize, size) : Bytes();
    }

    // Entries of 128 bytes divide both sector sizes evenly, so none crosses a border. In sectors
    // of 512 bytes, entry 5 is at offset 640, byte 128 of the chain's second sector.
    Entry ReadEntry(uint32_t id) {
        return ParseEntry(ReadInChain(m_directory, uint64_t(id) * kEntrySize, kEntrySize), m_header.sectorSize);
    }

    /// Visits all siblings, because not every writer keeps the tree in order.
    std::optional<Entry> FindChildOfRoot(std::u16string_view name) {
        // A list in place of recursion, so that a tree of any depth does not use up the call
        // stack.
        std::vector<uint32_t> pending{m_root.child};
        std::unordered_set<uint32_t> visited;
        while (Ok() && !pending.empty()) {
            const uint32_t id = pending.back();
            pending.pop_back();
            if (id == kNoEntry) continue;
            // An id met twice means that the links form a circle; the failure ends the walk.
            if (!visited.insert(id).second) Fail();
            Entry entry = ReadEntry(id);
            if (entry.type == EntryType::Stream && EqualsNoCase(entry.name, name)) return entry;
            // `child` is not followed, so streams inside nested storages are not found.
            pending.insert(pending.end(), {entry.left, entry.right});
        }
        return std::nullopt;
    }

    ByteVector ReadSectors(const Entry& stream) {
        ByteVector contents;
        Chain chain(stream.firstSector);
        while (Ok() && contents.size() < stream.size) {
            // 1100 bytes come as 512, 512 and 76. Only the last piece is short, so the size so far
            // is also the offset of the next sector.
            const size_t size = std::min<uint64_t>(m_header.sectorSize, stream.size - contents.size());
            Append(contents, ReadInChain(chain, contents.size(), size));
        }
        return contents;
    }

    /// Small streams are cut from the root's own stream and linked through the mini FAT.
    ByteVector ReadMiniSectors(const Entry& stream) {
        ByteVector contents;
        Chain miniStream(m_root.firstSector);
        uint64_t miniSector = stream.firstSector;
        while (Ok() && contents.size() < stream.size) {
            // The entry names the first mini sector and the mini FAT each later one. The link of
            // mini sector 10 is at byte 40 of the mini FAT, its data at byte 640 of the root's
            // stream.
            if (!contents.empty()) {
                miniSector = LoadLe<uint32_t>(ReadInChain(m_miniFat, miniSector * sizeof(uint32_t), sizeof(uint32_t)));
            }
            const size_t size = std::min<uint64_t>(kMiniSectorSize, stream.size - contents.size());
            Append(contents, ReadInChain(miniStream, miniSector * kMiniSectorSize, size));
        }
        return contents;
    }

    Ref<ILockBytes> m_bytes;
    // Must stay ahead of the members below that the constructor initializes from it.
    Header m_header;
    uint64_t m_sectorCount;
    uint32_t m_nextDifatSector;
    Chain m_directory;
    Chain m_miniFat;
    Entry m_root;
    std::unordered_map<uint32_t, ByteVector> m_sectors;
    HRESULT m_result = S_OK;
};

}  // namespace

HRESULT StgOpenStorageOnILockBytes(ILockBytes& bytes, std::unique_ptr<IStorage>& storage) {
    // Leaves the caller with null on every failure.
    storage.reset();
    STATSTG status;
    if (const HRESULT result = bytes.Stat(&status, STATFLAG_NONAME); FAILED(result)) return result;
    std::array<uint8_t, kHeaderSize> start;
    ULONG read = 0;
    if (const HRESULT result = bytes.ReadAt(0, start.data(), kHeaderSize, &read); FAILED(result)) return result;
    auto header = ParseHeader(Slice(start, 0, read));
    // The size comes from Stat and not from the read; this check keeps `size - 1` in the
    // constructor from wrapping.
    if (!header || status.cbSize < kHeaderSize) return STG_E_INVALIDHEADER;

    auto file = std::make_unique<CompoundFile>(bytes, status.cbSize, std::move(*header));
    const HRESULT result = file->LoadRoot();
    if (SUCCEEDED(result)) storage = std::move(file);
    return result;
}

}  // namespace KvMetaData
