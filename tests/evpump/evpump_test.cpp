#include "tests/evpump/evpump_loop_thread.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A task that counts its runs and, through the shared pointer it holds, shows
// whether it was destroyed (dropped tasks must not leak).
struct Probe {
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::atomic<int> runs{0};
    evpump::task task() {
        return [this, keep = alive] { ++runs; };
    }
    bool allReleased() const { return alive.use_count() == 1; }
};

// Blocks the loop thread until released, so tasks pile up behind it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    evpump::task task() {
        return [f = opened] { f.wait(); };
    }
};

TEST(Evpump, LoopIdIsTheThreadsSystemId) {
    evpump::loop_id fromThread = 0;
    pid_t tid = 0;
    std::thread t([&] {
        fromThread = evpump::hook_message_loop({});
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        evpump::unhook_message_loop();
    });
    t.join();
    EXPECT_EQ(fromThread, static_cast<evpump::loop_id>(tid));
    EXPECT_NE(fromThread, evpump::current_thread_id());
}

TEST(Evpump, TasksRunOnTheLoopThreadInOrderQueued) {
    LoopThread loop;
    std::vector<int> order;
    std::vector<evpump::loop_id> ranOn;
    std::promise<void> done;
    const evpump::loop_id id = loop.id();
    Gate gate;  // holds the loop until everything below is queued
    evpump::run_on_thread(&id, gate.task(), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(evpump::run_on_thread(&id, [&, i] {
            order.push_back(i);
            ranOn.push_back(evpump::current_thread_id());
            if (i == 1)  // queued from inside: runs after everything queued before
                evpump::run_on_thread(&id, [&] { order.push_back(99); }, 0);
        }, 0));
    evpump::run_on_thread(&id, [&] { evpump::run_on_thread(&id, [&] { done.set_value(); }, 0); }, 0);
    gate.open.set_value();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
    for (auto t : ranOn) EXPECT_EQ(t, id);
    EXPECT_TRUE(loop.stop(1));
}

TEST(Evpump, RunOnThreadReturnsBeforeTheTaskRuns) {
    LoopThread loop;
    Gate gate;
    const evpump::loop_id id = loop.id();
    ASSERT_TRUE(evpump::run_on_thread(&id, gate.task(), 0));  // would block forever if run here
    Probe probe;
    ASSERT_TRUE(evpump::run_on_thread(&id, probe.task(), 0));
    EXPECT_EQ(probe.runs, 0);
    gate.open.set_value();
    EXPECT_TRUE(loop.stop(0));
    EXPECT_EQ(probe.runs, 1);
}

TEST(Evpump, TasksForLoopsThatAreNotHookedAreDropped) {
    Probe probe;
    // Never hooked: a thread id that does not exist.
    const evpump::loop_id nobody = 0;
    EXPECT_FALSE(evpump::run_on_thread(&nobody, probe.task(), 0));
    EXPECT_FALSE(evpump::stop_message_loop(&nobody, 1));
    EXPECT_FALSE(evpump::is_loop_open(nobody));

    // Ended: the thread unhooked, or just returned without unhooking.
    LoopThread unhooked;
    const evpump::loop_id first = unhooked.id();
    unhooked.unhookFromInside();
    EXPECT_FALSE(evpump::run_on_thread(&first, probe.task(), 0));

    evpump::loop_id exited = 0;
    std::thread([&] { exited = evpump::hook_message_loop({}); }).join();
    EXPECT_FALSE(evpump::is_loop_open(exited));
    EXPECT_FALSE(evpump::run_on_thread(&exited, probe.task(), 0));

    // The calling thread has no loop either.
    EXPECT_FALSE(evpump::run_on_thread(nullptr, probe.task(), 0));
    EXPECT_FALSE(evpump::run_message_loop());
    EXPECT_EQ(evpump::pump_pending(), 0u);

    EXPECT_EQ(probe.runs, 0);
    EXPECT_TRUE(probe.allReleased());
}

TEST(Evpump, StopDiscardsOrDrainsTheQueue) {
    for (int discard : {1, 0}) {
        LoopThread loop;
        Gate gate;
        Probe queued, late;
        const evpump::loop_id id = loop.id();
        evpump::run_on_thread(&id, gate.task(), 0);
        for (int i = 0; i < 3; ++i) evpump::run_on_thread(&id, queued.task(), 0);
        EXPECT_TRUE(evpump::stop_message_loop(&id, discard));
        EXPECT_FALSE(evpump::is_loop_open(id));
        EXPECT_FALSE(evpump::run_on_thread(&id, late.task(), 0));  // stopped: dropped
        gate.open.set_value();
        EXPECT_TRUE(loop.stop(discard));
        EXPECT_EQ(queued.runs, discard ? 0 : 3) << "discard " << discard;
        EXPECT_EQ(late.runs, 0);
        EXPECT_TRUE(queued.allReleased());
        EXPECT_TRUE(late.allReleased());
    }
}

TEST(Evpump, StopBeforeTheLoopRunsMakesItReturnAtOnce) {
    std::promise<evpump::loop_id> hooked;
    std::promise<void> stopped;
    bool ran = false;
    std::thread t([&] {
        hooked.set_value(evpump::hook_message_loop({}));
        stopped.get_future().wait();
        ran = evpump::run_message_loop();
        ran = ran && evpump::run_message_loop();  // stays stopped until unhooked
    });
    const evpump::loop_id id = hooked.get_future().get();
    EXPECT_TRUE(evpump::stop_message_loop(&id, 1));
    stopped.set_value();
    t.join();
    EXPECT_TRUE(ran);
}

TEST(Evpump, UnhookFromATaskEndsTheRunningLoop) {
    LoopThread loop;
    Probe after;
    const evpump::loop_id id = loop.id();
    Gate gate;
    evpump::run_on_thread(&id, gate.task(), 0);
    evpump::run_on_thread(&id, [] { evpump::unhook_message_loop(); }, 0);
    evpump::run_on_thread(&id, after.task(), 0);  // queued behind the unhook: dropped with the loop
    gate.open.set_value();
    loop.unhookFromInside();  // joins; the second unhook task finds no loop and is dropped
    EXPECT_EQ(after.runs, 0);
    EXPECT_TRUE(after.allReleased());
}

TEST(Evpump, PostedItemsReachTheCurrentHandlerWithPointerSizedFields) {
    std::mutex lock;
    std::vector<evpump::msg_item> first, second;
    LoopThread loop([&](const evpump::msg_item& item) {
        std::lock_guard<std::mutex> guard(lock);
        first.push_back(item);
    });
    const evpump::loop_id id = loop.id();
    auto record = std::make_unique<int>(7);
    const auto pointer = reinterpret_cast<std::uintptr_t>(record.get());
    const std::uintptr_t wide = std::uintptr_t(0x12345678) << 32 | 0x9ABCDEF0u;
    static_assert(sizeof(evpump::msg_item::arg1) == sizeof(void*), "a field holds a pointer");

    EXPECT_TRUE(evpump::post_message(&id, {0x91E1, pointer, wide, 0}));
    // A hook added from inside the loop takes the later items; it keeps them.
    evpump::run_on_thread(&id, [&] {
        evpump::hook_message_loop([&](const evpump::msg_item& item) {
            std::lock_guard<std::mutex> guard(lock);
            second.push_back(item);
        });
    }, 0);
    EXPECT_TRUE(evpump::post_message(&id, {0x91E6, 1, 2, 3}));
    EXPECT_TRUE(loop.stop(0));

    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].code, 0x91E1u);
    EXPECT_EQ(*reinterpret_cast<int*>(first[0].arg1), 7);
    EXPECT_EQ(first[0].arg2, wide);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].code, 0x91E6u);
    EXPECT_EQ(second[0].arg3, 3u);
}

