// Image formats without a signature to rely on.
#include "images/headers/FixedHeaders.h"
#include "images/headers/ImageFileNames.h"
#include "mime/detectors/Detectors.h"

namespace KvMimeType {
namespace {

// `Reader` parses in its constructor and reports through `ok`. Rewinding first matters because
// detectors share the probe and an earlier reader may have left its position anywhere.
template <class Reader>
MimeTypeList DetectWith(Probe& probe) {
    bool ok = false;
    const Reader reader(probe.Rewound(), &ok);
    // The list outlives `reader`, so `GetMimeType` has to return a constant text and not one that
    // the reader owns.
    return ok ? MimeTypeList{reader.GetMimeType()} : MimeTypeList();
}

}  // namespace

MimeTypeList CMimeTypeDetectorPCX::Detect(Probe& probe) const {
    return DetectWith<CPCXHeader>(probe);
}

MimeTypeList CMimeTypeDetectorWMF::Detect(Probe& probe) const {
    return DetectWith<CWMFHeader>(probe);
}

MimeTypeList CMimeTypeDetectorTGA::Detect(Probe& probe) const {
    return DetectWith<CTGAHeader>(probe);
}

MimeTypeList CMimeTypeDetectorPNM::Detect(Probe& probe) const {
    return DetectWith<CPNMHeader>(probe);
}

MimeTypeList CMimeTypeDetectorICO::Detect(Probe& probe) const {
    return DetectWith<CICOHeader>(probe);
}

MimeTypeList CMimeTypeDetectorBMP::Detect(Probe& probe) const {
    // The name is checked first, so a stream named as camera raw is never parsed as a bitmap.
    return probe.HasCameraRawName() ? MimeTypeList() : DetectWith<CBMPHeader>(probe);
}

MimeTypeList CMimeTypeDetectorHEIC::Detect(Probe& probe) const {
    // Reads no bytes, so a stream that withholds its name is judged by an empty one.
    return Verdict(IsHeicExtension(probe.FileName()));
}

MimeTypeList CMimeTypeDetectorRAW::Detect(Probe& probe) const {
    return Verdict(probe.HasCameraRawName());
}

}  // namespace KvMimeType
