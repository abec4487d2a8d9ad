// The tables that index a track's samples, whatever kind of file they came from. Samples are numbered from 1.
#pragma once

#include <optional>

#include "mp4container/boxes/Fields.h"

namespace KvMetaData::Mp4 {

/// Where a sample lies in a table of runs.
struct RunPosition {
    size_t entry = 0;
    uint32_t index = 0;  // within the entry
};

/// Runs of samples that have the same value.
template <class Value>
struct RunTable {
    struct Run {
        uint32_t count = 0;
        Value value = 0;

        bool operator==(const Run&) const = default;
    };

    VersionAndFlags full;
    std::vector<Run> entries;

    void Append(uint32_t count, Value value) {
        if (!entries.empty() && entries.back().value == value && count <= UINT32_MAX - entries.back().count) {
            entries.back().count += count;
        } else {
            entries.push_back({count, value});
        }
    }

    std::optional<RunPosition> FindSample(uint32_t number) const {
        if (number == 0) return std::nullopt;
        RunPosition position{.index = number - 1};
        for (; position.entry < entries.size(); position.index -= entries[position.entry++].count) {
            if (position.index < entries[position.entry].count) return position;
        }
        return std::nullopt;
    }
};

/// 'stts': the values are the samples' durations.
struct SampleTimeTable : RunTable<uint32_t> {
    /// The total duration for a number beyond the table.
    uint64_t GetDecodeTime(uint32_t number) const;
    /// The sample that starts at or spans `time`; 0 from the end of the last one on.
    uint32_t FindTime(uint64_t time) const;
    /// UINT32_MAX for an empty table.
    uint32_t MinDelta() const;
    bool HasSeveralEntries() const { return entries.size() > 1; }
    /// Moves one sample from the first entry to the last.
    void MoveFirstToLast();
};

/// 'ctts'. Without it every offset is 0.
struct CompositionOffsetTable : RunTable<int32_t> {
    int32_t SmallestOffset() const;
    /// Shifts all offsets so that the smallest is 0.
    void Normalize();
};

/// 'stsc'.
struct SampleToChunkTable {
    struct Entry {
        uint32_t firstChunk = 0;
        uint32_t samplesPerChunk = 0;
        uint32_t descriptionIndex = 0;

        bool operator==(const Entry&) const = default;
    };

    struct Position {
        size_t entry = 0;
        uint64_t chunk = 0;  // from 0
        uint32_t indexInChunk = 0;
        uint32_t firstSample = 1;  // of the chunk
    };

    VersionAndFlags full;
    std::vector<Entry> entries;

    std::optional<Position> FindSample(uint32_t number) const;
};

/// 'stsz' or 'stz2'. It has no array as long as all samples have one size.
struct SampleSizeTable {
    VersionAndFlags full;
    uint32_t constantSize = 0;
    uint32_t sampleCount = 0;
    /// The sizes of an 'stsz' as the box has them, decoded only when asked for: most files need a few of them or
    /// none. Valid until the close.
    Bytes stored;
    std::vector<uint32_t, UnclearedAllocator<uint32_t>> sizes;  // of an 'stz2' or of added samples
    /// How far a walk over single samples may go; lower than the count when that is more than the file can hold.
    uint32_t walkLimit = UINT32_MAX;

    void AddSamples(uint32_t size, uint32_t count);
    /// By index from 0; 0 beyond the count.
    uint32_t GetSize(uint32_t index) const {
        if (index >= sampleCount) return 0;
        if (!stored.empty()) return LoadBe<uint32_t>(stored, size_t(index) * 4);
        return sizes.empty() ? constantSize : sizes[index];
    }
    /// Of `count` samples from the one at `index`.
    uint64_t SumOfSizes(uint32_t index, uint32_t count) const;
    uint32_t MaxSize() const;
};

/// 'stco' or 'co64'.
struct ChunkOffsetTable {
    VersionAndFlags full;
    /// The offsets as the box has them, 4 or 8 bytes each, decoded only when asked for: most files need a few of
    /// them or none. Valid until the close.
    Bytes stored;
    size_t storedWidth = 4;
    std::vector<uint64_t> entries;  // of a table that was built or changed

    size_t Count() const { return stored.empty() ? entries.size() : stored.size() / storedWidth; }
    /// By index from 0, which must be below the count.
    uint64_t At(size_t index) const {
        if (stored.empty()) return entries[index];
        return storedWidth == 8 ? LoadBe<uint64_t>(stored, index * 8) : LoadBe<uint32_t>(stored, index * 4);
    }
    /// The offsets to change or add to, decoded first when the box's own bytes still stand for them.
    std::vector<uint64_t>& Edit();
    bool Needs64Bit() const;
};

/// 'stss'. Without it every sample is a sync sample.
struct SyncSampleTable {
    VersionAndFlags full;
    std::vector<uint32_t> entries;

    /// The nearest sync sample in that direction, else the last or the first; `number` itself when there is none.
    uint32_t NextSync(uint32_t number) const;
    uint32_t PrevSync(uint32_t number) const;
    /// 0 for a number that is not listed.
    size_t IndexOf(uint32_t number) const;
};

Status ReadStts(BoxReader& in, SampleTimeTable& table);
Status ReadCtts(BoxReader& in, CompositionOffsetTable& table);
Status ReadStsc(BoxReader& in, SampleToChunkTable& table);
Status ReadStsz(BoxReader& in, SampleSizeTable& table);
Status ReadStz2(BoxReader& in, SampleSizeTable& table);
Status ReadStco(BoxReader& in, ChunkOffsetTable& table);
Status ReadCo64(BoxReader& in, ChunkOffsetTable& table);
Status ReadStss(BoxReader& in, SyncSampleTable& table);

Status WriteStts(BoxWriter& out, const SampleTimeTable& table);
Status WriteCtts(BoxWriter& out, const CompositionOffsetTable& table);
Status WriteStsc(BoxWriter& out, const SampleToChunkTable& table);
Status WriteStsz(BoxWriter& out, const SampleSizeTable& table);
/// The body of 'co64' when the table needs it, else that of 'stco'.
Status WriteChunkOffsets(BoxWriter& out, const ChunkOffsetTable& table);
Status WriteStss(BoxWriter& out, const SyncSampleTable& table);

}  // namespace KvMetaData::Mp4
