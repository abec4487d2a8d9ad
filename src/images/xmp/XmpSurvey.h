// A quick look at a media file before it is handed to the XMP Toolkit, which is slow to open one, complains on
// standard error and cannot survive every packet.
#pragma once

#include "images/xmp/XmpToolkit.h"
#include "lib/Stream.h"

namespace KvMetaData {

enum class XmpPresence {
    None,    // the toolkit would find nothing that we map
    Likely,  // a packet, or tags of the format that the toolkit turns into one
    Unsafe,  // the file must be kept from the toolkit, or could not be looked through
};

XmpPresence SurveyXmp(CStream& stream, XmpFileFormat format);
/// Asks more than reading does: to rewrite a file the toolkit copies whatever sizes its parts claim.
bool IsSafeToUpdate(CStream& stream, XmpFileFormat format);

}  // namespace KvMetaData
