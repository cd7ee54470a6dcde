// Ctrl+C, Ctrl+Break and closing the console, through SetConsoleCtrlHandler. The system calls the handler
// on a thread of its own; the handler only counts the request, which the main thread takes, so the stream
// is stopped where the POSIX build stops it. Closing the console ends the process once the handler
// returns, so for that one the handler waits (within the system's grace of about 5 s) until the tool has
// stopped the stream and let go of the requests.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <vector>

#include "cli/stop_signals.h"

namespace cli {
namespace {

// How long a console close waits for the stop: the drain's second and some, inside the system's grace.
constexpr DWORD kCloseGraceMs = 4000;

class WindowsStopSignals;
std::atomic<WindowsStopSignals*> active{nullptr};

class WindowsStopSignals final : public StopSignals {
  public:
    WindowsStopSignals()
        : requests_(CreateSemaphoreW(nullptr, 0, 1 << 20, nullptr)),
          released_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (requests_ == nullptr || released_ == nullptr) Fail("cannot make the stop request objects");
        active.store(this, std::memory_order_release);
        if (!SetConsoleCtrlHandler(&Handler, TRUE)) Fail("cannot take the console's stop requests");
    }

    ~WindowsStopSignals() override {
        SetConsoleCtrlHandler(&Handler, FALSE);
        active.store(nullptr, std::memory_order_release);
        SetEvent(released_);  // a console close waiting in the handler may end the process now
        // The handler thread of a close may still hold the handles; the process ends with it anyway.
    }

    bool Wait(std::chrono::milliseconds timeout) override {
        // A negative wait would turn into an endless one as a DWORD: it is a look without waiting.
        switch (
            WaitForSingleObject(requests_, static_cast<DWORD>(std::max<std::int64_t>(timeout.count(), 0)))) {
            case WAIT_OBJECT_0:
                return true;
            case WAIT_TIMEOUT:
                return false;
            default:
                Fail("cannot wait for the stop requests");
        }
    }

    bool WaitOrWoken(std::chrono::milliseconds timeout, std::span<const std::intptr_t> wakes) override {
        // The requests first: a wait that finds both ready takes the request.
        std::vector<HANDLE> handles{requests_};
        for (const std::intptr_t wake : wakes) handles.push_back(reinterpret_cast<HANDLE>(wake));
        const DWORD result = WaitForMultipleObjects(
            static_cast<DWORD>(handles.size()), handles.data(), FALSE,
            static_cast<DWORD>(std::clamp<std::int64_t>(timeout.count(), 0, INFINITE - 1)));
        if (result == WAIT_OBJECT_0) return true;
        if (result == WAIT_TIMEOUT || (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()))
            return false;
        Fail("cannot wait for the stop requests");
    }

  private:
    [[noreturn]] static void Fail(const char* what) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
    }

    static BOOL WINAPI Handler(DWORD event) {
        WindowsStopSignals* self = active.load(std::memory_order_acquire);
        if (self == nullptr) return FALSE;  // the system's default: end the process
        switch (event) {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
                ReleaseSemaphore(self->requests_, 1, nullptr);
                return TRUE;
            case CTRL_CLOSE_EVENT:
            case CTRL_LOGOFF_EVENT:
            case CTRL_SHUTDOWN_EVENT:
                ReleaseSemaphore(self->requests_, 1, nullptr);
                WaitForSingleObject(self->released_, kCloseGraceMs);
                return TRUE;
            default:
                return FALSE;
        }
    }

    HANDLE requests_;  // one count per stop request not yet taken
    HANDLE released_;  // set when the tool no longer takes requests
};

}  // namespace

std::unique_ptr<StopSignals> TakeStopSignals() { return std::make_unique<WindowsStopSignals>(); }

std::string StopRequestsHelp() {
    return "Ctrl+C, Ctrl+Break or closing the console, or for --seconds; a second Ctrl+C cuts the final "
           "drain "
           "short.";
}

}  // namespace cli
