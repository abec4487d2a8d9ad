// All handlers of a parser, by stream, and the time lines of its programs.
#pragma once

#include <map>

#include "streams/mpeg/demux/HandlerRecord.h"
#include "streams/mpeg/demux/TimeBase.h"

namespace KvMetaData::Mpeg {

/// Records point back to their table, so it stays where it is once it has any.
struct MpegHandlerTable {
    MpegContainerInfo container;
    std::map<StreamKey, MpegHandlerRecord> records;  // by canonical key
    MpegHandlerEntries packetHandlers;
    std::map<StreamKey, MpegTimeBase> timeBases;  // by clock key
    MpegHandlerId nextId = 1;
    bool discontinuity = true;
    size_t queuedBytes = 0;

    unsigned callbackDepth = 0;
    bool hasRemovedEntries = false;
};

/// Callbacks may remove handlers, even their own. Within this scope those are only marked; they go when it ends.
class MpegCallbackScope {
public:
    explicit MpegCallbackScope(MpegHandlerTable& table) : m_table(table) { ++m_table.callbackDepth; }
    MpegCallbackScope(const MpegCallbackScope&) = delete;
    MpegCallbackScope& operator=(const MpegCallbackScope&) = delete;
    ~MpegCallbackScope() {
        if (--m_table.callbackDepth == 0 && m_table.hasRemovedEntries) DropRemovedEntries();
    }

private:
    void DropRemovedEntries();

    MpegHandlerTable& m_table;
};

MpegResult MpegTableInit(MpegHandlerTable& table, const MpegContainerInfo& container);
void MpegTableFree(MpegHandlerTable& table);

/// MpegBadArgument for a kind that the container does not have; MpegConflict when a stream is to be assembled to both
/// sections and PES packets.
MpegResult MpegTableAddStreamHandler(MpegHandlerTable& table, const MpegProgramFields& program, MpegHandlerKind kind,
                                     StreamKey key, MpegStreamHandlerDesc callbacks, MpegHandlerId& id,
                                     bool trustTimes);
MpegResult MpegTableAddPacketHandler(MpegHandlerTable& table, MpegStreamHandlerDesc callbacks, MpegHandlerId& id);
MpegResult MpegTableRemoveHandler(MpegHandlerTable& table, MpegHandlerId id);

/// Null when there is none.
inline MpegHandlerRecord* MpegTableFindRecord(MpegHandlerTable& table, StreamKey key) {
    const auto found = table.records.find(table.container.Canonical(key));
    return found == table.records.end() ? nullptr : &found->second;
}
MpegTimeBase* MpegTableFindTimeBase(MpegHandlerTable& table, StreamKey clockKey);

/// Move the time line of `clockKey` on. Ahead of a jump, all that was sent on the old clock is delivered.
MpegResult MpegTableAdvanceClock(MpegHandlerTable& table, StreamKey clockKey, uint64_t clock, uint64_t position);
MpegResult MpegTableAdvanceTimeStamp(MpegHandlerTable& table, StreamKey clockKey, uint64_t pts);

MpegResult MpegTableNotifyLostSync(MpegHandlerTable& table);
MpegResult MpegTableNotifyEnd(MpegHandlerTable& table);
/// After a seek: nothing in progress is kept, and finished handlers are called again.
void MpegTableNotifyReset(MpegHandlerTable& table);

}  // namespace KvMetaData::Mpeg
