/*
 * Builds the program list of a transport stream while the scan loop is running. MpegParsePat puts
 * a section reader on the PMT PIDs, and that reader calls MpegParsePmt, which adds a program and
 * has ProgramBuilder fill in its streams and probes. Until a PMT arrives, findings belong to a
 * provisional program. If the stream seems to have just one program, the builder moves those
 * findings over before the provisional program is removed; otherwise they are dropped and the new
 * program gets its own probes.
 */
#include "streams/mpeg/scan/ProgramTables.h"

#include "streams/mpeg/Programs.h"
#include "streams/mpeg/scan/StreamProbes.h"
#include "streams/mpeg/scan/TimingProbes.h"
#include "streams/mpeg/syntax/Sections.h"
#include "streams/mpeg/syntax/StreamTypes.h"

namespace KvMetaData::Mpeg {
namespace {

/// Every listing of a PID has its own analyser and timing probe, which all see every packet.
constexpr size_t kMaxProbesPerPid = 96;

/// Fills one program from its PMT.
class ProgramBuilder {
public:
    // `adopted` may be null; then nothing is taken over and AdoptProbe always answers false.
    ProgramBuilder(MpegProbeList& list, MpegProgram& program, MpegProgram* adopted)
        : m_list(list), m_program(program), m_adopted(adopted) {}

    MpegResult Build(const PmtSection& pmt) {
        if (m_adopted) {
            m_program.muxRate = m_adopted->muxRate;
            m_program.allScrambled = m_adopted->allScrambled;
        }
        MpegResult result = MpegOk;
        if (pmt.pcrPid != kNullPid) result = FollowTimes(MpegProbeKind::ClockTiming, pmt.pcrPid, MpegCollectTsClock);
        for (const PmtSection::Stream& listed : pmt.streams) {
            if (!MpegHasRoomForStream(m_list.context)) break;
            // Entries of all kinds count here. A PID at the limit loses only this listing, and the
            // loop goes on to the next.
            if (m_list.byKey.count(listed.pid) >= kMaxProbesPerPid) continue;
            // A stream that fails does not end the loop, so the remaining ones are still listed.
            KeepFirstFailure(result, AddStream(listed, pmt.descriptors));
        }
        return result;
    }

private:
    MpegResult AddStream(const PmtSection::Stream& listed, Bytes programDescriptors) {
        const MpegStreamClass streamClass =
            MpegStreamTypeToCodec(programDescriptors, listed.descriptors, listed.type, listed.objectType);
        MpegStreamInfo& stream = *MpegAddStream(m_list.context, m_program.number, listed.pid);
        stream.kind = streamClass.kind;
        stream.codec = streamClass.codec;
        stream.streamType = listed.type;
        stream.language = listed.language;
        stream.descriptors = ToVector(listed.descriptors);
        stream.decoderConfig = ToVector(listed.decoderConfig);
        // A stream without a known codec stays listed with its descriptors but gets no probes.
        if (stream.codec == MpegCodec::None) return MpegOk;

        AdoptFindings(stream);
        // The analyser for unknown video may have ruled HEVC out before its parameter sets came.
        const bool needsOwnProbe = stream.codec == MpegCodec::Hevc && stream.parameters.widthOrSamplingRate == 0 &&
                                   stream.parameters.heightOrChannels == 0;
        // AdoptProbe comes first so that it runs even when the stream needs its own probe; an
        // analyser that it finds then stays beside the new one.
        if (!AdoptProbe(MpegProbeKindFor(stream.codec), stream.key, stream.codec) || needsOwnProbe) {
            if (const MpegResult result = MpegAddStreamProbe(m_list, m_program.number, stream.key, streamClass)) {
                return result;
            }
        }
        return FollowTimes(MpegProbeKind::PtsTiming, stream.key, MpegCollectTsPesTimes);
    }

    void AdoptFindings(MpegStreamInfo& stream) {
        const auto isCompatible = [&](MpegCodec codec) { return AreMpegCodecsCompatible(codec, stream.codec); };
        MpegStreamInfo* found =
            m_adopted ? MpegFindStreamIf(m_list.context, *m_adopted, stream.key, isCompatible) : nullptr;
        if (!found) return;
        stream.parameters = found->parameters;
        stream.scrambled = found->scrambled;
        // What the PMT itself says takes precedence. The swap may empty the old stream, since the
        // provisional program is about to be removed.
        if (stream.decoderConfig.empty()) stream.decoderConfig.swap(found->decoderConfig);
    }

