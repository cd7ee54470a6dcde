// Every thread of ours is named and takes no asynchronous signal, whichever front end starts it: the
// signals a shell or an interpreter sends go to the front end's own threads.
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/thread_start.h"
#include "stream/dac_thread.h"
#include "tests/engine/stream_fixture.h"

namespace {

using namespace std::chrono_literals;

// The name the system shows for a thread of this process, read where a user would look.
std::string ShownName(pid_t tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

sigset_t CurrentMask() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

bool SameMask(const sigset_t& a, const sigset_t& b) {
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&a, signal) != sigismember(&b, signal)) return false;
    return true;
}

// Records its name and signal mask, then runs until asked to stop, counting its laps: each ends in a
// system call, on whose return a signal open to the thread would be handled.
template <class Name>
class RecordsItsStart final : public platform::TThread {
  public:
    std::atomic<bool> recorded{false};
    std::atomic<int> laps{0};
    std::string name;
    sigset_t mask{};

  protected:
    void Execute() override {
        name = ShownName(CurrentTid());
        mask = CurrentMask();
        recorded.store(true, std::memory_order_release);
        while (!Terminated()) {
            std::this_thread::sleep_for(1ms);
            laps.fetch_add(1, std::memory_order_release);
        }
    }
};

struct Unnamed {};
class Named final : public platform::TThread {
  public:
    static constexpr const char* kThreadName = "dacstream-test";
    std::string name;

  protected:
    void Execute() override { name = ShownName(CurrentTid()); }
};

TEST(ThreadStartTest, ABodyRunsWithTheAsynchronousSignalsBlockedAndTheFaultsOpen) {
    const sigset_t before = CurrentMask();
    auto thread = platform::TThread::Start<RecordsItsStart<Unnamed>>();
    EXPECT_TRUE(SameMask(CurrentMask(), before)) << "the starting thread's mask was changed";
    thread->Terminate();
    thread->WaitFor();
    struct Case {
        int signal;
        const char* name;
        bool blocked;
    };
    const Case cases[] = {
        {SIGINT, "SIGINT", true},     {SIGTERM, "SIGTERM", true},  {SIGHUP, "SIGHUP", true},
        {SIGQUIT, "SIGQUIT", true},   {SIGUSR1, "SIGUSR1", true},  {SIGUSR2, "SIGUSR2", true},
        {SIGALRM, "SIGALRM", true},   {SIGCHLD, "SIGCHLD", true},  {SIGPIPE, "SIGPIPE", true},
        {SIGWINCH, "SIGWINCH", true}, {SIGSEGV, "SIGSEGV", false}, {SIGBUS, "SIGBUS", false},
        {SIGFPE, "SIGFPE", false},    {SIGILL, "SIGILL", false},   {SIGTRAP, "SIGTRAP", false},
        {SIGSYS, "SIGSYS", false},    {SIGABRT, "SIGABRT", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sigismember(&thread->mask, c.signal) == 1, c.blocked) << c.name;
}

std::atomic<bool> handledOnAnotherThread{false};
pthread_t testThread;

void NoteWhereHandled(int) {
    if (!pthread_equal(pthread_self(), testThread)) handledOnAnotherThread.store(true);
}

TEST(ThreadStartTest, AProcessSignalNeverReachesABody) {
    // Open in the starting thread while the body starts, so a body that took the mask from it would
    // take the signal; blocked here once it runs, so that the body is the only thread that could.
    testThread = pthread_self();
    struct sigaction handler {};
    handler.sa_handler = NoteWhereHandled;
    sigemptyset(&handler.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t mask;
    pthread_sigmask(SIG_UNBLOCK, &usr1, &mask);
    auto thread = platform::TThread::Start<RecordsItsStart<Unnamed>>();
    while (!thread->recorded.load(std::memory_order_acquire)) std::this_thread::sleep_for(1ms);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
    // Two more laps of the body: had it the signal open, the kernel would have handed it the signal and
    // the handler would have run on its way back from the sleep.
    const int lapsAtKill = thread->laps.load(std::memory_order_acquire);
    while (thread->laps.load(std::memory_order_acquire) < lapsAtKill + 2 && !handledOnAnotherThread.load())
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(handledOnAnotherThread.load());
    // Still pending for the process, so taken here.
    const timespec wait{5, 0};
    EXPECT_EQ(sigtimedwait(&usr1, nullptr, &wait), SIGUSR1);
    thread->Terminate();
    thread->WaitFor();
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(ThreadStartTest, AThreadShowsItsClassNameOrTheDefault) {
    auto named = platform::TThread::Start<Named>();
    named->WaitFor();
    EXPECT_EQ(named->name, "dacstream-test");
    auto unnamed = platform::TThread::Start<RecordsItsStart<Unnamed>>();
    unnamed->Terminate();
    unnamed->WaitFor();
    EXPECT_EQ(unnamed->name, platform::TThread::kDefaultName);
}

TEST(ThreadStartTest, ANameTooLongToShowIsCut) {
    std::string shown;
    std::thread thread =
        platform::StartNamedThread("dacstream-a-name-too-long", [&] { shown = ShownName(CurrentTid()); });
    thread.join();
    EXPECT_EQ(shown, "dacstream-a-nam");
}

class StreamingThreadTest : public StreamFixture {};

TEST_F(StreamingThreadTest, IsNamedForWhatItDoes) {
    StartStream(0);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        names.push_back(ShownName(std::stoi(task.path().filename().string())));
    StopStream();
    EXPECT_EQ(std::count(names.begin(), names.end(), "dacstream-dac"), 1) << ::testing::PrintToString(names);
}

}  // namespace
