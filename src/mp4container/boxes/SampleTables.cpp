/*
 * Decodes, queries, edits and writes the tables that index a track's samples. Most tables are
 * unpacked into vectors as they are read, but an 'stsz' array and the chunk offsets stay as
 * big-endian bytes that the accessors decode one value at a time. The first edit of such a table
 * decodes it whole and drops the bytes; from then on the vector holds the values. Writers use the
 * same accessors, so they work on either form. Time and chunk lookups walk the entries from the
 * front and subtract what each one covers.
 */
#include "mp4container/boxes/SampleTables.h"

#include "base/Numbers.h"
#include "base/Table.h"
#include "mp4container/ContainerFile.h"

namespace KvMetaData::Mp4 {
namespace {

template <size_t kEntrySize>
Status ReadEntries(BoxReader& in, uint32_t count, auto& entries, const auto& decode) {
    // The count comes from the file, so it is checked against the body before it sizes the vector;
    // a huge count in a small box must not cause a huge allocation.
    if (!in.HasRoomFor(count, kEntrySize)) return Status::Malformed;
    const uint8_t* next = in.Take(count * kEntrySize).data();
    entries.resize(count);
    for (auto& entry : entries) {
        entry = decode(Bytes(next, kEntrySize));
        next += kEntrySize;
    }
    return Status::Ok;
}

template <size_t kEntrySize>
Status ReadTable(BoxReader& in, auto& table, const auto& decode) {
    return ReadEntries<kEntrySize>(in, in(table.full).U32Be(), table.entries, decode);
}

// Bytes of a box body, which last only until the next read unless the whole box is in memory.
Bytes KeepUntilClose(Io& io, Bytes bytes) {
    if (io.InMemory()) return bytes;
    const std::span<uint8_t> copy = io.Allocate(bytes.size());
    std::ranges::copy(bytes, copy.begin());
    return copy;
}

// Left as the box has them: a reader that seeks to a sample needs one chunk's offset, and a description none.
Status ReadChunkOffsets(BoxReader& in, ChunkOffsetTable& table, size_t width) {
    const uint32_t count = in(table.full).U32Be();
    if (!in.HasRoomFor(count, width)) return Status::Malformed;
    table.stored = KeepUntilClose(in.file.io, in.Take(count * width));
    table.storedWidth = width;
    // Count() falls back to the vector when the stored bytes are empty, so entries from before
    // would show up again after reading a box with no offsets.
    table.entries.clear();
    return Status::Ok;
}

constexpr auto kLoadWord = [](Bytes bytes) { return LoadBe<uint32_t>(bytes); };

// The second word is converted to the table's value type, so for composition offsets 0xFFFFFFFF
// becomes -1.
template <class Value>
Status ReadRuns(BoxReader& in, RunTable<Value>& table) {
    return ReadTable<8>(in, table, [](Bytes bytes) {
        return typename RunTable<Value>::Run{LoadBe<uint32_t>(bytes), Value(LoadBe<uint32_t>(bytes, 4))};
    });
}

template <class Value>
Status WriteRuns(BoxWriter& out, const RunTable<Value>& table) {
    out(table.full).U32Be(table.entries.size());
    for (const auto& run : table.entries) out(run.count, run.value);
    return Status::Ok;
}

}  // namespace

// Sums the durations of the samples before this one. With runs of 3 samples of 10 and 2 of 20,
// sample 5 has four before it and gets 3 * 10 + 1 * 20 = 50. Numbers 0 and 1 both give 0.
uint64_t SampleTimeTable::GetDecodeTime(uint32_t number) const {
    uint64_t time = 0;
    uint32_t before = number == 0 ? 0 : number - 1;
    for (auto run = entries.begin(); run != entries.end() && before > 0; ++run) {
        const uint32_t count = std::min(before, run->count);
        time += uint64_t(count) * run->value;
        before -= count;
    }
    return time;
}

// With runs of 3 samples of 10 and 2 of 20, time 35 leaves 5 after the first run, which lies in
// the first sample of the second, so the result is 4.
uint32_t SampleTimeTable::FindTime(uint64_t time) const {
    uint64_t number = 1;
    for (const Run& run : entries) {
        const uint64_t duration = uint64_t(run.count) * run.value;
        // A run of zero-length samples has no duration for the next test to match, so a sample
        // that starts exactly here is caught first.
        if (run.count > 0 && time == 0) return Saturate<uint32_t>(number);
        // A time below the duration implies a value above 0, so the division never has a zero
        // divisor.
        if (time < duration) return Saturate<uint32_t>(number + time / run.value);
        time -= duration;
        number += run.count;
    }
    return 0;
}

uint32_t SampleTimeTable::MinDelta() const {
    return entries.empty() ? UINT32_MAX : std::ranges::min(entries, {}, &Run::value).value;
}

// The number of samples stays the same, but the moved one takes on the last entry's duration: {1,
// 10}, {5, 20} becomes {6, 20}. An entry that runs out is removed, so no empty run is left in
// front.
void SampleTimeTable::MoveFirstToLast() {
    if (!HasSeveralEntries() || entries.front().count == 0) return;
    ++entries.back().count;
    if (--entries.front().count == 0) entries.erase(entries.begin());
}

int32_t CompositionOffsetTable::SmallestOffset() const {
    return entries.empty() ? 0 : std::ranges::min(entries, {}, &Run::value).value;
}

// Offsets of -5 and 10 become 0 and 15. The difference is taken in 64 bits because two offsets of
// opposite sign can lie further apart than 32 bits hold; such a result is clamped.
void CompositionOffsetTable::Normalize() {
    const int64_t smallest = SmallestOffset();
    for (Run& run : entries) run.value = Saturate<int32_t>(run.value - smallest);
}

// An entry holds from its first chunk up to that of the next entry. With {1, 3} and {3, 2} as
// first chunk and samples per chunk, sample 8 has seven before it; chunks 1 and 2 take six, so it
// is at index 1 of the third chunk: chunk 2 counted from 0, with first sample 7.
std::optional<SampleToChunkTable::Position> SampleToChunkTable::FindSample(uint32_t number) const {
    if (entries.empty()) return std::nullopt;
    if (number < 2) return Position{};

    uint64_t before = number - 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        // The last entry has no successor and is treated as running on without a practical end.
        const uint32_t nextFirst = i + 1 < entries.size() ? entries[i + 1].firstChunk : UINT32_MAX;
        // The min makes an entry whose successor starts earlier cover nothing instead of wrapping
        // around. An entry with 0 samples per chunk covers nothing either, so the divisions below
        // are not reached for it.
        const uint64_t samples = uint64_t(nextFirst - std::min(nextFirst, entry.firstChunk)) * entry.samplesPerChunk;
        if (before < samples) {
            const auto index = uint32_t(before % entry.samplesPerChunk);
            return Position{i, std::max(entry.firstChunk, 1u) - 1 + before / entry.samplesPerChunk, index,
                            number - index};
        }
        before -= samples;
    }
    return std::nullopt;
}

