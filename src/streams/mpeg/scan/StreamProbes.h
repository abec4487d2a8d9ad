// The probes that learn a stream's codec and parameters from its payload.
#pragma once

#include "streams/mpeg/scan/ProbeList.h"

namespace KvMetaData::Mpeg {

/// Both are null for a stream that they have no probe for.
MpegProbeCallback SelectEsProbe(MpegStreamClass streamClass);
MpegProbeCallback SelectLpcmProbe(MpegStreamClass streamClass);

/// The kind of entry that examines a stream of this codec.
MpegProbeKind MpegProbeKindFor(MpegCodec codec);
MpegResult MpegAddStreamProbe(MpegProbeList& list, uint16_t programNumber, StreamKey key, MpegStreamClass streamClass);
/// Adds a stream to a program, and its probe.
MpegResult MpegScanAddStream(MpegProbeList& list, uint16_t programNumber, StreamKey key, MpegStreamClass streamClass);

/// The codec that an analyser's finding makes of `declared`, which may name an extension of that format.
MpegCodec MpegFormatToCodec(MpegCodec declared, EsFormat format);
/// Whether a stream declared as `codec` may take the results of an analyser that found `format`.
bool MpegCodecMatchesFormat(MpegCodec codec, EsFormat format);

MpegResult MpegVideoProbe(Bytes payload, const MpegPayloadUnit& unit, MpegProbeEntry& entry, EsAnalyzerKind kind);
MpegResult MpegAudioProbe(Bytes payload, MpegProbeEntry& entry, EsAnalyzerKind kind);
/// Tells the kinds of LPCM apart by whether the headers of two PES packets fit together.
MpegResult MpegLpcmProbe(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry);

}  // namespace KvMetaData::Mpeg
