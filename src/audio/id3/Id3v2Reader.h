// From the frames of an ID3v2 tag to properties.
#pragma once

#include "audio/TagPictures.h"
#include "audio/id3/FrameList.h"

namespace KvMetaData::Id3 {

struct ReadOptions {
    bool mp3DurationDone = false;  // the audio has been measured, which beats the length that the tag states
    bool ignoreCoverArt = false;
};

void ReadId3v2Properties(ID3v2FrameList& frames, const Properties& target, ReadOptions options);

/// Only the values that have frames of their own, without the duration, the pictures and the XMP packet.
void ReadId3v2Values(ID3v2FrameList& frames, const Properties& target);

struct TagPicture {
    PictureKey key;
    uint8_t type;
    FramePicture content;
    const ID3v2Frame* frame;
};

/// The pictures that have an image, numbered as they are reported.
std::vector<TagPicture> ListTagPictures(const ID3v2FrameList& frames);

}  // namespace KvMetaData::Id3
