// The library's numbering of the boxes that it understands. The high part of an id tells the level in the tree.
#pragma once

namespace KvMetaData::Mp4 {

enum class BoxId {
    Ftyp = 0x01,
    Moov = 0x02,
    Moof = 0x03,
    Mdat = 0x05,
    Profile = 0x08,

    Cmov = 0x80,
    Iods = 0x81,
    Mvhd = 0x82,
    Mvex = 0x84,
    Udta = 0x89,
    UserMetadata = 0x8A,

    Tkhd = 0x100,
    Tref = 0x101,
    Edts = 0x102,
    Mdia = 0x103,
    Trex = 0x105,  // kept in 'mvex'; see FindTrackExtends
    Mtdf = 0x109,
    Mtdt = 0x10A,
    Chpl = 0x10B,
    Tags = 0x10C,
    Meta = 0x10D,
    Vxrm = 0x10E,

    Elst = 0x200,
    Mdhd = 0x201,
    Hdlr = 0x202,
    Minf = 0x203,

    Vmhd = 0x400,
    Smhd = 0x401,
    Hmhd = 0x402,
    Nmhd = 0x403,
    Dinf = 0x40B,
    Stbl = 0x40C,

    Dref = 0x800,
    Stsd = 0x801,
    Stts = 0x802,
    Ctts = 0x803,
    Stsc = 0x804,
    Stsz = 0x805,
    Stz2 = 0x806,
    Stco = 0x807,
    Co64 = 0x808,
    Stss = 0x809,

    Esds = 0x1000,
    AvcC = 0x1001,
    Compatibility = 0x1002,
    Btrt = 0x1003,
    D263 = 0x1004,
    Damr = 0x1005,
    Dawp = 0x1006,
    Devc = 0x1007,
    Dqcp = 0x1008,
    Dsmv = 0x1009,
    Dac3 = 0x100A,
    Dvc1 = 0x100B,
    Fiel = 0x100C,
    Dec3 = 0x100D,
    Ftab = 0x100E,
    Pasp = 0x100F,
    MvcC = 0x1010,
    Enda = 0x1011,
    Ddts = 0x1012,
    Alac = 0x1013,
    Chan = 0x1014,
    HvcC = 0x1015,
};

}  // namespace KvMetaData::Mp4
