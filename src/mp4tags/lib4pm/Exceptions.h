// The failures of the tag library.
#pragma once

#include "mp4tags/qrt/Exceptions.h"

namespace KvMetaData::lib4pm {

/// A fault in the format. The readers of optional tag boxes contain it; elsewhere it ends the open or the save.
struct exception : qrt::fixed_exception {
    using fixed_exception::fixed_exception;
};

struct exception_out_of_range : exception {
    exception_out_of_range() : exception("array access out of range") {}
};

struct exception_invalid_timescale : exception {
    exception_invalid_timescale() : exception("invalid time scale value") {}
};

/// Deliberately no `exception`: a file that ends too early is not one bad box.
struct exception_truncation : qrt::fixed_exception {
    exception_truncation() : fixed_exception("Incomplete Data") {}
};

/// A file without a movie box, or with one that reaches past its end.
struct exception_no_movie : qrt::fixed_exception {
    exception_no_movie() : fixed_exception("moov box not found") {}
};

template <typename Array>
auto& checked_at(Array& array, size_t index) {
    if (index >= array.size()) throw exception_out_of_range();
    return array[index];
}

}  // namespace KvMetaData::lib4pm
