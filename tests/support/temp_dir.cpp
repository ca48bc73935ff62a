/*
 * Makes a uniquely named folder, deleted with its contents on destruction.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp writes the final name into `pattern` itself.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "couldn't make a temporary folder";
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, a failed removal doesn't throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testing_support
