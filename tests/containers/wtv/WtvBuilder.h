// Builds WTV recordings as a recorder lays them out.
#pragma once

#include "base/Guid.h"
#include "base/Text.h"
#include "support/Builders.h"

namespace KvMetaData::Testing {

class WtvBuilder {
public:
    uint32_t sectorSize = 4096;
    /// The time table is read through an index sector.
    uint32_t timeTableDepth = 1;

    WtvBuilder& Time(uint64_t ticks) {
        m_times.U64Le(ticks).U64Le(1);
        return *this;
    }

    /// `overstatement` is added to the value's stated length, and so to every later offset in the redirector.
    WtvBuilder& Attribute(std::u16string_view name, uint32_t type, Bytes value, uint32_t overstatement = 0) {
        m_redirector.U64Le(m_attributes.Size() + m_drift);
        m_attributes.Guid("6DD7FE5A-1DC8-4A8F-9922-FAB11C381453"_guid).U32Le(type).U32Le(value.size() + overstatement);
        m_attributes.Put(ToUtf16(name, std::endian::little)).U16Le(0).Put(value);
        m_drift += overstatement;
        return *this;
    }

    WtvBuilder& Text(std::u16string_view name, std::u16string_view text) {
        return Attribute(name, 1, ToUtf16(text, std::endian::little));
    }

    WtvBuilder& Descriptor(uint32_t id, std::string_view kind, const GUID& formatType, Bytes format,
                           const GUID& subtype = {}) {
        ByteWriter body;
        body.Zeros(28).Text(kind).Zeros(12 + 28).Guid("6739B36F-1D5F-4AC2-8192-28BB0E73D16A"_guid);
        body.U32Le(format.size() + 32).Put(format).Guid(subtype).Guid(formatType);
        return Chunk(kDescriptor, id | 0x80000000, body.View());
    }

    WtvBuilder& Data(uint32_t id, Bytes payload) {
        return Chunk("C2D2C395-9A7E-11DA-8BF7-0007E95EAD8D"_guid, id, payload);
    }

    WtvBuilder& Chunk(const GUID& type, uint32_t streamWord, Bytes body) {
        m_chunks.Guid(type).U32Le(32 + body.size()).U32Le(streamWord).U64Le(0).Put(body).Zeros(-body.size() % 8);
        return *this;
    }

    ByteVector File() const {
        ByteWriter out;
        const auto at = [&out](size_t sector) -> ByteWriter& { return out.Zeros(sector * 4096 - out.Size()); };
        out.Guid("2000D8B7-4937-11DA-A64E-0007E95EAD8D"_guid).Guid("C2D2C38C-9A7E-11DA-8BF7-0007E95EAD8D"_guid);
        out.Zeros(8).U32Le(sectorSize).U32Le(18 * 4096).Zeros(8).U32Le(17);
        at(1).U32Le(2);
        at(2).Put(m_times.View());
        at(3).Put(m_redirector.View());
        at(4).Put(m_attributes.View());
        at(17).Put(Entry(u"table.0.entries.Events", 0xFFFF, 0));
        out.Put(Entry(u"timeline.table.0.entries.Events", 2, 0));
        if (m_times.Size() > 0) out.Put(Entry(u"table.0.entries.time", 1, timeTableDepth));
        out.Put(Entry(u"table.0.redirector.legacy_attrib", 3, 0)).Put(Entry(u"table.0.entries.legacy_attrib", 4, 0));
        return at(18).Put(m_chunks.View()).Take();
    }

    static constexpr GUID kDescriptor = "2313A4ED-BF2D-454F-AD8A-D95BA7F91FEE"_guid;

private:
    static ByteVector Entry(std::u16string_view name, uint32_t sector, uint32_t depth) {
        ByteWriter out;
        out.Guid("9174B792-7059-4470-88DF-063B82CC213D"_guid).U64Le(48 + 2 * name.size()).U64Le(0).U64Le(name.size());
        return out.Put(ToUtf16(name, std::endian::little)).U32Le(sector).U32Le(depth).Take();
    }

    uint32_t m_drift = 0;
    ByteWriter m_times;
    ByteWriter m_redirector;
    ByteWriter m_attributes;
    ByteWriter m_chunks;
};

}  // namespace KvMetaData::Testing
