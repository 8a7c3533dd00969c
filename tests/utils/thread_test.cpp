// Tests of threads and mutexes: exclusion, start and join, thread identity, the null-function check and
// the end of a process whose thread the platform refuses. Depends on kestrelengine/thread.h, GoogleTest
// death tests and the test platform layer (child runs, an address-space limit).
#include "kestrelengine/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "test_platform.h"

namespace {

using Norvo::Mutex;
using Norvo::MutexLock;
using Norvo::Thread;

struct SharedCounter {
    Mutex mutex;
    long value = 0;
};

const int kIncrements = 1000000;

void incrementMany(void* p) {
    SharedCounter* c = static_cast<SharedCounter*>(p);
    for (int i = 0; i < kIncrements; ++i) {
        MutexLock lock(c->mutex);
        // Read, pause the compiler's view, write: without exclusion updates get lost.
        long v = c->value;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        c->value = v + 1;
    }
}

TEST(Mutex, TwoThreadsIncrementingUnderTheLockLoseNothing) {
    SharedCounter counter;
    Thread a(incrementMany, &counter);
    Thread b(incrementMany, &counter);
    a.join();
    b.join();
    EXPECT_EQ(2L * kIncrements, counter.value);
}

struct Handoff {
    Mutex mutex;
    std::atomic<bool> entered{false};
};

void lockAndMark(void* p) {
    Handoff* h = static_cast<Handoff*>(p);
    MutexLock lock(h->mutex);
    h->entered = true;
}

TEST(Mutex, SecondLockerWaitsForUnlock) {
    Handoff h;
    h.mutex.lock();
    Thread t(lockAndMark, &h);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(h.entered.load()) << "the thread got the lock while it was held";
    h.mutex.unlock();
    t.join();
    EXPECT_TRUE(h.entered.load());
}

void setFlag(void* p) {
    static_cast<std::atomic<int>*>(p)->store(42);
}

void doNothing(void*) {}

TEST(Thread, RunsFunctionWithUserPointerAndJoinsTwiceHarmlessly) {
    std::atomic<int> flag{0};
    Thread t(setFlag, &flag);
    t.join();
    EXPECT_EQ(42, flag.load());
    t.join();  // already joined: nothing happens, the released thread is not touched again
}

TEST(Thread, JoinOfAnEndedThreadReturns) {
    Thread t(doNothing, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.join();
    t.join();
}

TEST(Thread, StartedThreadAssignedIntoDefaultMemberIsJoinedThroughIt) {
    std::atomic<int> flag{0};
    Thread member;
    member = Thread(setFlag, &flag);  // member-wise copy of a temporary, as an owner does it
    member.join();
    EXPECT_EQ(42, flag.load());
}

struct IdProbe {
    std::atomic<int>* arrived;
    uintptr_t first = 0;
    uintptr_t second = 0;
};

void recordId(void* p) {
    IdProbe* probe = static_cast<IdProbe*>(p);
    probe->first = Norvo::currentThreadId();
    probe->arrived->fetch_add(1);
    // Stay alive until the other probe has recorded its id too.
    while (probe->arrived->load() < 2) std::this_thread::yield();
    probe->second = Norvo::currentThreadId();
}

TEST(CurrentThreadId, StableWithinAThreadAndDistinctBetweenLiveThreads) {
    std::atomic<int> arrived{0};
    IdProbe a{&arrived}, b{&arrived};
    Thread ta(recordId, &a);
    Thread tb(recordId, &b);
    ta.join();
    tb.join();
    const uintptr_t mainId = Norvo::currentThreadId();
    EXPECT_EQ(mainId, Norvo::currentThreadId());
    EXPECT_EQ(a.first, a.second);
    EXPECT_EQ(b.first, b.second);
    EXPECT_NE(a.first, b.first);
    EXPECT_NE(mainId, a.first);
    EXPECT_NE(mainId, b.first);
}

TEST(ThreadDeathTest, NullFunctionFailsTheFuncAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Thread(nullptr, nullptr), NorvoTest::standardAssertionReport("func"));
}

// With too little address space left for a thread's stack, starting one ends the process by abort()
// with the one line that names what the platform refused and why.
TEST(ThreadDeathTest, ThreadThePlatformCannotStartEndsTheProcessWithOneLine) {
    const NorvoTest::ChildResult child = NorvoTest::runInChild([] {
        std::string why;
        if (!NorvoTest::limitAddressSpace(1024, why)) {
            std::printf("skip: %s\n", why.c_str());
            std::fflush(stdout);
            return;
        }
        Thread thread([](void*) {}, nullptr);
        thread.join();
    });
    if (child.out.rfind("skip: ", 0) == 0) GTEST_SKIP() << child.out;
    EXPECT_TRUE(NorvoTest::endedByAbort(child)) << child.status;
    EXPECT_EQ(child.err,
              "Norvo: the platform refused to create a thread: "
              "Resource temporarily unavailable\n");
}

}  // namespace
