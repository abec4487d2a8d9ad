// The XMP Toolkit, reached through exempi. No other file includes that library.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "KvMetaData/Types.h"
#include "base/Bytes.h"

struct _Xmp;
struct _XmpFile;

namespace KvMetaData {

/// Starts the toolkit on the first call and ends it when the library is unloaded. Nothing below may be used unless
/// this is true.
bool XmpToolkitReady();
/// What that first call and the unloading do. Not while another thread uses XMP.
void InitializeXmpToolkit();
void TerminateXmpToolkit();

/// Whatever the toolkit refuses: a packet that is no RDF, a value of another type, a missing array, a file that the
/// disk would not read or write.
struct XmpError : std::exception {
    explicit XmpError(HRESULT why = E_FAIL) : result(why) {}
    const char* what() const noexcept override { return "XMP error"; }

    HRESULT result;  // what the disk answered, or that the file is damaged, when either is known; else E_FAIL
};

namespace XmpSchema {

inline constexpr char dc[] = "http://purl.org/dc/elements/1.1/";
inline constexpr char xmp[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char xmpDM[] = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline constexpr char tiff[] = "http://ns.adobe.com/tiff/1.0/";
inline constexpr char exif[] = "http://ns.adobe.com/exif/1.0/";
inline constexpr char wav[] = "http://ns.adobe.com/xmp/wav/1.0/";
inline constexpr char asf[] = "http://ns.adobe.com/asf/1.0/";
inline constexpr char MicrosoftPhoto[] = "http://ns.microsoft.com/photo/1.0/";
inline constexpr char GPano[] = "http://ns.google.com/photos/1.0/panorama/";
inline constexpr char photoshop[] = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr char pdf[] = "http://ns.adobe.com/pdf/1.3/";
inline constexpr char png[] = "http://ns.adobe.com/png/1.0/";
inline constexpr char xmpRights[] = "http://ns.adobe.com/xap/1.0/rights/";

}  // namespace XmpSchema

/// Names a property, or a part of one.
struct XmpPath {
    const char* schema;
    std::string name;

    /// Items count from 1.
    XmpPath Item(size_t index) const { return {schema, name + '[' + std::to_string(index) + ']'}; }
    XmpPath Field(const char* qualifiedName) const { return {schema, name + '/' + qualifiedName}; }
};

struct XmpDate {
    int32_t year = 0;
    int32_t month = 0;  // 0 when the text ends before it; the day likewise
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t nanosecond = 0;
    int32_t zoneMinutes = 0;  // east of Greenwich; only written

    static XmpDate Now();
};

/// A packet in UTF-16 or UTF-32, told apart as the toolkit tells them, in UTF-8; nothing for one in neither.
std::optional<std::string> Utf8OfWidePacket(Bytes packet);

/// Whether the elements of a packet are nested too deeply for the toolkit, which recurses without a limit.
bool IsNestedTooDeeply(Bytes packet);

/// The properties of one packet. Texts are UTF-8. Getters give nothing for what is absent; every operation may throw
/// `XmpError`.
class XmpMeta {
public:
    XmpMeta();
    /// No bytes make an empty packet.
    explicit XmpMeta(Bytes packet);

    bool Has(const XmpPath& path) const;
    bool IsArray(const XmpPath& path) const;
    /// An array of texts by language.
    bool IsAlternative(const XmpPath& path) const;
    std::optional<std::string> Text(const XmpPath& path) const;
    std::optional<std::string> DefaultText(const XmpPath& alternatives) const;
    /// These three also give nothing for a text of another kind.
    std::optional<int32_t> Integer(const XmpPath& path) const;
    std::optional<double> Real(const XmpPath& path) const;
    std::optional<XmpDate> Date(const XmpPath& path) const;
    /// None when the array is absent.
    std::vector<std::string> Items(const XmpPath& array) const;
    /// The namespaces that hold properties; nothing when the toolkit cannot tell.
    std::optional<std::vector<std::string>> Schemas() const;

    void SetText(const XmpPath& path, const std::string& text);
    void SetDefaultText(const XmpPath& alternatives, const std::string& text);
    void SetInteger(const XmpPath& path, int32_t value);
    void SetReal(const XmpPath& path, double value);
    void SetDate(const XmpPath& path, const XmpDate& date);
    /// The array must exist.
    void SetFirstItem(const XmpPath& array, const std::string& text);
    void AppendToBag(const XmpPath& array, const std::string& text);
    void Delete(const XmpPath& path);

    /// Without wrapper and padding.
    ByteVector SerializeCompact() const;
    /// With both, and at least `minSize` bytes long.
    ByteVector SerializeFull(size_t minSize) const;

private:
    friend class XmpFile;
    struct Free {
        void operator()(_Xmp* xmp) const;
    };

    std::optional<uint32_t> OptionsOf(const XmpPath& path) const;
    void FlattenDescription();
    ByteVector Serialize(uint32_t options, size_t padding) const;

    std::unique_ptr<_Xmp, Free> m_xmp;
};

enum class XmpFileFormat { Png, Jpeg2000, Gif, Asf, QuickTime, Flv };

/// A media file opened through the toolkit's handler of its format. Every operation may throw `XmpError`. What the
/// toolkit says of its failures on standard error is not shown: the error tells the caller.
class XmpFile {
public:
    enum class Access { Read, Update };

    /// `path` must be absolute and lead through no symbolic link. Without `reconcile` the handler may leave the
    /// format's own tags alone. Throws too when the file is of another format.
    XmpFile(const std::string& path, XmpFileFormat format, Access access, bool reconcile);

    /// Nothing when the file has no XMP.
    std::optional<XmpMeta> Read();
    struct Room {
        uint64_t offset;
        uint64_t length;
    };
    /// Where the handler takes the packet (its "can put" answer) and it fits in the room of the file's packet, so
    /// that a write changes that room in place and moves no other byte of the file: that room.
    std::optional<Room> RoomInPlace(const XmpMeta& xmp);
    /// Stores the packet and closes the file.
    void Write(const XmpMeta& xmp);

private:
    struct Close {
        void operator()(_XmpFile* file) const;
    };

    std::unique_ptr<_XmpFile, Close> m_file;
};

}  // namespace KvMetaData
