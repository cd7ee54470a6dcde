#include "platform/wake_signal.h"

#include <windows.h>

#include <cstdint>
#include <system_error>

namespace platform {
namespace {

HANDLE Event(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// A manual-reset event: it stays set until Clear, as the eventfd stays readable until it is read.
TWakeSignal::TWakeSignal()
    : handle_(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
    if (handle_ == 0)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
}

TWakeSignal::~TWakeSignal() { CloseHandle(Event(handle_)); }

void TWakeSignal::Signal() noexcept { SetEvent(Event(handle_)); }

void TWakeSignal::Clear() noexcept { ResetEvent(Event(handle_)); }

bool TWakeSignal::Wait(std::chrono::milliseconds timeout) noexcept {
    const auto ms = timeout.count() < 0 ? 0 : timeout.count() >= INFINITE ? INFINITE - 1 : timeout.count();
    return WaitForSingleObject(Event(handle_), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

}  // namespace platform