    bool AdoptProbe(MpegProbeKind kind, StreamKey key, MpegCodec codec) {
        MpegProbeEntry* entry = m_adopted ? MpegProbeListFind(m_list, kind, key, codec) : nullptr;
        // The new number is what saves the entry from RetireProvisionalProgram, which removes by
        // number.
        if (entry) entry->programNumber = m_program.number;
        return entry != nullptr;
    }

    MpegResult FollowTimes(MpegProbeKind kind, StreamKey key, MpegProbeCallback collector) {
        if (AdoptProbe(kind, key, MpegCodec::None)) return MpegOk;
        return MpegProbeListAdd(m_list, kind, key, collector, m_program.number);
    }

    MpegProbeList& m_list;
    MpegProgram& m_program;
    MpegProgram* m_adopted;
};

/// The table readers stay: one of them is running, and the others still have their tables to read.
void RetireProvisionalProgram(MpegProbeList& list, uint16_t number) {
    MpegProbeListRemoveIf(list, [=](const MpegProbeEntry& entry) {
        return entry.programNumber == number && entry.kind != MpegProbeKind::SectionReader;
    });
    MpegRemoveProgram(list.context, number);
}

}  // namespace

MpegResult MpegParsePat(Bytes section, const MpegPayloadUnit&, MpegProbeEntry& reader) {
    const auto pat = ParsePatSection(section);
    if (!pat) return MpegOk;

    MpegProbeList& list = *reader.list;
    size_t added = 0;
    for (const auto& [number, pmtPid] : pat->programs) {
        if (list.programNumbers.size() >= kMaxPrograms || !MpegHasRoomForStream(list.context)) break;
        MpegProbeListAddProgramNumber(list, number, pat->sectionNumber);
        // Programs may share a PMT PID. One reader is enough, because MpegParsePmt takes the
        // program number from the section.
        if (MpegProbeListFind(list, MpegProbeKind::SectionReader, pmtPid)) continue;
        if (const MpegResult result =
                MpegProbeListAdd(list, MpegProbeKind::SectionReader, pmtPid, MpegParsePmt, number)) {
            return result;
        }
        ++added;
    }
    // One section with two new PMT PIDs gives `added` = 2 and clears the flag. A repeat of a lone
    // section adds 0 and leaves it alone.
    if (pat->sectionNumber != pat->lastSectionNumber || added > 1) list.singleProgram = false;
    return MpegOk;
}

MpegResult MpegParsePmt(Bytes section, const MpegPayloadUnit& unit, MpegProbeEntry& reader) {
    MpegProbeList& list = *reader.list;
    MpegParserContext& context = list.context;
    const auto pmt = ParsePmtSection(section);
    if (!pmt || context.programs.size() >= kMaxPrograms) return MpegOk;
    if (MpegFindProgram(context, pmt->programNumber) && !MpegProgramLacksPmt(context, pmt->programNumber)) {
        return MpegOk;
    }

    MpegProgram* provisional = MpegFindProvisionalProgram(context);
    if (provisional && provisional->number == pmt->programNumber) {
        // The new program is about to take this number, so the provisional one and its entries
        // move to another first. Otherwise retiring it by number would remove the new program's
        // probes too.
        provisional->number = kRenumberedProgram;
        MpegProbeListAssignProgram(list, kRenumberedProgram);
    }

    MpegProgram& program = MpegAddProgram(context, pmt->programNumber, pmt->pcrPid);
    program.position = unit.position;
    program.pmtPid = unit.key;
    program.pmtVersion = pmt->version;
    program.pmt = ToVector(section);
    const MpegResult result = ProgramBuilder(list, program, list.singleProgram ? provisional : nullptr).Build(*pmt);
    // Only after Build, which still reads the provisional streams and renumbers the probes it
    // keeps. Apart from section readers, what is left under the old number goes.
    if (provisional) RetireProvisionalProgram(list, provisional->number);
    return result;
}

}  // namespace KvMetaData::Mpeg
