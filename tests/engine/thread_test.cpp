// The thread class: start, stop request, result, timed wait, silent end on an exception, priority.
#include "thread.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <stdexcept>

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

class Throws final : public platform::TThread {
  protected:
    void Execute() override {
        SetReturnValue(3);
        throw std::runtime_error("out of words");
    }
};

// Asks for time-critical priority and records the policy the thread then really has.
class AsksForPriority final : public platform::TThread {
  public:
    int policy = -1;
    int level = -1;

  protected:
    void Execute() override {
        RaiseToTimeCritical();
#if defined(_WIN32)
        level = GetThreadPriority(GetCurrentThread());
#else
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        level = param.sched_priority;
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

TEST(ThreadTest, AnExceptionEndsTheBodySilently) {
    auto thread = platform::TThread::Start<Throws>();
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(thread->ReturnValue(), 3);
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
}
#else
TEST(ThreadTest, RecordsThePriorityItGot) {
    auto thread = platform::TThread::Start<AsksForPriority>();
    thread->WaitFor();
    const platform::PriorityGrant grant = thread->GrantedPriority();
    if (grant.kind == platform::PriorityGrant::RealTime) {
        EXPECT_EQ(thread->policy, SCHED_FIFO);
        EXPECT_EQ(thread->level, grant.level);
        EXPECT_GE(grant.level, 1);
        EXPECT_LE(grant.level, platform::kStreamingRealTimeLevel);
    } else {
        // Refused: the normal scheduler, and the stream still runs.
        EXPECT_EQ(thread->policy, SCHED_OTHER);
    }
    if (geteuid() == 0) {
        EXPECT_EQ(grant.kind, platform::PriorityGrant::RealTime) << "root may use SCHED_FIFO";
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

}  // namespace
