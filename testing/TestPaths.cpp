#include "testing/TestPaths.h"

#include <filesystem>

// The one file that knows where the source tree is: a path in a compile flag would make every file that
// sees it miss the compiler cache in a clone elsewhere.
#ifndef ORVELLE_TESTING_CERT_DIR
#error "ORVELLE_TESTING_CERT_DIR must name testing/certs"
#endif

namespace orvelle::testing {

std::string certificateFile(std::string_view name) {
    return std::string(ORVELLE_TESTING_CERT_DIR "/") + std::string(name);
}

std::string siblingProgram(std::string_view name) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / name).string();
}

}  // namespace orvelle::testing
