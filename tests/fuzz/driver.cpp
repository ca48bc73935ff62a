// Runs the fuzz target over the files and folders named on the command line, for builds without
// libFuzzer: each file is one input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

// Defined by the fuzz target this driver is linked with; C linkage keeps the name the same on both
// sides.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// False means the file could not be opened. An empty file is still an input, of size 0.
bool run_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                // Subfolders are not entered, and a file that can't be opened is left out of the
                // count; a path named directly that can't be opened ends the run with status 1.
                if (entry.is_regular_file() && run_file(entry.path())) ++inputs;
            }
        } else if (run_file(path)) {
            ++inputs;
        } else {
            std::cerr << "fuzz driver: can't read " << path << "\n";
            return 1;
        }
    }
    std::cout << inputs << " inputs read\n";
    return 0;
}
