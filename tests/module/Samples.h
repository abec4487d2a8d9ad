// All files of tests/data, and a way to compare all that is known of a file.
#pragma once

#include "support/Harness.h"

namespace KvMetaData::Testing {

/// The names below tests/data.
std::vector<std::string> SampleNames();

/// The properties of the file and of its streams ("0/BitRate"), with a digest of each binary value. The times of the
/// file system are left out.
Facts AllFacts(const Description& file);

/// Names what differs, in short.
testing::AssertionResult AreSame(const Facts& actual, const Facts& expected);

}  // namespace KvMetaData::Testing
