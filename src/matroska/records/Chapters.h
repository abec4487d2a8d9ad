// The records of the Chapters element. Atoms inside atoms are skipped.
#pragma once

#include <vector>

#include "matroska/ebml/Walk.h"

namespace KvMetaData::Matroska {

struct MkvChapterDisplay : EbmlMaster<0x80> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, string, language, country); }

    EbmlStringElement string{0x85};
    EbmlStringElement language{0x437C};
    EbmlStringElement country{0x437E};
};

// One chapter. Its times are in nanoseconds and not in the segment's ticks, so they must not be
// multiplied by NanosecondsPerTick(): 90'000'000'000 is a minute and a half.
struct MkvChapterAtom : EbmlMaster<0xB6> {
    bool Parse(EbmlReader& reader) {
        return ParseChildren(*this, reader, uid, timeStart, timeEnd, flagHidden, flagEnabled, segmentUid,
                             segmentEditionUid, displays);
    }

    EbmlUIntElement uid{0x73C4};
    EbmlUIntElement timeStart{0x91};
    EbmlUIntElement timeEnd{0x92};
    EbmlUIntElement flagHidden{0x98};
    // The format's default is 1, so the value alone does not tell what an absent flag means;
    // IsPresent() does.
    EbmlUIntElement flagEnabled{0x4598};
    EbmlBinaryElement segmentUid{0x6E67};
    EbmlBinaryElement segmentEditionUid{0x6EBC};
    std::vector<MkvChapterDisplay> displays;
};

struct MkvEditionEntry : EbmlMaster<0x45B9> {
    bool Parse(EbmlReader& reader) {
        return ParseChildren(*this, reader, uid, flagHidden, flagDefault, flagOrdered, atoms);
    }

    EbmlUIntElement uid{0x45BC};
    EbmlUIntElement flagHidden{0x45BD};
    EbmlUIntElement flagDefault{0x45DB};
    // The atoms of an ordered edition play in the order in which they are listed, so `atoms` has
    // to keep the order of the file and not be sorted by time.
    EbmlUIntElement flagOrdered{0x45DD};
    std::vector<MkvChapterAtom> atoms;
};

struct MkvChapters : EbmlMaster<0x1043A770> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, editions); }

    std::vector<MkvEditionEntry> editions;
};

}  // namespace KvMetaData::Matroska
