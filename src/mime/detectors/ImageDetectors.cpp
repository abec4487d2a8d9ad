// Image formats without a signature to rely on.
#include "images/headers/ImageFileNames.h"
#include "mime/detectors/Detectors.h"

namespace KvMimeType {

MimeTypeList CMimeTypeDetectorHEIC::Detect(Probe& probe) const {
    return Verdict(IsHeicExtension(probe.Name()));
}

MimeTypeList CMimeTypeDetectorRAW::Detect(Probe& probe) const {
    return Verdict(probe.HasCameraRawName());
}

}  // namespace KvMimeType
