// The file that the dynamic loader mapped a piece of code from: which library a call really reaches.
#pragma once

#include <string>

namespace platform {

// The path of the loaded library or program that holds address, as the loader found it (lexically
// normal: "bin/../lib" reads "lib"); empty if the loader knows no file for it.
std::string ModulePathOf(const void* address);

}  // namespace platform
