// The XMP of the formats whose own factories do not look for it, read and written by path through the XMP Toolkit.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "base/Ascii.h"
#include "base/BoxPrefix.h"
#include "base/Text.h"
#include "foundation/Uri.h"
#include "images/Factories.h"
#include "images/headers/PngHeader.h"
#include "images/xmp/EmbeddedXmp.h"
#include "images/xmp/XmpSurvey.h"
#include "lib/FormatFactory.h"
#include "lib/UndoableStream.h"
#include "lib/UntrackedAccess.h"
#include "lib/WatchedStream.h"
#include "platform/FileName.h"
#include "platform/FileReplacement.h"
#include "platform/FileStream.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr size_t kPacketCopies = 3;
/// A file cut short or with parts larger than itself, which the toolkit would make worse.
constexpr HRESULT kDamagedFile = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);

constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToUri,
                              .extract = {.checks = {Check::MimeType}},
                              .write = {.checks = {Check::MimeType}}};

struct XmpFilesFormat {
    const char16_t* mimeType;
    const char16_t* packetType;
    XmpFileFormat format;
    bool reconcileOnWrite;  // with the format's own tags
    bool reconcileOnRead;
};

constexpr XmpFilesFormat XmpFilesFormatTable[] = {
    {u"image/png", XmpMimeType::ImageFull, XmpFileFormat::Png, true, false},
    {u"image/jp2", XmpMimeType::Image, XmpFileFormat::Jpeg2000, true, true},
    {u"image/gif", XmpMimeType::Image, XmpFileFormat::Gif, true, true},
    {u"audio/x-ms-wma", XmpMimeType::Asf, XmpFileFormat::Asf, true, false},
    {u"video/x-ms-wmv", XmpMimeType::Asf, XmpFileFormat::Asf, true, false},
    {u"video/x-ms-asf", XmpMimeType::Asf, XmpFileFormat::Asf, true, false},
    {u"video/x-ms-dvr", XmpMimeType::Asf, XmpFileFormat::Asf, true, false},
    {u"video/quicktime", XmpMimeType::Data, XmpFileFormat::QuickTime, true, true},
    {u"audio/quicktime", XmpMimeType::Data, XmpFileFormat::QuickTime, true, true},
    {u"video/x-flv", XmpMimeType::Data, XmpFileFormat::Flv, false, false},
};

const XmpFilesFormat* LookupXmpFilesFormat(const char16_t* mimeType) {
    for (const XmpFilesFormat& row : XmpFilesFormatTable) {
        if (IsEquivalentMimeType(mimeType, row.mimeType)) return &row;
    }
    return nullptr;
}

/// As the toolkit needs it; empty when there is no such file.
std::string ResolvedPath(std::u16string_view path) {
    const auto native = NativePath(path);
    return native ? RealPath(*native) : std::string();
}

/// The toolkit takes such an ASF file for an MPEG stream, so it is shown the file under another name.
bool IsMistakenByName(const std::string& path) {
    return EndsWithNoCase(FileNameToText(path), u".dvr-ms");
}

/// The file's packet as the toolkit reads it; nothing when it has none.
std::optional<XmpMeta> ReadPacket(std::string path, const XmpFilesFormat& row, bool reconcile) {
    CFile opened;
    if (IsMistakenByName(path)) {
        if (const HRESULT result = opened.Open(FileNameToText(path), CFile::Mode::Read); FAILED(result))
            throw XmpError(result);
        path = "/proc/self/fd/" + std::to_string(opened.Descriptor());
    }
    return XmpFile(path, row.format, XmpFile::Access::Read, reconcile).Read();
}

HRESULT ReadThroughToolkit(const std::string& path, const XmpFilesFormat& row, const Properties& target) {
    const auto xmp = ReadPacket(path, row, row.reconcileOnRead);
    return xmp ? ExtractEmbeddedXmp(xmp->SerializeCompact(), target, row.packetType) : S_OK;
}

