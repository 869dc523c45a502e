#pragma once
// A file of the source tree named from its top ("app/e2e/tests/data/..."), for tests that
// read their fixtures or start the scripts kept beside them.

#include <string>

namespace quenvail::testsupport {

inline std::string SourcePath(const std::string& relative) { return std::string(QUENVAIL_SOURCE_DIR) + "/" + relative; }

}  // namespace quenvail::testsupport
