// Every thread of ours carries its name on Windows too, where a debugger or a crash dump shows it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/thread.h"
#include "platform/thread_start.h"

namespace {

using GetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PWSTR*);

GetThreadDescriptionCall FindGetThreadDescription() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<GetThreadDescriptionCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetThreadDescription")));
}

// The calling thread's name as the system keeps it, in ASCII.
std::string ShownName() {
    PWSTR description = nullptr;
    if (FAILED(FindGetThreadDescription()(GetCurrentThread(), &description))) return "(none)";
    const std::wstring wide(description);
    LocalFree(description);
    return std::string(wide.begin(), wide.end());
}

class Named final : public platform::TThread {
  public:
    static constexpr const char* kThreadName = "dacstream-test";
    std::string name;

  protected:
    void Execute() override { name = ShownName(); }
};

TEST(ThreadStartTest, AThreadShowsItsClassNameAndALongNameIsCut) {
    if (FindGetThreadDescription() == nullptr) GTEST_SKIP() << "this system keeps no thread names";
    auto named = platform::TThread::Start<Named>();
    named->WaitFor();
    EXPECT_EQ(named->name, "dacstream-test");
    std::string shown;
    std::thread thread =
        platform::StartNamedThread("dacstream-a-name-too-long", [&] { shown = ShownName(); });
    thread.join();
    EXPECT_EQ(shown, "dacstream-a-nam");
}

}  // namespace
