/*
 * Asks dladdr for the file that holds the address and returns its normalized path. No match or an
 * empty name gives an empty string.
 */
#include "platform/module_path.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') return {};
    return std::filesystem::path(info.dli_fname).lexically_normal().string();
}

}  // namespace platform
