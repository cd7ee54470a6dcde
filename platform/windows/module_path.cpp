/*
 * Returns the lexically normalized file path of the module holding an address. Gives an empty
 * string when the module or its name cannot be obtained.
 */
#include "platform/module_path.h"

#include <windows.h>

#include <filesystem>

namespace platform {

std::string ModulePathOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module))
        return {};
    char name[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(module, name, MAX_PATH);
    // A length of MAX_PATH means the name was cut short, so a truncated path is never returned.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::filesystem::path(std::string(name, length)).lexically_normal().string();
}

}  // namespace platform
