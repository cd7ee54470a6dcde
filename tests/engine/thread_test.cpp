// The thread class: start, stop request, result, timed wait, an exception's text, priority.
#include "platform/thread.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/post_queue.h"
#include "platform/scheduling_text.h"

namespace {

using namespace std::chrono_literals;

// Runs until asked to stop, then returns 7.
class UntilTerminated final : public platform::TThread {
  public:
    std::atomic<bool> started{false};

  protected:
    void Execute() override {
        started = true;
        while (!Terminated()) std::this_thread::yield();
        SetReturnValue(7);
    }
};

// Gives a queue's wake-up when it finishes; runs until asked to stop, then returns or throws.
class WakesOnFinish final : public platform::TThread {
  public:
    WakesOnFinish(platform::TPostQueue& queue, bool throws) : throws_(throws) { WakeOnFinish(&queue); }

  protected:
    void Execute() override {
        while (!Terminated()) std::this_thread::yield();
        if (throws_) throw std::runtime_error("ends");
    }

  private:
    bool throws_;
};

// Sets its result, then ends with what it was given to throw, or returns.
class Throws final : public platform::TThread {
  public:
    explicit Throws(std::function<void()> body) : body_(std::move(body)) {}

  protected:
    void Execute() override {
        SetReturnValue(3);
        body_();
    }

  private:
    std::function<void()> body_;
};

// Asks for time-critical priority and records the policy the thread then really has.
class AsksForPriority final : public platform::TThread {
  public:
    int policy = -1;
    int level = -1;
    int nice = 99;

  protected:
    void Execute() override {
        RaiseToTimeCritical();
#if defined(_WIN32)
        level = GetThreadPriority(GetCurrentThread());
#else
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        level = param.sched_priority;
        nice = getpriority(PRIO_PROCESS, 0);  // this thread's own
#endif
    }
};

// Records the x87 precision the body runs at, and whether an extended sum keeps a bit that a double
// would lose.
class MeasuresPrecision final : public platform::TThread {
  public:
    std::int32_t bits = 0;
    bool keepsExtendedBits = false;

  protected:
    void Execute() override {
        bits = platform::X87PrecisionBits();
        volatile long double one = 1.0L;
        keepsExtendedBits = one + 0x1p-60L != one;
    }
};

TEST(ThreadTest, RunsUntilTheStopRequestAndKeepsItsResult) {
    auto thread = platform::TThread::Start<UntilTerminated>();
    EXPECT_FALSE(thread->WaitFor(1ms)) << "still running";
    EXPECT_FALSE(thread->Finished());
    thread->Terminate();
    EXPECT_TRUE(thread->WaitFor(60s));
    EXPECT_TRUE(thread->Finished());
    EXPECT_TRUE(thread->started);
    EXPECT_EQ(thread->ReturnValue(), 7);
    // The object outlives its body.
    EXPECT_TRUE(thread->WaitFor(0ms));
}

// A front end asleep on the stream's queue sees the thread's end at once: the wake-up comes on every way
// out, and only once the thread counts as finished.
TEST(ThreadTest, FinishingGivesTheQueuesWakeUpAfterTheFlag) {
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "returns");
        platform::TPostQueue queue;
        auto thread = platform::TThread::Start<WakesOnFinish>(queue, throws);
        EXPECT_FALSE(queue.Await(1ms)) << "nothing while it runs";
        thread->Terminate();
        ASSERT_TRUE(queue.Await(60s));
        EXPECT_TRUE(thread->Finished());
        EXPECT_EQ(queue.Deliver(), 0u) << "a wake-up with nothing posted";
        EXPECT_FALSE(queue.Await(0ms)) << "taken by the delivery";
    }
}

TEST(ThreadTest, AnExceptionEndsTheBodyAndIsKeptWithItsText) {
    const struct {
        const char* name;
        std::function<void()> body;
        std::optional<std::string> exception;
    } cases[] = {
        {"returns", [] {}, std::nullopt},
        {"std::exception", [] { throw std::runtime_error("out of words"); }, "out of words"},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"anything else", [] { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto thread = platform::TThread::Start<Throws>(c.body);
        thread->WaitFor();
        EXPECT_TRUE(thread->Finished());
        EXPECT_EQ(thread->Exception(), c.exception);
        EXPECT_EQ(thread->ReturnValue(), 3) << "the result stays the body's";
    }
}

TEST(ThreadTest, DeletingTheOwnerWaitsForTheBody) {
    std::atomic<bool>* started;
    {
        auto thread = platform::TThread::Start<UntilTerminated>();
        started = &thread->started;
        while (!*started) std::this_thread::yield();
        thread->Terminate();
    }  // the body still runs here unless the owner waits; sanitizers catch a use after free
    SUCCEED();
}

#if defined(_WIN32)
TEST(ThreadTest, RecordsThePriorityItGot) {
    auto thread = platform::TThread::Start<AsksForPriority>();
    thread->WaitFor();
    const platform::PriorityGrant grant = thread->GrantedPriority();
    // The call is accepted for a thread of one's own; what it does to the scheduling is the system's.
    EXPECT_EQ(grant.kind, platform::PriorityGrant::Windows);
    EXPECT_EQ(grant.level, THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(thread->level, THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(platform::SchedulingText(grant), "Windows thread priority 15");
}
#else
// Whether this process may use real-time policies whatever its limits (root, or CAP_SYS_NICE).
bool MaySetRealTime() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> 23 & 1) != 0;
    }
    return false;
}

