// Video streams without a container, known by a header that parses.
#include "mime/detectors/Detectors.h"
#include "streams/video/H263Header.h"
#include "streams/video/H264Stream.h"
#include "streams/video/Mpeg4Visual.h"

namespace KvMimeType {

MimeTypeList CMimeTypeDetectorH263::Detect(Probe& probe) const {
    H263PictureInfo picture;
    return Verdict(ReadH263PictureHeader(probe.Rewound(), picture));
}

MimeTypeList CMimeTypeDetectorH264::Detect(Probe& probe) const {
    H264SpsInfo sequence;
    return Verdict(ReadH264StreamInfo(probe.Rewound(), sequence, /*thorough=*/false));
}

MimeTypeList CMimeTypeDetectorM4ES::Detect(Probe& probe) const {
    Mpeg4VolInfo layer;
    return Verdict(ReadMpeg4VisualStreamInfo(probe.Rewound(), layer));
}

}  // namespace KvMimeType
