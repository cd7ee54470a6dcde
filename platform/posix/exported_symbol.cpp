#include "platform/exported_symbol.h"

#include <dlfcn.h>

namespace platform {

AnyFunction ExportedFunctionBeside(const void* beside, const char* name) {
    // The global scope holds every library bound at load; the symbol counts only if it lives in the same
    // file as `beside`. No dlopen: the library is already there.
    Dl_info library{}, found{};
    if (dladdr(beside, &library) == 0) return nullptr;
    void* symbol = dlsym(RTLD_DEFAULT, name);
    if (symbol == nullptr || dladdr(symbol, &found) == 0 || found.dli_fbase != library.dli_fbase)
        return nullptr;
    return reinterpret_cast<AnyFunction>(symbol);
}

}  // namespace platform
