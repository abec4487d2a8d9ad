// The temporary handlers with which the scan reads tables, identifies streams and follows time stamps.
#pragma once

#include "streams/analysers/Analyser.h"
#include "streams/mpeg/Context.h"

namespace KvMetaData::Mpeg {

struct MpegProbeList;

enum class MpegProbeKind { SectionReader = 1, ElementaryStream, PtsTiming, ClockTiming, Lpcm };

/// How one stream's time went with its bytes.
struct MpegTimingProbe {
    bool clockSeen = false;
    bool started = false;
    uint64_t duration = 0;  // without the jumps
    uint64_t bytes = 0;
    MpegTimeRange range;
    uint64_t previousTime = kUnset;  // the clock reference before the last
    uint64_t previousPosition = kUnset;
};

struct MpegProbeEntry {
    MpegProbeList* list = nullptr;
    uint16_t programNumber = kProvisionalProgram;
    StreamKey key = 0;
    MpegProbeKind kind{};
    MpegHandlerId handlerId = 0;
    MpegCodec codec = MpegCodec::None;
    MpegTimingProbe timing;
    EsAnalyzerPtr analyser;

    bool IsTiming() const { return kind == MpegProbeKind::PtsTiming || kind == MpegProbeKind::ClockTiming; }
};

/// Answers MpegOk for more data and MpegDone for no more.
using MpegProbeCallback = MpegResult (*)(Bytes data, const MpegPayloadUnit& unit, MpegProbeEntry& entry);

struct MpegFirstStamp {
    uint64_t time = kUnset;
    uint64_t position = kUnset;
};

/// Takes its handlers out of the parser when it goes.
struct MpegProbeList {
    explicit MpegProbeList(MpegParserContext& parser) : context(parser) {}
    MpegProbeList(const MpegProbeList&) = delete;
    MpegProbeList& operator=(const MpegProbeList&) = delete;
    ~MpegProbeList();

    MpegParserContext& context;
    std::vector<std::unique_ptr<MpegProbeEntry>> entries;
    std::multimap<StreamKey, MpegProbeEntry*> byKey;  // canonical keys; equal ones in the order of `entries`

    bool collectFirstStamps = true;
    bool singleProgram = true;  // until the PAT says otherwise
    std::map<StreamKey, MpegFirstStamp> firstPts;
    std::map<StreamKey, MpegFirstStamp> firstClocks;
    std::vector<uint16_t> programNumbers;  // in the order of the PAT
};

/// Adds an entry and registers `callback`, which may be null, for the data that its kind needs.
MpegResult MpegProbeListAdd(MpegProbeList& list, MpegProbeKind kind, StreamKey key, MpegProbeCallback callback,
                            uint16_t programNumber, MpegCodec codec = MpegCodec::None);
void MpegProbeListRemoveAt(MpegProbeList& list, size_t index);
void MpegProbeListRemoveByProgram(MpegProbeList& list, uint16_t programNumber);
void MpegProbeListFree(MpegProbeList& list);

template <class Test>
void MpegProbeListRemoveIf(MpegProbeList& list, Test test) {
    for (size_t i = list.entries.size(); i-- > 0;) {
        if (test(*list.entries[i])) MpegProbeListRemoveAt(list, i);
    }
}

enum class MpegPruneMode {
    RemoveAll = 0,
    KeepPtsTiming = 1,
    KeepClockTiming = 3,
    KeepTiming = 4,
    RemoveDuplicates = 5
};

void MpegProbeListPrune(MpegProbeList& list, MpegPruneMode mode);

/// Gives the entries of the provisional program another number.
void MpegProbeListAssignProgram(MpegProbeList& list, uint16_t programNumber);

/// The first entry of this kind and stream whose codec is compatible, or null.
MpegProbeEntry* MpegProbeListFind(const MpegProbeList& list, MpegProbeKind kind, StreamKey key,
                                  MpegCodec codec = MpegCodec::None);

/// Only the first section of a PAT may begin the list, so that it has the table's order.
void MpegProbeListAddProgramNumber(MpegProbeList& list, uint16_t programNumber, uint8_t sectionNumber);

}  // namespace KvMetaData::Mpeg
