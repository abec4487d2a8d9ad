#include "mp4tags/lib4pm/Remap.h"

#include <algorithm>

#include "mp4tags/lib4pm/Track.h"

namespace KvMetaData::lib4pm {
namespace {

constexpr uint32_t kSelfContained = 0x1;          // dref entry
constexpr uint32_t kBaseDataOffsetPresent = 0x1;  // tfhd
constexpr uint32_t kDataOffsetPresent = 0x1;      // trun
constexpr uint32_t kAuxiliaryTypePresent = 0x1;   // saio
constexpr size_t kDataReferenceIndexOffset = 6;   // sample entry
constexpr size_t kTableHeaderSize = 8;            // version, flags, count
constexpr const char* kCannotRemap = "file holds offsets that cannot be remapped";

MutableBytes Writable(MutableBytes buffer, Bytes inner) {
    return buffer.subspan(inner.data() - buffer.data(), inner.size());
}

uint32_t FlagsOf(const atom& fullBox) {
    return LoadBe<uint32_t, 3>(fullBox.payload, 1);
}

/// Some writers leave out the flag, and the location too.
bool PointsElsewhere(const atom& reference) {
    return !(FlagsOf(reference) & kSelfContained) &&
           std::ranges::any_of(Slice(reference.payload, kVersionAndFlagsSize), [](uint8_t byte) { return byte != 0; });
}

bool HasExternalMedia(const atom& trak) {
    std::vector<bool> elsewhere(1);  // references count from 1
    walk_atoms_at(trak.payload, {"mdia"_box, "minf"_box, "dinf"_box, "dref"_box}, [&](const atom& dref) {
        walk_counted_entries(dref.payload, [&](const atom& entry) { elsewhere.push_back(PointsElsewhere(entry)); });
    });

    bool external = false;
    bool internal = false;
    walk_atoms_at(trak.payload, {"mdia"_box, "minf"_box, "stbl"_box, "stsd"_box}, [&](const atom& stsd) {
        walk_counted_entries(stsd.payload, [&](const atom& entry) {
            const size_t reference = LoadBe<uint16_t>(entry.payload, kDataReferenceIndexOffset);
            (reference < elsewhere.size() && elsewhere[reference] ? external : internal) = true;
        });
    });
    if (external && internal) throw exception(kCannotRemap);
    return external;
}

/// `meta` is a full box in ISO files and a plain one in QuickTime files.
bool HoldsItemLocations(Bytes metaPayload) {
    payload_reader in(Slice(metaPayload, LoadBe<uint32_t>(metaPayload) == 0 ? kVersionAndFlagsSize : 0));
    bool found = false;
    walk_streamed_atoms(in, in.rest().size(), [&](const box_header& header, uint64_t, atom_reader&) {
        found = header.type == "iloc"_box;
        return !found;
    });
    return found;
}

void WalkAuxiliaryOffsets(Bytes movie, const std::function<void(const atom& stbl, const atom& saio)>& visit) {
    walk_atoms_at(movie, {"trak"_box, "mdia"_box, "minf"_box, "stbl"_box}, [&](const atom& stbl) {
        walk_atoms_at(stbl.payload, {"saio"_box}, [&](const atom& saio) { visit(stbl, saio); });
    });
}

bool PointsInto(const atom& saio, placed_payload movie) {
    payload_reader in(saio.payload);
    const bool wide = read_version(in) != 0;
    if (FlagsOf(saio) & kAuxiliaryTypePresent) in.take(8);
    const be_array offsets(in, read_u32_be(in), wide ? 8 : 4);
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets.at(i) - movie.offset < movie.bytes.size()) return true;
    }
    return false;
}

/// How far behind its base the data of a track fragment begins.
int32_t FirstDataOffset(const atom& traf) {
    std::optional<int32_t> offset;
    walk_atoms_at(traf.payload, {"trun"_box}, [&](const atom& trun) {
        const bool present = FlagsOf(trun) & kDataOffsetPresent;
        if (!offset) offset = present ? static_cast<int32_t>(LoadBe<uint32_t>(trun.payload, kTableHeaderSize)) : 0;
    });
    return offset.value_or(0);
}

}  // namespace

void offset_remapper::patch_field(MutableBytes buffer, Bytes field) const {
    const uint64_t offset = remap_offset(m_layout, load_be(field));
    StoreBe(Writable(buffer, field), field.size() == sizeof(uint32_t) ? qrt::narrow_to_u32(offset) : offset);
}