// A host hooks its loop, a library it loads hooks the same loop for its own
// messages and unhooks at its shut-down: the host's loop goes on as before.
TEST(Evpump, ALaterHookPassesOnWhatIsNotItsOwnAndLeavesTheLoopRunningWhenItGoes) {
    std::mutex lock;
    std::vector<std::string> seen;
    auto record = [&](const char* who, const evpump::msg_item& item) {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(std::string(who) + ":" + std::to_string(item.code));
    };
    LoopThread host([&](const evpump::msg_item& item) { record("host", item); });
    const evpump::loop_id id = host.id();
    const int library = 0;  // the library's owner tag
    evpump::run_on_thread(&id, [&] {
        EXPECT_EQ(evpump::hook_message_loop([&](const evpump::msg_item& item) {
            if (item.code < 100) {
                EXPECT_TRUE(evpump::pass_message_on(item));
                return;
            }
            record("library", item);
        }, &library), id);
    }, 0);
    evpump::post_message(&id, {7, 0, 0, 0});
    evpump::post_message(&id, {107, 0, 0, 0});
    Probe behind;  // queued behind the library's unhook: still runs
    evpump::run_on_thread(&id, [&] { EXPECT_TRUE(evpump::unhook_message_loop(&library)); }, 0);
    evpump::run_on_thread(&id, behind.task(), 0);
    evpump::post_message(&id, {108, 0, 0, 0});
    EXPECT_TRUE(host.stop(0));
    EXPECT_EQ(seen, (std::vector<std::string>{"host:7", "library:107", "host:108"}));
    EXPECT_EQ(behind.runs, 1);
}