// Also run without CAP_SYS_NICE (see CMakeLists.txt), where the refusal is what is recorded.
TEST(ThreadTest, RecordsThePriorityItGot) {
    auto thread = platform::TThread::Start<AsksForPriority>();
    thread->WaitFor();
    const platform::PriorityGrant grant = thread->GrantedPriority();
    const std::string text = platform::SchedulingText(grant);
    if (grant.kind == platform::PriorityGrant::RealTime) {
        EXPECT_EQ(thread->policy, SCHED_FIFO);
        EXPECT_EQ(thread->level, grant.level);
        EXPECT_GE(grant.level, 1);
        EXPECT_LE(grant.level, platform::kStreamingRealTimeLevel);
        EXPECT_EQ(text, "real-time policy SCHED_FIFO, priority " + std::to_string(grant.level));
    } else {
        // Refused: the normal scheduler, and the stream still runs.
        EXPECT_EQ(thread->policy, SCHED_OTHER);
        ASSERT_TRUE(grant.kind == platform::PriorityGrant::Nice ||
                    grant.kind == platform::PriorityGrant::Normal);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
        const std::string rtprio =
            limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
        EXPECT_EQ(grant.level, thread->nice);
        EXPECT_EQ(text, "normal scheduler, nice " + std::to_string(thread->nice) +
                            " (real-time policy refused, RLIMIT_RTPRIO " + rtprio + ")");
    }
    if (MaySetRealTime()) {
        EXPECT_EQ(grant.kind, platform::PriorityGrant::RealTime) << "CAP_SYS_NICE may use SCHED_FIFO";
    }
}
#endif

// Windows starts a thread at 53-bit precision; the body must run at 64 whatever the thread began with.
TEST(ThreadTest, BodyAndMainThreadRunAtExtendedPrecision) {
    auto thread = platform::TThread::Start<MeasuresPrecision>();
    thread->WaitFor();
    std::printf("x87 precision: main thread at load %d bits, new thread at start %d bits, body %d bits\n",
                platform::MainThreadPrecisionAtLoad(), thread->PrecisionAtStart(), thread->bits);
    EXPECT_EQ(thread->bits, 64);
    EXPECT_TRUE(thread->keepsExtendedBits);
    EXPECT_EQ(platform::X87PrecisionBits(), 64) << "main thread";
}

TEST(ThreadTest, SchedulingTexts) {
    using G = platform::PriorityGrant;
    const struct {
        G grant;
        const char* text;
    } cases[] = {
        {{}, "priority not set yet"},
        {{G::RealTime, 40}, "real-time policy SCHED_FIFO, priority 40"},
        {{G::Nice, -5, 0}, "normal scheduler, nice -5 (real-time policy refused, RLIMIT_RTPRIO 0)"},
        {{G::Normal, 0, G::kRtprioUnlimited},
         "normal scheduler, nice 0 (real-time policy refused, RLIMIT_RTPRIO unlimited)"},
        {{G::Normal, 3}, "normal scheduler, nice 3 (real-time policy refused)"},
        {{G::Windows, 15}, "Windows thread priority 15"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SchedulingText(c.grant), c.text);
}

TEST(ThreadTest, MemoryLockTextsFollowThePriority) {
    using M = platform::MemoryLockGrant;
    const platform::PriorityGrant realTime{platform::PriorityGrant::RealTime, 40};
    const struct {
        M grant;
        const char* text;
    } cases[] = {
        {{}, "real-time policy SCHED_FIFO, priority 40"},
        {{M::Locked, 0, M::kUnlimited}, "real-time policy SCHED_FIFO, priority 40, memory locked"},
        {{M::Refused, 0, 8192},
         "real-time policy SCHED_FIFO, priority 40, memory not locked (RLIMIT_MEMLOCK 8192 KiB)"},
        {{M::Refused, ENOMEM, M::kUnlimited},
         "real-time policy SCHED_FIFO, priority 40, memory not locked (mlockall: Cannot allocate memory)"},
        {{M::NotAvailable},
         "real-time policy SCHED_FIFO, priority 40, memory not locked (not available on this system)"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SchedulingText(realTime, c.grant), c.text);
}

}  // namespace