/// Whether the file may grow by `count` bytes, for a disk that is full or a size limit. The room is only tried, and
/// given back however the trial ends.
HRESULT TryRoomToGrow(CStream& stream, uint64_t count) {
    const auto undoable = MakeRef<CUndoableStream>(*stream.Get());
    CStream trial(undoable.Get());
    const int64_t size = trial.GetSize();
    const bool tried = size >= 0 && trial.SetSize(uint64_t(size) + count) && trial.SetSize(uint64_t(size));
    if (tried) return S_OK;
    undoable->Undo();
    return FAILED(undoable->FirstRefusal()) ? undoable->FirstRefusal() : E_FAIL;
}

/// The toolkit changes files in place without asking whether they can grow, and a disk that fills while it writes
/// leaves it halfway. So the room that it may append is taken past the end of the file, where the toolkit does not
/// see it, and held until it is done; then what it did not use is given back.
class HeldRoom {
public:
    HeldRoom() = default;
    HeldRoom(const HeldRoom&) = delete;
    ~HeldRoom() { std::ignore = GiveBack(); }

    /// Where the file system cannot hold room, it is only tried.
    HRESULT Take(const std::string& path, CStream& stream, uint64_t count) {
        if (const HRESULT tried = TryRoomToGrow(stream, count); FAILED(tried)) return tried;
        // Without the stream's lock, which is held.
        if (const HRESULT opened = m_file.Open(FileNameToText(path), CFile::Mode::Overwrite); FAILED(opened))
            return opened;
        const HRESULT held = m_file.ReserveBeyondEnd(count);
        if (FAILED(held)) m_file.Close();
        return held == E_NOTIMPL ? S_OK : held;
    }

    /// A disk that refuses this may have failed the toolkit's writes too.
    HRESULT GiveBack() {
        if (!m_file.IsOpen()) return S_OK;
        STATSTG status;
        HRESULT result = m_file.Stat(status);
        if (SUCCEEDED(result)) result = m_file.SetSize(status.cbSize);
        m_file.Close();
        return result;
    }

private:
    CFile m_file;
};

/// The toolkit knows GIF files by the signature of the version that has extensions, where a packet is kept, and opens
/// those of the first version with no handler at all.
bool IsOnlyRead(CStream& stream, XmpFileFormat format) {
    return format == XmpFileFormat::Gif && StartsWith(stream.ReadAt<6>(0), "GIF87a");
}

/// The toolkit rewrites such files whole, into a copy beside them, unless the packet fits where it is.
bool IsRewrittenWhole(XmpFileFormat format) {
    return format == XmpFileFormat::Gif || format == XmpFileFormat::Flv || format == XmpFileFormat::Asf;
}

/// Whether the file system that holds `path` has `count` bytes left for us.
bool HasRoomFor(const std::string& path, uint64_t count) {
    struct statvfs room {};
    return statvfs(path.c_str(), &room) != 0 || uint64_t(room.f_bavail) * room.f_frsize >= count;
}

/// Whether the packet holds any value that the library maps.
bool HoldsMappedValues(Bytes packet, const char16_t* packetType) {
    const Properties found = Properties::Create();
    return FAILED(ExtractEmbeddedXmp(packet, found, packetType)) || !found.Names().empty();
}

/// The packet that the toolkit is to store: S_FALSE when it has nothing to change.
HRESULT BuildPacket(const std::string& path, CStream& stream, const XmpFilesFormat& row, const Properties& source,
                    ByteVector& packet) {
    const XmpPresence presence = SurveyXmp(stream, row.format);
    if (presence == XmpPresence::Unsafe) return E_FAIL;
    packet = ReadPacket(path, row, row.reconcileOnWrite).value_or(XmpMeta()).SerializeCompact();
    const HRESULT built = BuildEmbeddedXmp(packet, source, row.packetType);
    if (built != S_OK) return FAILED(built) ? built : S_FALSE;
    // Reconciling, the toolkit offers what it read from the format's own tags, such as a creation date, as the packet
    // of a file that has none. Such a packet is not worth adding when the format's own tags took all our values.
    return presence == XmpPresence::None && !HoldsMappedValues(packet, row.packetType) ? S_FALSE : S_OK;
}