TEST(Evpump, UnhookRemovesTheOwnersNewestHookAndTheLastOneRemovesTheLoop) {
    std::thread([] {
        const int a = 0, b = 0, nobody = 0;
        std::string chain;  // who saw the last item, newest hook first
        auto link = [&](const char* name) {
            return [&chain, name](const evpump::msg_item& item) {
                chain += name;
                if (!evpump::pass_message_on(item)) chain += ".";  // nothing below
            };
        };
        const evpump::loop_id self = evpump::hook_message_loop(link("A"), &a);
        evpump::hook_message_loop(link("B"), &b);
        evpump::hook_message_loop({}, &nobody);  // an empty handler passes on
        evpump::hook_message_loop(link("a"), &a);
        auto deliver = [&] {
            chain.clear();
            EXPECT_TRUE(evpump::post_message(&self, {1, 0, 0, 0}));
            evpump::pump_pending();
            return chain;
        };
        EXPECT_EQ(deliver(), "aBA.");
        EXPECT_FALSE(evpump::unhook_message_loop(&chain));  // never hooked with this tag
        EXPECT_TRUE(evpump::unhook_message_loop(&nobody));
        EXPECT_TRUE(evpump::unhook_message_loop(&a));  // the newer of a's two
        EXPECT_EQ(deliver(), "BA.");
        EXPECT_TRUE(evpump::unhook_message_loop(&a));  // from under b's
        EXPECT_EQ(deliver(), "B.");
        EXPECT_FALSE(evpump::pass_message_on({1, 0, 0, 0}));  // not inside a handler

        Probe queued;
        EXPECT_TRUE(evpump::run_on_thread(&self, queued.task(), 0));
        EXPECT_TRUE(evpump::unhook_message_loop(&b));
        EXPECT_FALSE(evpump::is_loop_open(self));
        EXPECT_FALSE(evpump::unhook_message_loop(&b));
        EXPECT_EQ(queued.runs, 0);
        EXPECT_TRUE(queued.allReleased());
    }).join();
}

TEST(Evpump, ExceptionFromATaskLeavesTheLoopUsable) {
    std::thread t([] {
        const evpump::loop_id id = evpump::hook_message_loop({});
        int runs = 0;
        evpump::run_on_thread(&id, [] { throw std::runtime_error("task failed"); }, 0);
        evpump::run_on_thread(&id, [&] { ++runs; }, 0);
        EXPECT_THROW(evpump::pump_pending(), std::runtime_error);
        EXPECT_EQ(evpump::pump_pending(), 1u);
        EXPECT_EQ(runs, 1);
        evpump::unhook_message_loop();
    });
    t.join();
}

// The creator-thread pattern of a host that drives its own loop in tests.
TEST(Evpump, BoundedPumpingOnTheCallingThread) {
    std::thread t([] {
        const evpump::loop_id self = evpump::hook_message_loop({});
        int local = 0;
        for (int i = 0; i < 3; ++i) evpump::run_on_thread(&self, [&] { ++local; }, 0);
        EXPECT_EQ(evpump::pump_pending(), 3u);
        EXPECT_EQ(evpump::pump_pending(), 0u);

        // A condition made true by a task another thread posts.
        std::atomic<bool> delivered{false};
        std::thread poster([&] {
            std::this_thread::sleep_for(20ms);
            evpump::run_on_thread(&self, [&] { delivered = true; }, 0);
        });
        EXPECT_TRUE(evpump::pump_until([&] { return delivered.load(); }, 10s));
        poster.join();

        // A condition another thread makes true without posting anything.
        std::atomic<bool> flag{false};
        std::thread setter([&] {
            std::this_thread::sleep_for(20ms);
            flag = true;
        });
        EXPECT_TRUE(evpump::pump_until([&] { return flag.load(); }, 10s));
        setter.join();

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(evpump::pump_until([] { return false; }, 30ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

        // A predicate may post to its own loop.
        int posted = 0;
        EXPECT_TRUE(evpump::pump_until([&] {
            if (posted == 0) evpump::run_on_thread(&self, [&] { posted = 2; }, 0), posted = 1;
            return posted == 2;
        }, 10s));
        evpump::unhook_message_loop();
    });
    t.join();
}

}  // namespace
