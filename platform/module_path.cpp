/*
 * Finds the file that the loader mapped an address from: on Windows through the module that holds
 * it, elsewhere through dladdr. Either way the path comes back lexically normal, or empty when no
 * file is known.
 */
#include "platform/module_path.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

std::string ModulePathOf(const void* address) {
    std::string path;
#if defined(_WIN32)
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT looks the module up without adding a reference, so there is nothing to
    // release afterwards.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module))
        return {};
    char name[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(module, name, MAX_PATH);
    // A length of MAX_PATH or more means the name was cut short, so it counts as no path.
    if (length == 0 || length >= MAX_PATH) return {};
    path.assign(name, length);
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    path = info.dli_fname;
#endif
    if (path.empty()) return {};
    return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace platform