/// How much a file may grow when the toolkit stores `packet` in it: besides the packet in its own layout, the toolkit
/// may store its values once more in the format's own tags.
uint64_t ToolkitGrowth(Bytes packet) {
    constexpr size_t kPaddingAndHeaders = 64 * KiB;
    return kPacketCopies * packet.size() + kPaddingAndHeaders;
}

/// Has the toolkit store the packet in the file at `path`, which it may change in place, or rewrite beside itself and
/// rename. The room that it may append is held meanwhile, unless `path` names the file itself.
HRESULT StoreThroughToolkit(const std::string& path, const XmpFilesFormat& row, Bytes packet, bool isTheFile) {
    // Without the lock, which the writer's own stream may hold where the file is written in place.
    CFile file;
    if (const HRESULT result = file.Open(FileNameToText(path), CFile::Mode::Overwrite); FAILED(result)) return result;
    const auto opened = MakeRef<CFileStream>(std::move(file), FileNameToText(path));
    CStream stream(opened.Get());
    HeldRoom room;
    const uint64_t growth = ToolkitGrowth(packet);
    // The file itself is not to grow, not even for a trial.
    HRESULT result = isTheFile ? S_OK : room.Take(path, stream, growth);
    if (FAILED(result)) return result;
    try {
        XmpFile(path, row.format, XmpFile::Access::Update, row.reconcileOnWrite).Write(XmpMeta(packet));
    } catch (const XmpError& error) {
        // The toolkit tells of a copy that the disk could not hold only that a write was refused.
        const int64_t size = stream.GetSize();
        const bool outOfRoom = IsRewrittenWhole(row.format) && size >= 0 && !HasRoomFor(path, uint64_t(size) + growth);
        result = error.result == HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) && outOfRoom
                     ? HRESULT_FROM_WIN32(ERROR_DISK_FULL)
                     : error.result;
    }
    const HRESULT given = room.GiveBack();
    if (SUCCEEDED(result) && FAILED(given)) result = given;
    // What it wrote in place is on the disk before the write is done.
    return SUCCEEDED(result) ? opened->File().Flush() : result;
}

/// The name that the toolkit is shown: the file's own, but for ASF files that it takes for MPEG streams by their name.
std::string ShownName(const std::string& path) {
    const std::u16string name(LastComponentOf(FileNameToText(path)));
    return TextToFileName(IsMistakenByName(path) ? name.substr(0, name.rfind(u'.')) + u".wmv" : name);
}

/// The top-level box of a QuickTime file that holds `offset`: the handler writes the whole movie box in place.
std::optional<XmpFile::Room> BoxAround(const CFile& file, uint64_t offset) {
    constexpr size_t kLongestHeader = 16;
    STATSTG status{};
    if (FAILED(file.Stat(status))) return std::nullopt;
    for (uint64_t at = 0; at < status.cbSize;) {
        uint8_t header[kLongestHeader];
        const size_t count = size_t(std::min<uint64_t>(kLongestHeader, status.cbSize - at));
        if (FAILED(file.ReadWholeAt(at, {header, count}))) return std::nullopt;
        ByteReader in(Bytes(header, count));
        const auto box = TakeBoxPrefix(in, status.cbSize - at);
        if (!box || !Fits(at, box->size, status.cbSize)) return std::nullopt;
        if (offset < at + box->size) return XmpFile::Room{at, box->size};
        at += box->size;
    }
    return std::nullopt;
}

/// Where the toolkit, asked beforehand, would write the packet over the file's own in place, moving nothing else: the
/// bytes that it may change then.
std::optional<XmpFile::Room> RoomInPlace(const std::string& path, const XmpFilesFormat& row, Bytes packet) {
    if (IsMistakenByName(path)) return std::nullopt;
    std::optional<XmpFile::Room> room;
    try {
        room = XmpFile(path, row.format, XmpFile::Access::Update, row.reconcileOnWrite).RoomInPlace(XmpMeta(packet));
    } catch (const XmpError&) {
        return std::nullopt;
    }
    if (!room || row.format != XmpFileFormat::QuickTime) return room;
    CFile file;
    return SUCCEEDED(file.Open(FileNameToText(path), CFile::Mode::Read)) ? BoxAround(file, room->offset) : std::nullopt;
}

