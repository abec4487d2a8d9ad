// The vocabulary of the MIME-type dictionary: extensions, MIME types, UPnP classes and aliases.
#pragma once

#include <array>
#include <string_view>

namespace KvMimeType {

namespace UPnPClass {

// Also the class that the MIME-type factory stores when a type has none in the table. The type
// application/octet-stream stands under this class and under kArchive; this text is the beginning
// of the other, so it sorts first and is the one chosen for that type.
inline constexpr std::u16string_view kItem = u"object.item";
// The one class that IsAudioMimeType tests for. The row decides, not the audio/ at the start of a
// type: audio/x-mpegurl stands only under kPlaylist, so it does not count as audio.
inline constexpr std::u16string_view kMusicTrack = u"object.item.audioItem.musicTrack";
// The one class that IsVideoMimeType tests for. By its row application/mmm counts as video, while
// video/x-ms-asx is only a playlist. Aliases are resolved before the test, so image/fli becomes
// video/flc and counts as video too.
inline constexpr std::u16string_view kMovie = u"object.item.videoItem.movie";
// Separate from kMusicTrack, so IsAudioMimeType answers FALSE for audio/audible and for its alias.
// Code that wants both kinds of sound has to ask for both classes.
inline constexpr std::u16string_view kAudioBook = u"object.item.audioItem.audioBook";
// The one class that IsImageMimeType tests for. The last photo row has no MIME type, so .xpm leads
// to this class by its extension but to no type.
inline constexpr std::u16string_view kPhoto = u"object.item.imageItem.photo";
// The only class here outside object.item, and therefore the first in any list that holds it with
// others. The type audio/x-pn-realaudio is such a case: it stands here with .ram and under
// kMusicTrack with .ra, so the tests for playlist and for audio both accept it.
inline constexpr std::u16string_view kPlaylist = u"object.container.playlistContainer";
// Two rows of this class name .gz. The extension thus has the types application/gzip and
// application/octet-stream, in that order, but the class only once, since the lists drop
// duplicates.
inline constexpr std::u16string_view kArchive = u"object.item.applicationItem.archive";
// The three classes that follow extend this text, but a class is matched as a whole. A query for
// this one gives the types of its own rows, such as application/vnd.ms-access, and leaves out
// application/pdf, which is a text document.
inline constexpr std::u16string_view kDocument = u"object.item.applicationItem.document";
// The extension .rtf stands in two rows of this class, with text/richtext and with
// application/rtf. Ordinal order puts application/rtf first, although its row comes later.
inline constexpr std::u16string_view kTextDocument = u"object.item.applicationItem.document.textDocument";
// The aliases in the second table lead here as well: application/csv has no row of its own,
// resolves to text/csv and so gets this class and the extension .csv.
inline constexpr std::u16string_view kSpreadsheet = u"object.item.applicationItem.document.spreadsheetDocument";
// Covers the drawings of application/vnd.ms-visio too, so application/visio, an alias of that
// type, gets the presentation class.
inline constexpr std::u16string_view kPresentation = u"object.item.applicationItem.document.presentationDocument";
// Not a collective class for archives and documents, though their texts begin with it. The types
// text/xml and application/xml differ in class: the first stands here with .xsl, the second is a
// text document, and no alias group joins them.
inline constexpr std::u16string_view kApplication = u"object.item.applicationItem";

}  // namespace UPnPClass

// Ties one class, at most one MIME type and a set of extensions together; the dictionary enters
// each such pair in both directions. The members are views that the dictionary keeps without
// copying, so they must refer to text that outlives it, as literals do.
struct MimeTypeRow {
    // Set in every row, since the dictionary uses it as a key without testing for an empty text.
    std::u16string_view upnpClass;
    // An extension in such a row can still get a type from another one. For example, .xmi stands
    // with application/octet-stream and again in the music row without a type, so it has one type
    // and two classes.
    std::u16string_view mimeType;    // empty for extensions that only have a class
    // Each is written with its dot, because the lists return the text as it stands here, while
    // searches ignore the dot. Where a long text is made of several literals, each but the last
    // must end with a blank: without it ".bay" and ".orf" would join into one extension,
    // ".bay.orf".
    std::u16string_view extensions;  // separated by blanks
};

// Types and extensions may appear in several rows, whose entries are merged. The order of the rows
// has no effect on the answers, as each list is sorted by text. So .mpg, which stands with
// video/mpeg, video/mpeg2 and video/mp1s, gives video/mp1s first, and that is the type used when
// only the extension is known. Before adding a row for an extension already listed, check whether
// the new type or class would sort before the present first one.
inline constexpr MimeTypeRow MimeTypeTable[] = {
    {UPnPClass::kItem, u"application/octet-stream", u".dat .ts .ps .xmi"},
    {UPnPClass::kItem, u"application/ogg", u".ogx"},

    {UPnPClass::kMusicTrack, u"audio/ogg", u".ogg .oga"},
    {UPnPClass::kMusicTrack, u"audio/s3m", u".s3m"},
    {UPnPClass::kMusicTrack, u"audio/basic", u".snd .au"},
    {UPnPClass::kMusicTrack, u"audio/xm", u".xm"},
    {UPnPClass::kMusicTrack, u"audio/aiff", u".aif .aiff"},
    {UPnPClass::kMusicTrack, u"audio/midi", u".mid .midi .rmi"},
    {UPnPClass::kMusicTrack, u"audio/mp1", u".mp1"},
    {UPnPClass::kMusicTrack, u"audio/mp2", u".mp2"},
    {UPnPClass::kMusicTrack, u"audio/mpeg", u".mp3 .mpa"},
    {UPnPClass::kMusicTrack, u"audio/x-ac3", u".ac3"},
    {UPnPClass::kMusicTrack, u"audio/x-aac", u".aac"},
    {UPnPClass::kMusicTrack, u"audio/x-atrac3", u".at3p"},
    {UPnPClass::kMusicTrack, u"audio/x-hda", u".hda"},
    {UPnPClass::kMusicTrack, u"audio/mp4", u".mp4"},
    {UPnPClass::kMusicTrack, u"audio/x-m4a", u".m4a"},
    {UPnPClass::kMusicTrack, u"audio/quicktime", u".mov .qt"},
    {UPnPClass::kMusicTrack, u"audio/x-pn-realaudio", u".ra"},
    {UPnPClass::kMusicTrack, u"audio/wav", u".wav .wave"},
    {UPnPClass::kMusicTrack, u"audio/x-ms-wma", u".wma"},
    {UPnPClass::kMusicTrack, u"audio/x-twinvq", u".vqf .vql"},
    {UPnPClass::kMusicTrack, u"audio/l16", u".pcm .lpcm .l16"},
    {UPnPClass::kMusicTrack, u"audio/x-cda", u".cda"},
    {UPnPClass::kMusicTrack, u"audio/amr", u".amr"},
    {UPnPClass::kMusicTrack, u"audio/amr-wb", u".awb"},
    {UPnPClass::kMusicTrack, u"audio/x-matroska", u".mka"},
    {UPnPClass::kMusicTrack, u"audio/x-flac", u".flac"},
    {UPnPClass::kMusicTrack, u"audio/x-vsla", u".vsla"},
    {UPnPClass::kMusicTrack, u"audio/x-ape", u".ape"},
    {UPnPClass::kMusicTrack, {}, u".dfs .dss .far .mus .okt .p16 .psm .sng .stm .ult .uw .voc .xmi"},

    {UPnPClass::kMovie, u"video/ogg", u".ogv .ogm"},
    {UPnPClass::kMovie, u"application/mmm", u".mmm"},
    {UPnPClass::kMovie, u"video/mp2t", u".mmv .m2ts .tp0 .tp .m2t .mp2t .ts"},
    {UPnPClass::kMovie, u"video/mp2p", u".trp .m2p .mp2p .ps .vob .evo .vdr"},
    {UPnPClass::kMovie, u"video/3gpp", u".3gp"},
    {UPnPClass::kMovie, u"video/3gpp2", u".3g2"},
    {UPnPClass::kMovie, u"video/avi", u".avi"},
    {UPnPClass::kMovie, u"video/x-ms-asf", u".asf"},
    {UPnPClass::kMovie, u"video/x-divx", u".divx"},
    {UPnPClass::kMovie, u"video/x-dv", u".dv .dvsd"},
    {UPnPClass::kMovie, u"video/flc", u".flc .fli"},
    {UPnPClass::kMovie, u"video/x-motion-jpeg", u".mjpg"},
    {UPnPClass::kMovie, u"video/quicktime", u".mov .qt"},
    {UPnPClass::kMovie, u"video/mpeg", u".mpeg .mpg .mpe .dat"},
    {UPnPClass::kMovie, u"video/mpeg2", u".mpeg .mpg .mpe .mpeg2 .mpg2 .mts .vob .pva .mod .tod"},
    {UPnPClass::kMovie, u"video/mpv", u".m1v .m2v"},
    {UPnPClass::kMovie, u"video/mp1s", u".mpeg .mpg .mpe"},
    {UPnPClass::kMovie, u"video/mp4", u".mp4 .m4v .m4p .f4v"},
    {UPnPClass::kMovie, u"video/x-pn-realmedia", u".rm"},
    {UPnPClass::kMovie, u"video/x-ms-wmv", u".wmv"},
    {UPnPClass::kMovie, u"video/x-ms-dvr", u".dvr-ms"},
    {UPnPClass::kMovie, u"video/x-wtv", u".wtv"},
    {UPnPClass::kMovie, u"video/x-flv", u".flv"},
    {UPnPClass::kMovie, u"video/x-smv", u".smv"},
    {UPnPClass::kMovie, u"video/x-pva", u".pva"},
    {UPnPClass::kMovie, u"video/x-tivo", u".tivo"},
    {UPnPClass::kMovie, u"video/x-matroska", u".mkv .webm"},
    {UPnPClass::kMovie, u"video/h263", u".263 .h263"},
    {UPnPClass::kMovie, u"video/h264", u".264 .h264 .bsf"},
    {UPnPClass::kMovie, u"video/mp4v-es", u".cmp"},
    {UPnPClass::kMovie, u"video/vc1", u".vc1"},
    {UPnPClass::kMovie, u"video/x-avisynth", u".avs"},
    {UPnPClass::kMovie, {}, u".awm .cmv .mwf .vue"},

    {UPnPClass::kAudioBook, u"audio/audible", u".aa"},

    {UPnPClass::kPhoto, u"image/x-3ds", u".3ds"},
    {UPnPClass::kPhoto, u"image/a11", u".a11"},
    {UPnPClass::kPhoto, u"image/art", u".art"},
    {UPnPClass::kPhoto, u"image/bga", u".bga"},
    {UPnPClass::kPhoto, u"image/x-xbitmap", u".bm"},
    {UPnPClass::kPhoto, u"image/cdr", u".cdr"},
    {UPnPClass::kPhoto, u"image/x-ms-bmp", u".dib"},
    {UPnPClass::kPhoto, u"image/pcx", u".dcx .pcx"},
    {UPnPClass::kPhoto, u"image/x-freehand", u".fh3 .fh4"},
    {UPnPClass::kPhoto, u"image/hrf", u".hrf"},
    {UPnPClass::kPhoto, u"image/x-ilbm", u".lbm"},
    {UPnPClass::kPhoto, u"image/x-portable-bitmap", u".pbm"},
    {UPnPClass::kPhoto, u"image/x-portable-graymap", u".pgm"},
    {UPnPClass::kPhoto, u"image/x-portable-anymap", u".pnm"},
    {UPnPClass::kPhoto, u"image/x-portable-pixmap", u".ppm"},
    {UPnPClass::kPhoto, u"image/photoshop", u".psd"},
    {UPnPClass::kPhoto, u"image/rgb", u".rgb"},
    {UPnPClass::kPhoto, u"image/x-wmf", u".wmf .wmz"},
    {UPnPClass::kPhoto, u"image/x-emf", u".emf .emz"},
    {UPnPClass::kPhoto, u"image/bmp", u".bmp"},
    {UPnPClass::kPhoto, u"image/gif", u".gif"},
    {UPnPClass::kPhoto, u"image/x-icon", u".ico"},
    {UPnPClass::kPhoto, u"image/x-cur", u".cur"},
    {UPnPClass::kPhoto, u"image/jpeg", u".jpg .jpeg .jpe"},
    {UPnPClass::kPhoto, u"image/x-jps", u".jps"},
    {UPnPClass::kPhoto, u"image/mpo", u".mpo"},
    {UPnPClass::kPhoto, u"image/png", u".png"},
    {UPnPClass::kPhoto, u"image/pns", u".pns"},
    {UPnPClass::kPhoto, u"image/quicktime", u".qti .qtf .qtif"},
    {UPnPClass::kPhoto, u"image/tiff", u".tif .tiff"},
    {UPnPClass::kPhoto, u"image/x-tga", u".tga"},
    {UPnPClass::kPhoto, u"image/jp2", u".jp2"},
    {UPnPClass::kPhoto, u"image/wpg", u".wpg"},
    {UPnPClass::kPhoto, u"image/heic", u".heic"},
    {UPnPClass::kPhoto, u"image/raw",
     u".ari .cr2 .arw .eip .nrw .rwz .rw2 .nef .raf .k25 .raw .dcr .dng .srf .3fr .mef .fff .mos .mfw .crw .bay "
     u".orf .sr2 .srw .cr3 .j6i .rwl .cs1 .kdc .x3f .erf .mrw .iiq .pef .cxi"},
    {UPnPClass::kPhoto,
     {},
     u".ani .anm .b_w .b&w .b1n .b8 .bit .bld .cdf .cmp .cps .cvs .dip .dkb .dw2 .dwg .fit .gcd .gl .gsd .hs2 .hsi "
     u".iax .ica .jas .jff .jpc .icb .jtf .mpt .msp .nc .neo .pct .pda .pdd .pix .pse .qdv .rif .rip .rix .rl4 .rl8 "
     u".sg1 .van .vda .vdr .xif .xpm"},

    {UPnPClass::kPlaylist, u"video/x-ms-asx", u".asx"},
    {UPnPClass::kPlaylist, u"audio/x-mpegurl", u".m3u"},
    {UPnPClass::kPlaylist, u"audio/x-scpls", u".pls"},
    {UPnPClass::kPlaylist, u"audio/x-pn-realaudio", u".ram"},
    {UPnPClass::kPlaylist, u"application/rss+xml", u".rss"},
    {UPnPClass::kPlaylist, u"application/vnd.ms-wpl", u".wpl"},

    {UPnPClass::kArchive, u"application/gzip", u".gz"},
    {UPnPClass::kArchive, u"application/x-compress", u".z"},
    {UPnPClass::kArchive, u"application/octet-stream", u".rar .zip .gzip .gz .bz2 .tar .cab .7z"},

    {UPnPClass::kDocument, u"application/vnd.ms-access", u".mde"},
    {UPnPClass::kDocument, u"application/vnd.ms-project", u".mpp"},
    {UPnPClass::kDocument, u"application/vnd.ms-help", u".hlp .chm"},
    {UPnPClass::kDocument, {}, u".ade .adp .mdp .mpc .mpv .vdx .mpx .vsl .vsx .vtx"},

    {UPnPClass::kTextDocument, u"application/x-dvi", u".dvi"},
    {UPnPClass::kTextDocument, u"application/pagemaker", u".pm5 .pt5"},
    {UPnPClass::kTextDocument, u"text/richtext", u".rtf .rtx"},
    {UPnPClass::kTextDocument, u"application/x-tex", u".tex"},
    {UPnPClass::kTextDocument, u"application/vnd.ms-word", u".doc .dot"},
    {UPnPClass::kTextDocument, u"text/html", u".htm .html"},
    {UPnPClass::kTextDocument, u"text/plain", u".txt"},
    {UPnPClass::kTextDocument, u"application/pdf", u".pdf"},
    {UPnPClass::kTextDocument, u"application/postscript", u".ai .eps .ps"},
    {UPnPClass::kTextDocument, u"application/rtf", u".rtf"},
    {UPnPClass::kTextDocument, u"application/xml", u".xml"},
    {UPnPClass::kTextDocument, {}, u".one .jnt .pm"},

    {UPnPClass::kSpreadsheet, u"text/csv", u".csv"},
    {UPnPClass::kSpreadsheet, u"text/tab-separated-values", u".tsv"},
    {UPnPClass::kSpreadsheet, u"application/vnd.lotus-1-2-3", u".wks"},
    {UPnPClass::kSpreadsheet, u"application/vnd.ms-excel", u".xlw .xlb .xlc .xll .xlm .xls .xla .xld .xlt .xlv"},

    {UPnPClass::kPresentation, u"application/vnd.ms-powerpoint", u".pot .pps .ppt .ppz"},
    {UPnPClass::kPresentation, u"application/vnd.ms-visio", u".vst .vsd .vss .vsw"},

    {UPnPClass::kApplication, u"application/bat", u".bat"},
    {UPnPClass::kApplication, u"text/xml", u".xsl"},
    {UPnPClass::kApplication, u"application/smil", u".smi .smil"},
    {UPnPClass::kApplication, u"application/x-javascript", u".js"},
    {UPnPClass::kApplication, u"application/x-httpd-php", u".php .phtml"},
    {UPnPClass::kApplication,
     {},
     u".c .cmd .cpp .cxx .dif .disco .h .hpp .hxx .idl .inc .inf .inx .js .nws .pl .ppa .pwz .rc .reg .resx .slk "
     u".url .vbs .eml .msg .vcf .vcard .ics .vcs"},
};

// Names of one format, in lower case. The first is the canonical one; unused places are empty.
using MimeAliasGroup = std::array<std::u16string_view, 8>;

inline constexpr MimeAliasGroup MimeAliasTable[] = {
    {u"audio/mp4", u"audio/x-m4a"},
    {u"audio/mpeg", u"audio/x-mpeg", u"audio/mp3", u"audio/x-mp3"},
    {u"audio/wav", u"audio/x-wav"},
    {u"audio/quicktime", u"audio/x-quicktime"},
    {u"audio/aiff", u"audio/x-aiff"},
    {u"audio/x-aac", u"audio/aac"},
    {u"audio/midi", u"audio/mid", u"audio/x-mid", u"audio/x-midi", u"application/x-midi"},
    {u"audio/s3m", u"audio/x-s3m"},
    {u"audio/xm", u"audio/x-xm", u"audio/module-xm", u"audio/mod", u"audio/x-mod"},
    {u"audio/audible", u"audio/x-pn-audibleaudio"},
    {u"audio/x-hda", u"audio/vnd.hda", u"audio/vnd.hda.hd", u"audio/x-hda-lossless"},
    {u"audio/x-lpcm", u"audio/x-lpcm-dvd", u"audio/x-lpcm-hddvd", u"audio/x-lpcm-hdmv"},
    {u"audio/ogg", u"audio/x-ogg", u"audio/x-vorbis", u"audio/vorbis"},
    {u"video/mp4", u"video/mp4v", u"video/mp4v-es", u"video/mpeg4", u"video/mpeg4-generic", u"video/x-m4a"},
    {u"video/mpeg2", u"video/mpg2", u"video/mp2p", u"video/mp2t", u"video/vnd.dlna.mpeg-tts"},
    {u"video/mpeg", u"video/mpeg1", u"video/mpg", u"video/mp1s"},
    {u"video/quicktime", u"video/x-quicktime"},
    {u"video/avi", u"video/x-divx", u"video/divx", u"video/xvid", u"video/x-xvid", u"video/x-msvideo"},
    {u"application/mmm", u"application/x-mmmp"},
    {u"video/flc", u"video/fli", u"video/x-fli", u"image/fli"},
    {u"video/ogg", u"video/x-ogg"},
    {u"image/quicktime", u"image/x-quicktime"},
    {u"image/jpeg", u"image/jpg"},
    {u"image/x-3ds", u"application/x-3ds"},
    {u"image/a11", u"image/x-a11", u"application/a11", u"application/x-a11"},
    {u"image/cdr", u"image/x-cdr", u"application/cdr", u"application/coreldraw", u"application/x-cdr",
     u"application/x-coreldraw"},
    {u"image/x-wmf", u"image/wmf", u"image/x-emf", u"image/emf", u"image/x-win-metafile", u"application/wmf",
     u"application/x-wmf", u"application/x-win-metafile"},
    {u"image/pcx", u"image/dcx", u"image/x-pc-paintbrush", u"image/x-pcx", u"image/x-dcx", u"application/pcx",
     u"application/x-pcx"},
    {u"image/photoshop", u"image/x-photoshop", u"image/psd", u"application/photoshop", u"application/psd"},
    {u"image/x-tga", u"image/x-targa", u"image/tga"},
    {u"image/bmp", u"image/x-ms-bmp"},
    {u"image/x-icon", u"image/x-ico"},
    {u"application/vnd.ms-word", u"application/vnd.msword", u"application/msword", u"application/doc",
     u"application/winword", u"application/word", u"application/x-msword", u"application/x-word"},
    {u"application/vnd.ms-excel", u"application/vnd.msexcel", u"application/msexcel", u"application/excel",
     u"application/x-msexcel", u"application/x-excel"},
    {u"application/vnd.ms-powerpoint", u"application/vnd.mspowerpoint", u"application/mspowerpoint",
     u"application/powerpoint", u"application/x-powerpoint", u"application/x-mspowerpoint"},
    {u"application/vnd.ms-visio", u"application/vnd.msvisio", u"application/msvisio", u"application/visio",
     u"application/x-visio", u"application/x-msvisio"},
    {u"application/vnd.ms-access", u"application/vnd.msaccess", u"application/msaccess", u"application/access",
     u"application/x-access", u"application/x-msaccess"},
    {u"application/vnd.ms-project", u"application/vnd.msproject", u"application/msproject", u"application/project",
     u"application/x-project", u"application/x-msproject"},
    {u"text/csv", u"text/comma-separated-values", u"application/csv"},
    {u"application/vnd.lotus-1-2-3", u"application/lotus123", u"application/x-lotus123", u"application/wks",
     u"application/x-wks"},
    {u"audio/x-mpegurl", u"audio/x-mpeg-url", u"audio/mpegurl", u"audio/mpeg-url", u"audio/m3u", u"audio/x-m3u"},
    {u"audio/x-scpls", u"audio/scpls"},
    {u"application/rss+xml", u"application/podcast+xml", u"application/podcast+rss+xml", u"application/audiofeed+xml",
     u"application/mediafeed+xml", u"application/mediacast+xml"},
    {u"application/ogg", u"application/x-ogg"},
};

}  // namespace KvMimeType
