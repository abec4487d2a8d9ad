// The content detectors, in the order in which the dictionary asks them.
#pragma once

#include "mime/detectors/DetectedTypes.h"
#include "mime/detectors/Detector.h"

namespace KvMimeType {

/// Recognises nothing: it moves the content start behind leading ID3v2 tags, and on to MPEG audio frames near them.
struct CMimeTypeDetectorID3v2 final : DetectorOf<> {
    MimeTypeList Detect(Probe& probe) const override;
};

/// Knows many formats by their first 16 bytes, but answers for only two of them.
struct CMimeTypeDetectorPattern final : DetectorOf<Type::Jpeg, Type::Tiff> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorWave final : DetectorOf<Type::Wav, Type::Smv> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorMp4 final : DetectorOf<Type::Mp4, Type::QuickTime, Type::ThreeGpp, Type::ThreeGpp2> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorMpegVideo final : DetectorOf<Type::Mpeg, Type::Mpeg2, Type::TransportStream,
                                                     Type::TimedTransportStream, Type::ProgramStream, Type::MpegVideo> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorAAC final : DetectorOf<Type::Aac> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorAc3 final : DetectorOf<Type::Ac3> {
    MimeTypeList Detect(Probe& probe) const override;
};

/// The header does not tell the ASF family apart, so all four types are reported.
struct CMimeTypeDetectorWM final : DetectorOf<Type::Asf, Type::Wmv, Type::Wma, Type::Dvr> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorOGG final : DetectorOf<Type::OggVideo, Type::OggAudio> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorDV final : DetectorOf<Type::Dv> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorH263 final : DetectorOf<Type::H263> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorH264 final : DetectorOf<Type::H264> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorMpegAudio final : DetectorOf<Type::Mp1, Type::Mp2, Type::Mp3> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorM4ES final : DetectorOf<Type::Mpeg4Visual> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorLATM final : DetectorOf<Type::Latm> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorSeamlessAudio final : DetectorOf<Type::SeamlessAudio> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorPCX final : DetectorOf<Type::Pcx> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorWMF final : DetectorOf<Type::Wmf, Type::Emf> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorTGA final : DetectorOf<Type::Tga> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorPNM final : DetectorOf<Type::Pbm, Type::Pgm, Type::Ppm> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorICO final : DetectorOf<Type::Icon, Type::Cursor> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorBMP final : DetectorOf<Type::Bmp> {
    MimeTypeList Detect(Probe& probe) const override;
};

/// Goes by the stream's name alone, as the next one does.
struct CMimeTypeDetectorHEIC final : DetectorOf<Type::Heic> {
    MimeTypeList Detect(Probe& probe) const override;
};

struct CMimeTypeDetectorRAW final : DetectorOf<Type::CameraRaw> {
    MimeTypeList Detect(Probe& probe) const override;
};

/// A base for detectors of last resort, not in the chain: it reports one null type for whatever can be read.
struct CMimeTypeDetectorDefault : IMimeTypeDetector {
    MimeTypeList Detect(Probe& probe) const override;
};

}  // namespace KvMimeType
