// Builds the headers that no encoder at hand writes, or writes only one way.
#pragma once

#include <functional>

#include "support/Builders.h"

namespace KvMetaData::Testing {

using Fields = std::function<void(BitWriter&)>;

/// A start code, the unit's header, the fields and a stop bit, with escape bytes where they are due.
inline ByteVector NalUnit(std::string_view headerHex, BitWriter fields) {
    ByteVector unit = Join({Hex("00 00 01"), Hex(headerHex)});
    // Two zero bytes before a value of 3 or less could be taken for a start code, so a 3 goes
    // between them: 00 00 01 becomes 00 00 03 01. The count starts again after the 3, and the byte
    // itself then counts.
    int zeros = 0;
    for (const uint8_t byte : fields.Flag(true).Take()) {
        if (zeros == 2 && byte <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

// The default is 120 by 68 macroblocks, 1920 by 1088 pixels. Cropping counts in steps of two lines
// for frames in 4:2:0, so a cropBottom of 4 gives 1080.
struct AvcSps {
    uint8_t profile = 66;
    uint8_t level = 41;
    uint32_t chromaFormat = 1;
    uint32_t scalingLists = 0;
    // Writes the order type and whatever that type needs after it; type 2 needs nothing more.
    Fields pictureOrder = [](BitWriter& out) { out.Ue(2); };
    uint32_t macroblocksAcross = 120;
    uint32_t mapUnitsDown = 68;
    bool frames = true;
    uint32_t cropBottom = 0;
    uint8_t aspectIdc = 0;  // 0: none is given
    uint32_t timeScale = 0;
    bool picStruct = false;

    ByteVector Unit() const {
        BitWriter out;
        out.Put(8, profile).Put(8, 0).Put(8, level).Ue(0);
        // The syntax has these fields only for the higher profiles, so at the default profile 66
        // chromaFormat and scalingLists have no effect.
        if (profile >= 100) {
            out.Ue(chromaFormat).Put(chromaFormat == 3, 0).Ue(2).Ue(2).Flag(false).Flag(scalingLists > 0);
            // Scales start at 8: 5 makes 13 and -13 makes 0, which ends a list after two codes. A
            // reader that expects 16 values or more loses its place.
            for (uint32_t list = 0; list < scalingLists; ++list) out.Flag(true).Se(5).Se(-13);
        }
        pictureOrder(out.Ue(0));
        // Sizes are stored less one. Interlaced coding needs one bit more, and Put with a width of
        // 0 or 1 writes it only then.
        out.Ue(1).Flag(false).Ue(macroblocksAcross - 1).Ue(mapUnitsDown - 1).Flag(frames).Put(!frames, 0).Flag(true);
        out.Flag(true).Ue(0).Ue(0).Ue(0).Ue(cropBottom);
        out.Flag(true).Flag(aspectIdc != 0).Put(aspectIdc != 0 ? 8 : 0, aspectIdc).Put(3, 0).Flag(timeScale != 0);
        // One unit in a tick of 1/timeScale. A tick is a field, so a timeScale of 50 means 25
        // frames per second.
        if (timeScale != 0) out.Put(32, 1).Put(32, timeScale).Flag(true);
        return NalUnit("67", out.Put(2, 0).Flag(picStruct).Flag(false));
    }
};

inline ByteVector AvcPpsAndSlice() {
    return Hex("00 00 01 68 CE 38 80  00 00 01 65 88 84 21");
}

// The height of 584 less the cropping of 4 steps of two lines gives 576. A function left null
// clears the flag for its part and writes nothing else.
struct HevcSpsFields {
    uint8_t profile = 1;
    uint32_t chromaFormat = 1;
    uint32_t width = 720;
    uint32_t height = 584;
    uint32_t cropBottom = 4;
    Fields scalingLists = nullptr;
    Fields shortTermSets = [](BitWriter& out) { out.Ue(0); };
    uint32_t longTermPictures = 0;
    uint8_t aspectIdc = 1;
    uint8_t transfer = 1;
    Fields hrd = nullptr;

    ByteVector Unit() const {
        BitWriter out;
        out.Put(8, 1).Put(8, profile).Put(32, 0).Put(48, 0).Put(8, 123).Ue(0);
        out.Ue(chromaFormat).Put(chromaFormat == 3, 0).Ue(width).Ue(height).Flag(true).Ue(0).Ue(0).Ue(0).Ue(cropBottom);
        // A single set bit is the Exp-Golomb code of zero, so the nine bits of 0x1FF are nine
        // fields with the value 0.
        out.Ue(0).Ue(0).Ue(0).Flag(false).Put(9, 0x1FF).Flag(bool(scalingLists));
        if (scalingLists) scalingLists(out.Flag(true));
        shortTermSets(out.Put(3, 0));
        out.Flag(true).Ue(longTermPictures);
        // Four bits of picture order, the fewest that the zero written earlier allows, and one
        // flag.
        for (uint32_t i = 0; i < longTermPictures; ++i) out.Put(5, 0x1F);
        out.Put(2, 0).Flag(true).Flag(true).Put(8, aspectIdc).Flag(false);
        out.Flag(true).Put(4, 0).Flag(true).Put(8, 9).Put(8, transfer).Put(8, 9).Put(5, 0);
        out.Flag(true).Put(32, 1).Put(32, 50).Flag(false).Flag(bool(hrd));
        if (hrd) hrd(out);
        return NalUnit("42 01", out.Put(2, 0));
    }
};

struct MpegSequence {
    uint32_t width = 720;
    uint32_t height = 576;
    uint32_t aspectCode = 1;
    uint32_t bitRateValue = 2500;
    bool matrices = false;
    bool mpeg2 = true;
    uint32_t bitRateExtension = 0;
    uint32_t frameRateN = 0;
    uint32_t displayWidth = 0;

    ByteVector Units() const {
        BitWriter out;
        // Only 12 bits of the width and height fit here. The extension below carries the two bits
        // above them, so sizes from 4,096 on need mpeg2.
        out.Put(32, 0x1B3).Put(12, width).Put(12, height).Put(4, aspectCode).Put(4, 3);
        out.Put(18, bitRateValue).Flag(true).Put(11, 0);
        // Two flags, for the intra and the non-intra matrix, each followed by its 64 bytes if set.
        // The start codes behind them stay on byte boundaries only because the fields add up.
        for (int matrix = 0; matrix < 2; ++matrix) {
            out.Flag(matrices);
            for (int i = 0; matrices && i < 64; ++i) out.Put(8, 16);
        }
        if (mpeg2) {
            out.Put(32, 0x1B5).Put(4, 1).Put(8, 0x48).Flag(true).Put(2, 1).Put(2, width >> 12).Put(2, height >> 12);
            out.Put(12, bitRateExtension).Flag(true).Put(9, 0).Put(2, frameRateN).Put(5, 0);
        }
        // The display width goes into an extension of its own, which is independent of the
        // sequence extension.
        if (displayWidth != 0) out.Put(32, 0x1B5).Put(8, 0x20).Put(14, displayWidth).Flag(true).Put(14, height);
        return out.Take();
    }
};

inline ByteVector MpegGroup(uint32_t minutes, uint32_t pictures = 0) {
    // The fields after the start code fill exactly 32 bits; the 64 in the last seven sets the
    // first of them, which marks the group as closed.
    return BitWriter().Put(32, 0x1B8).Put(6, 0).Put(6, minutes).Flag(true).Put(6, 0).Put(6, pictures).Put(7, 64).Take();
}

inline ByteVector MpegPicture(uint32_t codingType) {
    return BitWriter().Put(32, 0x100).Put(10, 0).Put(3, codingType).Put(16, 0xFFFF).Put(11, 0x700).Take();
}

// The default rate is 30000/1001, about 29.97 pictures per second. The increment takes 15 bits
// because the resolution of 30,000 needs that many.
struct Mpeg4Vol {
    uint32_t aspectCode = 1;
    bool vbv = false;
    uint32_t shape = 0;
    uint32_t resolution = 30000;
    unsigned incrementBits = 15;  // 0: the rate is not fixed
    uint32_t increment = 1001;
    uint32_t width = 720;

    ByteVector Units() const {
        BitWriter out;
        out.Put(32, 0x100).Put(32, 0x120).Put(9, 17).Flag(false).Put(4, aspectCode).Flag(vbv);
        if (vbv) out.Put(4, 5).Put(16, 3).Put(16, 1).Put(16, 9).Put(15, 9).Put(16, 9);
        out.Put(2, shape).Flag(true).Put(16, resolution).Flag(true).Flag(incrementBits != 0);
        // With incrementBits 0 the flag before it is clear and Put writes no bits, so the fields
        // behind move up.
        out.Put(incrementBits, increment).Flag(true).Put(13, width).Flag(true).Put(13, 576).Flag(true).Put(8, 0x7F);
        return out.Take();
    }
};

struct Vc1Sequence {
    uint32_t profile = 3;
    bool display = true;
    uint32_t aspectCode = 1;
    Fields frameRate = [](BitWriter& out) { out.Flag(false).Put(8, 2).Put(4, 1); };
    bool hrd = false;

    ByteVector Unit() const {
        BitWriter out;
        // Sizes are stored as half the size less one: 959 and 539 mean 1920 by 1080. The display
        // size below is stored less one only, so it is 1440 by 810.
        out.Put(2, profile).Put(3, 3).Put(2, 1).Put(9, 0x1FE).Put(12, 959).Put(12, 539).Put(6, 2).Flag(display);
        if (display) {
            frameRate(out.Put(14, 1439).Put(14, 809).Flag(true).Put(4, aspectCode).Flag(true));
            out.Flag(false);
        }
        out.Flag(hrd);
        // Two buckets, each with 16 bits of rate and 16 of buffer size. The second rate is (31249
        // + 1) * 2^(6 + 2) = 8,000,000 bits per second.
        if (hrd) out.Put(5, 2).Put(4, 2).Put(4, 1).Put(32, 0x11111111).Put(16, 31249).Put(16, 0x1111);
        return NalUnit("0F", out);
    }

    ByteVector EntryPoint(uint32_t codedWidth = 0) const {
        BitWriter out;
        // One byte of fullness for each of the two buckets, so the entry point must come from the
        // same object as the sequence header. Without that header's hrd flag a reader could not
        // tell that these bits are there.
        out.Put(13, 0x904).Put(hrd ? 16 : 0, 0x1111).Flag(codedWidth != 0);
        if (codedWidth != 0) out.Put(12, codedWidth).Put(12, 359);
        return NalUnit("0E", out.Put(2, 0));
    }
};

}  // namespace KvMetaData::Testing
