/*
 * Drives a format's ParseFrame and keeps what comes of it: the units met, the extra data and the
 * lock. Consume notes a unit only after ParseFrame has succeeded, so LockOnceMet, called from
 * within ParseFrame, sees the units of earlier frames. Until the lock, GetInfoSize and GetInfo
 * answer EsNeedMoreData.
 */
#include "streams/analysers/Parser.h"

namespace KvMetaData {
namespace {

constexpr size_t kMaxKeptBytes = 2 * MiB;

}  // namespace

EsResult EsParser::Consume(Bytes frame) {
    if (frame.size() < m_minFrameSize) return EsBadArgument;
    EsUnit unit;
    if (const EsResult result = ParseFrame(frame, unit); result != EsOk) return result;
    if (unit.key != EsUnitKey::None) m_units.insert(unit);
    // Comes before the append, so the frame that brings the lock is no longer extra data.
    if (m_locked) m_collecting = false;
    if (m_collecting) AppendBounded(m_extraData, frame);
    return EsOk;
}

EsResult EsParser::GetInfoSize(uint32_t& size) const {
    size = m_locked ? uint32_t(sizeof m_info + m_extraData.size()) : 0;
    return m_locked ? EsOk : EsNeedMoreData;
}

EsResult EsParser::GetInfo(EsStreamInfo& info, ByteVector& extraData) const {
    if (!m_locked) return EsNeedMoreData;
    info = m_info;
    info.extraDataSize = uint32_t(m_extraData.size());
    extraData = m_extraData;
    return EsOk;
}

bool EsParser::HasUnit(EsUnitKey key) const {
    // Units sort by key and then by id, and 0 is the lowest id, so this finds the first unit of
    // the key whatever its id.
    const auto first = m_units.lower_bound({.key = key});
    return first != m_units.end() && first->key == key;
}

void EsParser::LockOnceMet(std::initializer_list<EsUnitKey> keys) {
    if (std::ranges::all_of(keys, [this](EsUnitKey key) { return HasUnit(key); })) m_locked = true;
}

void EsParser::Raise(EsEvent event) {
    // A callback that returns true has heard enough and is dropped.
    if (m_onEvent && m_onEvent(event)) m_onEvent = nullptr;
}

void EsParser::Describe(EsMediaKind kind, EsFormat format) {
    m_info.headerSize = sizeof m_info;
    m_info.mediaKind = kind;
    m_info.format = format;
}

void EsParser::AppendBounded(ByteVector& target, Bytes bytes) {
    // Bytes that do not fit are left out whole, never cut.
    if (Fits(target.size(), bytes.size(), kMaxKeptBytes)) Append(target, bytes);
}

}  // namespace KvMetaData