void SampleSizeTable::AddSamples(uint32_t size, uint32_t count) {
    // The total is kept within 32 bits by adding fewer samples than asked for.
    count = std::min(count, UINT32_MAX - sampleCount);
    if (count == 0) return;
    // GetSize prefers the stored bytes, so they are dropped only after the last size has been
    // decoded from them.
    if (!stored.empty()) {
        sizes.resize(sampleCount);
        for (uint32_t i = 0; i < sampleCount; ++i) sizes[i] = GetSize(i);
        stored = {};
    }
    if (sizes.empty() && (size == constantSize || sampleCount == 0)) {
        constantSize = size;
    } else {
        // The first differing size ends the constant form: three samples of 100 plus one of 50
        // become 100, 100, 100, 50. The constant is reset to 0 because WriteStsz takes any other
        // value to mean that there is no array.
        if (sizes.empty()) sizes.assign(sampleCount, std::exchange(constantSize, 0));
        if (count == 1) {
            sizes.push_back(size);
        } else {
            sizes.insert(sizes.end(), count, size);
        }
    }
    sampleCount += count;
}

// The range is cut to the table: of 10 samples, 5 from index 8 sum only the last two. This also
// keeps index + count from overflowing.
uint64_t SampleSizeTable::SumOfSizes(uint32_t index, uint32_t count) const {
    index = std::min(index, sampleCount);
    count = std::min(count, sampleCount - index);
    if (sizes.empty() && stored.empty()) return uint64_t(constantSize) * count;
    uint64_t sum = 0;
    for (uint32_t i = index; i < index + count; ++i) sum += GetSize(i);
    return sum;
}

// With a constant size the first sample speaks for all, and an empty table gives 0.
uint32_t SampleSizeTable::MaxSize() const {
    uint32_t largest = GetSize(0);
    if (!sizes.empty() || !stored.empty()) {
        for (uint32_t i = 1; i < sampleCount; ++i) largest = std::max(largest, GetSize(i));
    }
    return largest;
}

std::vector<uint64_t>& ChunkOffsetTable::Edit() {
    if (!stored.empty()) {
        entries.resize(Count());
        for (size_t i = 0; i < entries.size(); ++i) entries[i] = At(i);
        // Cleared last, since Count() and At() read from these bytes during the loop.
        stored = {};
    }
    return entries;
}

// Goes by the values, not the stored width, so a 'co64' whose offsets all fit in 32 bits needs no
// 64-bit table.
bool ChunkOffsetTable::Needs64Bit() const {
    for (size_t i = 0; i < Count(); ++i) {
        if (At(i) > UINT32_MAX) return true;
    }
    return false;
}

