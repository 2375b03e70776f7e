#pragma once

#include <string>
#include <string_view>

namespace orvelle::testing {

// A file of the loopback peers' test certificates (testing/certs in the source tree).
std::string certificateFile(std::string_view name);

// A program of this build: every executable lands in the same bin/ folder as the one running.
std::string siblingProgram(std::string_view name);

}  // namespace orvelle::testing