/// Has the toolkit write the packet in place through `shown`, a second name of the file, where it may change only
/// `room`. Those bytes are kept meanwhile, and put back where the write fails; should it rewrite the file all the
/// same, its new file takes the place whole. The second name is of whatever the path led to when it was made, so it
/// must be the file that was read: else another program has put its own in its place, which stays as it is.
HRESULT WriteInPlaceThroughToolkit(const std::string& path, const std::string& shown, const XmpFilesFormat& row,
                                   Bytes packet, XmpFile::Room room, const FileIdentity& read) {
    CFile file;
    ByteVector old(room.length);
    HRESULT result = file.Open(FileNameToText(shown), CFile::Mode::Overwrite);
    if (SUCCEEDED(result) && FileIdentity::Of(file) != read) result = HRESULT_FROM_WIN32(ERROR_FILE_REPLACED);
    if (SUCCEEDED(result)) result = file.ReadWholeAt(room.offset, old);
    if (FAILED(result)) return result;
    result = StoreThroughToolkit(shown, row, packet, true);
    if (SUCCEEDED(result)) return IsSameFile(shown, path) ? S_OK : PutInPlace(shown, path, read);
    ByteVector now(room.length);
    if (SUCCEEDED(file.ReadWholeAt(room.offset, now)) && now == old) return result;
    const HRESULT back = file.WriteAt(room.offset, old);
    return SUCCEEDED(back) && SUCCEEDED(file.Flush()) ? result : back;
}

/// Whether `folder` has the room for a new file of the stream's size and `growth` more, as the toolkit makes one
/// beside the file that it rewrites. Only tried: the toolkit says of a disk that fills meanwhile only that it failed.
HRESULT TryRoomForNewFile(const PrivateFolder& folder, CStream& stream, uint64_t growth) {
    const int64_t size = stream.GetSize();
    if (size < 0) return E_FAIL;
    const std::string name = folder.Path() + "/room";
    CFile trial;
    HRESULT result = trial.Open(FileNameToText(name), CFile::Mode::CreateNew, kPrivateFileAccess);
    if (SUCCEEDED(result)) result = trial.SetSize(uint64_t(size) + growth);
    if (trial.IsOpen()) unlink(name.c_str());
    return result;
}

/// The toolkit is given the file in a folder of ours, where it may do as it likes, and the file gets the new one whole
/// once it is done. A file of one name in a format that the toolkit rewrites beside itself is given as a second name of
/// the file, which it only reads, so that the disk needs the room of the new file alone; any other as a copy. The
/// folder is beside the file, or (not `beside`) in the temporary folder.
HRESULT WriteCopyThroughToolkit(const std::string& path, CStream& stream, const XmpFilesFormat& row, Bytes packet,
                                const FileIdentity& read, bool beside) {
    const auto folder = WorkFolderFor(path, beside);
    if (folder->Path().empty()) return ResultOfErrno(errno);
    struct stat facts {};
    const bool hasOneName = stat(path.c_str(), &facts) == 0 && facts.st_nlink == 1;
    std::string shown =
        hasOneName && IsRewrittenWhole(row.format) ? folder->Link(path, ShownName(path)) : std::string();
    const bool isLinked = !shown.empty();
    // Of whatever the path leads to by now, which another program may have put there.
    HRESULT result = isLinked && FileIdentity::At(shown) != read ? HRESULT_FROM_WIN32(ERROR_FILE_REPLACED) : S_OK;
    if (!isLinked) {
        shown = folder->Path() + '/' + ShownName(path);
        const int64_t size = stream.GetSize();
        if (size < 0) return E_FAIL;
        CFile copy;
        result = copy.Open(FileNameToText(shown), CFile::Mode::CreateNew, kPrivateFileAccess);
        // Not synced: only the copy that takes the file's place must be on the disk, and that comes later.
        if (SUCCEEDED(result)) result = CopyStreamRange(*stream.Get(), 0, uint64_t(size), copy, 0);
        copy.Close();
    }
    if (SUCCEEDED(result) && isLinked) result = TryRoomForNewFile(*folder, stream, ToolkitGrowth(packet));
    // A second name of the file is the file itself, which is not to grow.
    if (SUCCEEDED(result)) result = StoreThroughToolkit(shown, row, packet, isLinked);
    if (SUCCEEDED(result) && isLinked && IsSameFile(shown, path)) return S_OK;  // written in place after all
    return SUCCEEDED(result) ? PutInPlace(shown, path, read) : result;
}

