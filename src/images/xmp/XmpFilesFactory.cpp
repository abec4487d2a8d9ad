// The XMP of the formats whose own factories do not look for it, read and written by path through the XMP Toolkit.

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>

#include "base/Ascii.h"
#include "base/Text.h"
#include "foundation/Uri.h"
#include "images/Factories.h"
#include "images/headers/PngHeader.h"
#include "images/xmp/EmbeddedXmp.h"
#include "images/xmp/RewritableParts.h"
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

HRESULT ReadThroughToolkit(std::string path, const XmpFilesFormat& row, const Properties& target) {
    CFile opened;
    if (IsMistakenByName(path)) {
        if (const HRESULT result = opened.Open(FileNameToText(path), CFile::Mode::Read); FAILED(result)) return result;
        path = "/proc/self/fd/" + std::to_string(opened.Descriptor());
    }
    const auto xmp = XmpFile(path, row.format, XmpFile::Access::Read, row.reconcileOnRead).Read();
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

HRESULT UpdateThroughToolkit(const std::string& path, CStream& stream, const XmpFilesFormat& row,
                             const Properties& source, HeldRoom& room) {
    constexpr size_t kPaddingAndHeaders = 64 * KiB;
    const XmpPresence presence = SurveyXmp(stream, row.format);
    if (presence == XmpPresence::Unsafe) return E_FAIL;
    XmpFile file(path, row.format, XmpFile::Access::Update, row.reconcileOnWrite);
    ByteVector packet = file.Read().value_or(XmpMeta()).SerializeCompact();
    const HRESULT built = BuildEmbeddedXmp(packet, source, row.packetType);
    if (built != S_OK) return FAILED(built) ? built : S_FALSE;
    // Reconciling, the toolkit offers what it read from the format's own tags, such as a creation date, as the packet
    // of a file that has none. Such a packet is not worth adding when the format's own tags took all our values.
    if (presence == XmpPresence::None && !HoldsMappedValues(packet, row.packetType)) return S_FALSE;
    // Besides the packet in its own layout, the toolkit may store its values once more in the format's own tags.
    const uint64_t growth = kPacketCopies * packet.size() + kPaddingAndHeaders;
    if (const HRESULT taken = room.Take(path, stream, growth); FAILED(taken)) return taken;
    try {
        file.Write(XmpMeta(packet));
    } catch (const XmpError& error) {
        // The toolkit tells of a copy that the disk could not hold only that a write was refused.
        const int64_t size = stream.GetSize();
        const bool outOfRoom = IsRewrittenWhole(row.format) && size >= 0 && !HasRoomFor(path, uint64_t(size) + growth);
        if (error.result == HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) && outOfRoom)
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        throw;
    }
    return S_OK;
}

/// A file that the toolkit fails to change in place gets back the old bytes of all that the toolkit may have rewritten
/// or appended, which is all but its media data, and its old size.
HRESULT UpdateOrPutBack(const std::string& path, CStream& stream, const XmpFilesFormat& row, const Properties& source) {
    RewritableParts old;
    if (const HRESULT kept = old.Keep(stream, row.format); FAILED(kept)) return kept;
    // The toolkit writes past what `stream` keeps of the file, so the file is compared and put back through a stream
    // of its own. It is opened while the path still names the file, which a toolkit that fails may have renamed.
    CFile same;
    if (const HRESULT opened = same.Open(FileNameToText(path), CFile::Mode::Overwrite); FAILED(opened)) return opened;
    CStream afterwards(MakeRef<CFileStream>(std::move(same)).Get());

    HRESULT result = E_FAIL;
    {
        HeldRoom room;
        try {
            result = UpdateThroughToolkit(path, stream, row, source, room);
            if (const HRESULT given = room.GiveBack(); SUCCEEDED(result) && FAILED(given)) result = given;
        } catch (const XmpError& error) {
            result = error.result;
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        } catch (const std::exception&) {
            result = E_FAIL;
        }
        if (FAILED(result)) old.PutBack(afterwards);  // the first failure is the one to tell
    }
    return result;
}

/// The toolkit rewrites some files beside themselves, under names of its own and through three renames. So it is shown
/// the file in a folder of ours, where it may leave what it likes, and a new file that it made there then takes the
/// old one's place in one rename. Some ASF files it takes for MPEG streams by their name, and sees under another.
HRESULT WriteThroughToolkit(const std::string& path, CStream& stream, const XmpFilesFormat& row,
                            const Properties& source) {
    if (!IsSafeToUpdate(stream, row.format)) return kDamagedFile;
    const PrivateFolder folder(path);
    const std::u16string name(LastComponentOf(FileNameToText(path)));
    const std::string shown =
        folder.Link(path, TextToFileName(IsMistakenByName(path) ? name.substr(0, name.rfind(u'.')) + u".wmv" : name));
    if (shown.empty()) {
        if (IsMistakenByName(path)) return E_FAIL;
        // The toolkit renames its new copy of a GIF, FLV or ASF file over the old one, which would part the file from
        // its other names. A file system that has those could give us one more, so the disk refused that.
        struct stat status {};
        if (IsRewrittenWhole(row.format) && stat(path.c_str(), &status) == 0 && status.st_nlink > 1)
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        const KeptPermissions permissions(path);  // a file system without hard links
        return UpdateOrPutBack(path, stream, row, source);
    }
    const HRESULT result = UpdateOrPutBack(shown, stream, row, source);
    return FAILED(result) || IsSameFile(shown, path) ? result : PutInPlace(shown, path);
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

/// Not through the toolkit, which leaves the tail of a longer packet in the chunk.
HRESULT WritePng(CStream& stream, const XmpFilesFormat& row, const Properties& source) {
    bool ok = false;
    const CPNGHeader png(stream.Get(), &ok);
    if (!ok || !png.IsComplete()) return kDamagedFile;
    if (ChangesPngTexts(png, source)) return E_NOTIMPL;
    ByteVector packet = png.GetEmbeddedXmp();
    const HRESULT built = BuildEmbeddedXmp(packet, source, row.packetType);
    if (built != S_OK) return FAILED(built) ? built : S_FALSE;
    // A packet left with nothing in it goes with its chunk.
    const ByteVector chunk = packet.empty() ? ByteVector() : MakePngXmpChunk(packet);
    return stream.ReplaceRange(png.XmpChunk().offset, png.XmpChunk().size, chunk) ? S_OK : E_FAIL;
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
        if (row.format == XmpFileFormat::Png) {
            return WithReasonOf(*watched,
                                ChangeOrUndo(*watched, [&](CStream& stream) { return WritePng(stream, row, source); }));
        }
        CStream stream(watched.Get());
        return WithReasonOf(*watched, WriteThroughToolkit(ResolvedPath(*path), stream, row, source));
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