// Takes the first entry that is not below the number, so the entries must ascend for it to be the
// nearest. With 1, 31 and 61, number 40 gives 61, and so does 70.
uint32_t SyncSampleTable::NextSync(uint32_t number) const {
    if (number == 0 || entries.empty()) return number;
    const auto found = std::ranges::find_if(entries, [=](uint32_t sync) { return sync >= number; });
    return found == entries.end() ? entries.back() : *found;
}

// Searches from the back, so 40 among 1, 31 and 61 gives 31.
uint32_t SyncSampleTable::PrevSync(uint32_t number) const {
    if (number == 0 || entries.empty()) return number;
    const auto found = std::find_if(entries.rbegin(), entries.rend(), [=](uint32_t sync) { return sync <= number; });
    return found == entries.rend() ? entries.front() : *found;
}

size_t SyncSampleTable::IndexOf(uint32_t number) const {
    const auto found = std::ranges::find(entries, number);
    return found == entries.end() ? 0 : size_t(found - entries.begin());
}

Status ReadStts(BoxReader& in, SampleTimeTable& table) {
    return ReadRuns(in, table);
}

Status ReadCtts(BoxReader& in, CompositionOffsetTable& table) {
    return ReadRuns(in, table);
}

Status ReadStsc(BoxReader& in, SampleToChunkTable& table) {
    return ReadTable<12>(in, table, [](Bytes bytes) {
        return SampleToChunkTable::Entry{LoadBe<uint32_t>(bytes), LoadBe<uint32_t>(bytes, 4),
                                         LoadBe<uint32_t>(bytes, 8)};
    });
}

Status ReadStsz(BoxReader& in, SampleSizeTable& table) {
    uint32_t count = 0;
    in(table.full, table.constantSize, count);
    // Only a constant size of 0 is followed by an array of sizes.
    if (table.constantSize == 0 && count > 0) {
        if (!in.HasRoomFor(count, 4)) return Status::Malformed;
        table.stored = KeepUntilClose(in.file.io, in.Take(size_t(count) * 4));
    } else if (count > in.file.io.FileSize()) {
        // Without an array the box's length puts no bound on the count. The declared count is
        // kept, but walks get the file's size in bytes as their limit.
        table.walkLimit = uint32_t(in.file.io.FileSize());
        in.file.NoteLoss();
    }
    table.sampleCount = count;
    return Status::Ok;
}

Status ReadStz2(BoxReader& in, SampleSizeTable& table) {
    uint8_t fieldSize = 0;
    uint32_t count = 0;
    in(table.full).ReservedBytes(3)(fieldSize, count);
    if (count == 0) return Status::Ok;
    // The packed fields are rounded up to whole bytes: three 4-bit sizes take (12 + 7) / 8 = 2.
    if (!IsOneOf(fieldSize, 4, 8, 16) || (uint64_t(count) * fieldSize + 7) / 8 > in.Remaining()) {
        return Status::Malformed;
    }
    table.sizes.resize(count);
    table.sampleCount = count;
    for (uint32_t& size : table.sizes) in.Bits(fieldSize, size);
    return Status::Ok;
}

Status ReadStco(BoxReader& in, ChunkOffsetTable& table) {
    return ReadChunkOffsets(in, table, 4);
}

Status ReadCo64(BoxReader& in, ChunkOffsetTable& table) {
    return ReadChunkOffsets(in, table, 8);
}

Status ReadStss(BoxReader& in, SyncSampleTable& table) {
    return ReadTable<4>(in, table, kLoadWord);
}

Status WriteStts(BoxWriter& out, const SampleTimeTable& table) {
    return WriteRuns(out, table);
}

Status WriteCtts(BoxWriter& out, const CompositionOffsetTable& table) {
    return WriteRuns(out, table);
}

Status WriteStsc(BoxWriter& out, const SampleToChunkTable& table) {
    out(table.full).U32Be(table.entries.size());
    for (const auto& entry : table.entries) out(entry.firstChunk, entry.samplesPerChunk, entry.descriptionIndex);
    return Status::Ok;
}

// Sizes read from an 'stz2' come out here as full 32-bit words. Samples that are all of size 0
// still get an array, as a constant of 0 announces one.
Status WriteStsz(BoxWriter& out, const SampleSizeTable& table) {
    out(table.full, table.constantSize, table.sampleCount);
    if (table.constantSize != 0) return Status::Ok;
    for (uint32_t i = 0; i < table.sampleCount; ++i) out.U32Be(table.GetSize(i));
    return Status::Ok;
}

Status WriteChunkOffsets(BoxWriter& out, const ChunkOffsetTable& table) {
    // One offset above 32 bits widens them all, as the entries of a table share one width.
    const size_t size = table.Needs64Bit() ? 8 : 4;
    out(table.full).U32Be(table.Count());
    for (size_t i = 0; i < table.Count(); ++i) out.UBe(table.At(i), size);
    return Status::Ok;
}

Status WriteStss(BoxWriter& out, const SyncSampleTable& table) {
    out(table.full).List(32, table.entries, 4);
    return Status::Ok;
}

}  // namespace KvMetaData::Mp4
