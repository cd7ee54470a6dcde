/*
 * Finds the module containing the given address, without adding a reference to it, and looks up
 * the named export there. Returns null when either step fails.
 */
#include "platform/exported_symbol.h"

#include <windows.h>

namespace platform {

AnyFunction ExportedFunctionBeside(const void* beside, const char* name) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(beside), &module))
        return nullptr;
    return reinterpret_cast<AnyFunction>(GetProcAddress(module, name));
}

}  // namespace platform