/// The toolkit changes some files in place, without a thought for a process that is killed halfway, and rewrites others
/// beside themselves, under names of its own and through three renames. So it writes the file itself only where,
/// asked beforehand, it would write the packet in place, and then through a second name of the file in a folder of
/// ours: should it rewrite the file all the same, its new file takes the place whole. Any other file it is given as a
/// copy, beside the file or, where the disk there is full, in the temporary folder.
HRESULT WriteThroughToolkit(const std::string& path, CStream& stream, const XmpFilesFormat& row,
                            const Properties& source) {
    if (IsOnlyRead(stream, row.format)) return kRefusedAsOnlyRead;
    if (!IsSafeToUpdate(stream, row.format)) return kDamagedFile;
    ByteVector packet;
    if (const HRESULT built = BuildPacket(path, stream, row, source, packet); built != S_OK) return built;
    const auto read = FileIdentityOf(*stream.Get());
    if (!read) return E_FAIL;
    // The toolkit reads the file by its name too, so what it read may be another program's by now.
    if (const HRESULT named = CheckStreamStillNamed(*stream.Get()); FAILED(named)) return named;

    if (const auto room = RoomInPlace(path, row, packet)) {
        const auto folder = WorkFolderFor(path);
        const std::string shown = folder->Link(path, ShownName(path));
        if (!shown.empty()) return WriteInPlaceThroughToolkit(path, shown, row, packet, *room, *read);
    }
    const HRESULT result = WriteCopyThroughToolkit(path, stream, row, packet, *read, true);
    return IsOutOfRoom(result) ? WriteCopyThroughToolkit(path, stream, row, packet, *read, false) : result;
}

/// The parsers and the toolkit often say only that a file would not do. When the stream failed meanwhile, as a disk
/// does with an I/O error, that is why.
HRESULT WithReasonOf(const CWatchedStream& stream, HRESULT result) {
    const bool saysWhy = result != E_FAIL && result != kDamagedFile;
    return SUCCEEDED(result) || saysWhy || SUCCEEDED(stream.FirstFailure()) ? result : stream.FirstFailure();
}

/// Whether the host changed or removed a value that the PNG's text chunks hold. They are only read, and they win over
/// the packet on reading, so the packet could not make a reader show such a change.
bool ChangesPngTexts(const CPNGHeader& png, const Properties& source) {
    return std::ranges::any_of(png.GetProperties().texts, [&](const auto& entry) {
        const auto given = Peek(source, StringProperty{entry.first.c_str()});
        return !given || *given != FromAnsi(entry.second);
    });
}

/// Not through the toolkit, which leaves the tail of a longer packet in the chunk. A chunk of the old size is written
/// over the old one; any other makes a new file, since it moves the image data behind it.
HRESULT WritePng(const std::string& path, IStream& file, const XmpFilesFormat& row, const Properties& source) {
    CStream stream(&file);
    bool ok = false;
    const CPNGHeader png(stream.Get(), &ok);
    if (!ok || !png.IsComplete()) return kDamagedFile;
    if (ChangesPngTexts(png, source)) return E_NOTIMPL;
    ByteVector packet = png.GetEmbeddedXmp();
    const HRESULT built = BuildEmbeddedXmp(packet, source, row.packetType);
    if (built != S_OK) return FAILED(built) ? built : S_FALSE;
    // A packet left with nothing in it goes with its chunk.
    const ByteVector chunk = packet.empty() ? ByteVector() : MakePngXmpChunk(packet, png.XmpChunkType());
    const ByteExtent old = png.XmpChunk();
    if (chunk.size() == old.size) {
        return ChangeOrUndo(
            file, [&](CStream& target) { return target.ReplaceRange(old.offset, old.size, chunk) ? S_OK : E_FAIL; });
    }
    const int64_t size = stream.GetSize();
    if (size < 0 || uint64_t(size) < old.offset + old.size) return kDamagedFile;
    const uint64_t tail = old.offset + old.size;
    const auto read = FileIdentityOf(file);
    if (!read) return E_FAIL;
    return ReplaceFile(
        FileNameToText(path),
        [&](const CFile& copy) {
            HRESULT result = CopyStreamRange(file, 0, old.offset, copy, 0);
            if (SUCCEEDED(result)) result = copy.WriteAt(old.offset, chunk);
            if (SUCCEEDED(result))
                result = CopyStreamRange(file, tail, uint64_t(size) - tail, copy, old.offset + chunk.size());
            return result;
        },
        read);
}

