// Puts a new movie box and XMP box into a file.
#pragma once

#include "mp4tags/lib4pm/Layout.h"

namespace KvMetaData::lib4pm {

struct movie_position {
    uint64_t offset = 0;
    uint64_t size = 0;      // of the whole box
    uint64_t file_end = 0;  // the end of the last top-level box
};

struct movie_replacement {
    movie_position position;  // of the old box; afterwards of the new one
    Bytes old_payload;
    ByteVector payload;  // a relayout corrects its chunk offsets
    Bytes xmp_packet;    // empty for none
};

/// Before the first `mdat`: in free space when that suits, otherwise in a complete new file that the server keeps.
/// The source is not changed then.
void place_movie_box(file_reader_writer& file, temporary_file_server& server, movie_replacement& movie);

/// In the file itself, where no media data move: a movie box at the end over the free space that holds it when the new
/// boxes fit there, else behind the end of the file.
void place_movie_box_last(file_reader_writer& file, movie_replacement& movie);

}  // namespace KvMetaData::lib4pm
