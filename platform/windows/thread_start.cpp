// Windows has no signals to block: its console's Ctrl+C arrives on a thread the system starts for it. The
// name goes through SetThreadDescription, found at run time since systems before Windows 10 lack it.
#include "platform/thread_start.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

using SetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionCall FindSetThreadDescription() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<SetThreadDescriptionCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
}

}  // namespace

std::thread StartNamedThread(const char* name, std::function<void()> body) {
    std::string ascii(name);
    if (ascii.size() > kThreadNameLength) ascii.resize(kThreadNameLength);
    std::wstring shown(ascii.begin(), ascii.end());
    return std::thread([shown = std::move(shown), body = std::move(body)] {
        if (const SetThreadDescriptionCall describe = FindSetThreadDescription())
            describe(GetCurrentThread(), shown.c_str());
        body();
    });
}

}  // namespace platform