class CMetaDataFactoryXMPFiles final : public CFormatFactory {
public:
    CMetaDataFactoryXMPFiles() : CFormatFactory(kRules) {}

private:
    bool Serves(const char16_t* mimeType) const override { return LookupXmpFilesFormat(mimeType) != nullptr; }

    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override try {
        const XmpFilesFormat& row = *LookupXmpFilesFormat(file.Get(Property::MimeType).c_str());
        if (row.format == XmpFileFormat::Png) return E_FAIL;  // the images factory has read it
        if (!stream.SeekTo(0)) return ZEL_E_CANNOT_SEEK;
        StreamStatus status;
        if (const HRESULT result = StatusOf(*stream.Get(), status); FAILED(result)) return result;
        if (status.name.empty()) return E_FAIL;

        const XmpPresence presence = SurveyXmp(stream, row.format);
        if (presence == XmpPresence::None) return S_OK;
        const std::string path = ResolvedPath(status.name);
        if (presence == XmpPresence::Unsafe || path.empty() || !XmpToolkitReady()) return E_FAIL;
        return ReadThroughToolkit(path, row, file);
    } catch (const std::exception&) {
        return E_FAIL;
    }

    HRESULT CheckFile(const char16_t* uri, const Description& source) const override {
        const XmpFilesFormat& row = *LookupXmpFilesFormat(source.Get(Property::MimeType).c_str());
        const auto path = LocalPathOfUri(uri);
        if (!path) return E_FAIL;
        Ref<IStream> opened;
        if (const HRESULT result = OpenFileStream(*path, FileAccess::Read, opened.Put()); FAILED(result)) return result;
        if (row.format == XmpFileFormat::Png) return S_OK;
        const auto watched = MakeRef<CWatchedStream>(*opened);
        CStream stream(watched.Get());
        if (IsOnlyRead(stream, row.format)) return WithReasonOf(*watched, kRefusedAsOnlyRead);
        if (!IsSafeToUpdate(stream, row.format)) return WithReasonOf(*watched, kDamagedFile);
        return SurveyXmp(stream, row.format) == XmpPresence::Unsafe ? WithReasonOf(*watched, E_FAIL) : S_OK;
    }

    HRESULT WriteFile(const char16_t* uri, const Description& source) const override try {
        const XmpFilesFormat& row = *LookupXmpFilesFormat(source.Get(Property::MimeType).c_str());
        const auto path = LocalPathOfUri(uri);
        if (!path || !XmpToolkitReady()) return E_FAIL;
        Ref<IStream> opened;
        if (const HRESULT result = OpenFileStream(*path, FileAccess::ReadWrite, opened.Put()); FAILED(result))
            return result;

        const auto watched = MakeRef<CWatchedStream>(*opened);
        if (row.format == XmpFileFormat::Png)
            return WithReasonOf(*watched, WritePng(ResolvedPath(*path), *watched, row, source));
        CStream stream(watched.Get());
        try {
            return WithReasonOf(*watched, WriteThroughToolkit(ResolvedPath(*path), stream, row, source));
        } catch (const XmpError& error) {
            return WithReasonOf(*watched, error.result);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryXMPFiles(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryXMPFiles>(handler);
}

}  // namespace KvMetaData