void offset_remapper::patch_stco(MutableBytes buffer, const atom& table) const {
    const size_t width = table.type == "co64"_box ? 8 : 4;
    const uint64_t count = LoadBe<uint32_t>(table.payload, kVersionAndFlagsSize);
    if (!Fits(kTableHeaderSize, count * width, table.payload.size())) throw exception("invalid stco atom");
    for (size_t i = 0; i < count; ++i) patch_field(buffer, table.payload.subspan(kTableHeaderSize + i * width, width));
}

void offset_remapper::walk_moov_chunk_offsets(MutableBytes movie) {
    walk_atoms_at(movie, {"trak"_box}, [&](const atom& trak) {
        if (HasExternalMedia(trak)) {
            return walk_atoms_at(trak.payload, {"tkhd"_box}, [&](const atom& tkhd) {
                m_externalTracks.insert(read_tkhd(payload_reader(tkhd.payload)));
            });
        }
        walk_atoms_at(trak.payload, {"mdia"_box, "minf"_box, "stbl"_box}, [&](const atom& stbl) {
            walk_child_atoms(stbl.payload, [&](const atom& table) {
                if (table.type == "stco"_box || table.type == "co64"_box) patch_stco(movie, table);
            });
        });
    });
}

void offset_remapper::patch_traf(MutableBytes buffer, const atom& traf) const {
    const auto distance = static_cast<uint64_t>(int64_t{FirstDataOffset(traf)});
    walk_atoms_at(traf.payload, {"tfhd"_box}, [&](const atom& tfhd) {
        payload_reader in(after_version_and_flags(tfhd.payload));
        if (!(FlagsOf(tfhd) & kBaseDataOffsetPresent) || m_externalTracks.contains(read_u32_be(in))) return;

        // The base itself may lie anywhere, even at 0: it has to move as far as the data does.
        const Bytes field = in.take(sizeof(uint64_t));
        const auto data = find_new_offset(m_layout, load_be(field) + distance);
        if (!data) return patch_field(buffer, field);
        if (static_cast<int64_t>(*data - distance) < 0) throw exception(kCannotRemap);
        StoreBe(Writable(buffer, field), *data - distance);
    });
}

void offset_remapper::patch_tfra(MutableBytes buffer, const atom& tfra) const {
    payload_reader in(tfra.payload);
    const size_t width = read_version(in) == 1 ? 8 : 4;
    read_u32_be(in);  // track ID
    const uint32_t lengths = read_u32_be(in);
    const size_t numbersSize = (lengths >> 4 & 3) + (lengths >> 2 & 3) + (lengths & 3) + 3;  // traf, trun, sample
    for (uint32_t left = read_u32_be(in); left > 0; --left) {
        in.take(width);  // time
        patch_field(buffer, in.take(width));
        in.take(numbersSize);
    }
}

void offset_remapper::patch_fragment_box(MutableBytes box) const {
    payload_reader in(box);
    walk_child_atoms(read_atom(in).payload, [&](const atom& child) {
        if (child.type == "traf"_box) patch_traf(box, child);
        if (child.type == "tfra"_box) patch_tfra(box, child);
    });
}

void check_relayout_possible(file_reader& file, const box_layout_list& layout, Bytes movie) {
    const auto check = [](const atom& box) {
        if (box.type == "cmov"_box || (box.type == "meta"_box && HoldsItemLocations(box.payload))) {
            throw exception(kCannotRemap);
        }
    };
    walk_child_atoms(movie, check);
    WalkAuxiliaryOffsets(movie, [](const atom&, const atom&) { throw exception(kCannotRemap); });
    for (const box_layout& box : layout) {
        if (box.type == "meta"_box) walk_child_atoms(load_box(file, box), check);
    }
}

void check_auxiliary_data_stays(placed_payload oldMovie, placed_payload newMovie) {
    size_t mustStay = 0;
    WalkAuxiliaryOffsets(oldMovie.bytes, [&](const atom& stbl, const atom& saio) {
        if (PointsInto(saio, oldMovie)) mustStay = stbl.whole.data() + stbl.whole.size() - oldMovie.bytes.data();
    });
    if (mustStay == 0) return;
    if (oldMovie.offset != newMovie.offset ||
        !Equal(oldMovie.bytes.first(mustStay), Slice(newMovie.bytes, 0, mustStay))) {
        throw exception(kCannotRemap);
    }
}

}  // namespace KvMetaData::lib4pm
