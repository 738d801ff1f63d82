#include "host/evpump/evpump.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace evpump {
namespace {

enum class LoopState {
    open,      // accepts and runs tasks
    draining,  // stopped with 0: runs what is queued, accepts nothing new
    stopped,   // stopped with 1: runs nothing more
    closed,    // unhooked
};

struct Hook {
    msg_handler handler;
    const void* owner;
};
// Shared, so a delivery in progress keeps the hooks it was given.
using HookStack = std::vector<std::shared_ptr<const Hook>>;

struct Loop {
    explicit Loop(loop_id i) : id(i) {}
    const loop_id id;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<task> queue;
    HookStack hooks;  // oldest first
    LoopState state = LoopState::open;
};

// Never destroyed: threads may post or end while the process exits.
struct Registry {
    std::mutex lock;
    std::unordered_map<loop_id, std::shared_ptr<Loop>> loops;
};

Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

std::shared_ptr<Loop> findLoop(loop_id id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.loops.find(id);
    return it != r.loops.end() ? it->second : nullptr;
}

// Closes `loop` and removes it from the registry. What it held is handed back
// so the caller destroys it outside every lock (a task's destructor may post).
std::pair<std::deque<task>, HookStack> closeLoop(const std::shared_ptr<Loop>& loop) {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.loops.find(loop->id);
        if (it != r.loops.end() && it->second == loop) r.loops.erase(it);
    }
    std::lock_guard<std::mutex> guard(loop->lock);
    loop->state = LoopState::closed;
    loop->wake.notify_all();
    return {std::move(loop->queue), std::move(loop->hooks)};
}

// The calling thread's loop; unhooked when the thread ends.
struct ThreadLoop {
    std::shared_ptr<Loop> loop;
    ~ThreadLoop() {
        if (loop) closeLoop(loop);
    }
};

thread_local ThreadLoop t_thread;

// The hook whose handler runs on this thread for a posted item, so that the
// handler can pass the item to the hooks below it.
struct Delivery {
    const HookStack* hooks;
    std::size_t index;
};
thread_local const Delivery* t_delivery = nullptr;

// Puts back the outer delivery, also when a handler or task throws.
struct DeliveryScope {
    explicit DeliveryScope(const Delivery* d) : outer(std::exchange(t_delivery, d)) {}
    ~DeliveryScope() { t_delivery = outer; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
    const Delivery* const outer;
};

// Calls the newest handler among hooks[0, end) with `item`; false when none
// of them has one.
bool deliver(const HookStack& hooks, std::size_t end, const msg_item& item) {
    for (std::size_t i = end; i-- > 0;) {
        if (!hooks[i]->handler) continue;  // an empty handler passes everything on
        const Delivery here{&hooks, i};
        DeliveryScope scope(&here);
        hooks[i]->handler(item);
        return true;
    }
    return false;
}

enum class Until { stopped, idle, deadline };

// How long a bounded pump sleeps before it looks at its condition again, for
// conditions that other threads make true.
constexpr std::chrono::milliseconds kPollSlice{5};

// Runs the calling thread's loop until it is stopped or closed, or (idle)
// nothing is queued, or (deadline) `done` holds or the deadline has passed.
// `done` is only called outside the loop's lock, so it may post.
std::size_t runLoop(Until mode, std::chrono::steady_clock::time_point deadline = {},
                    const std::function<bool()>* done = nullptr) {
    const std::shared_ptr<Loop> loop = t_thread.loop;
    std::size_t ran = 0;
    for (;;) {
        if (done != nullptr && (*done)()) return ran;
        if (mode == Until::deadline && std::chrono::steady_clock::now() >= deadline) return ran;
        task next;
        std::deque<task> dropped;  // destroyed after the lock is released
        bool finished = false;
        {
            std::unique_lock<std::mutex> guard(loop->lock);
            for (;;) {
                if (loop->state == LoopState::stopped || loop->state == LoopState::closed) {
                    dropped.swap(loop->queue);
                    finished = true;
                    break;
                }
                if (!loop->queue.empty()) {
                    next = std::move(loop->queue.front());
                    loop->queue.pop_front();
                    break;
                }
                if (loop->state == LoopState::draining) {
                    loop->state = LoopState::stopped;
                    finished = true;
                    break;
                }
                if (mode == Until::idle) {
                    finished = true;
                    break;
                }
                if (mode == Until::deadline) {
                    const auto slice = std::min(deadline, std::chrono::steady_clock::now() + kPollSlice);
                    loop->wake.wait_until(guard, slice);
                    if (loop->queue.empty() && loop->state == LoopState::open) break;  // look at `done` again
                } else {
                    loop->wake.wait(guard);
                }
            }
        }
        if (finished) return ran;
        if (next) {
            DeliveryScope plainTask(nullptr);  // a task run inside a handler is no delivery
            next();
            ++ran;
        }
    }
}

}  // namespace

loop_id current_thread_id() {
    return static_cast<loop_id>(::syscall(SYS_gettid));
}

loop_id hook_message_loop(msg_handler handler, const void* owner) {
    const loop_id id = current_thread_id();
    auto hook = std::make_shared<const Hook>(Hook{std::move(handler), owner});
    std::shared_ptr<Loop>& loop = t_thread.loop;
    if (loop) {
        std::lock_guard<std::mutex> guard(loop->lock);
        loop->hooks.push_back(std::move(hook));
        return id;
    }
    loop = std::make_shared<Loop>(id);
    loop->hooks.push_back(std::move(hook));
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.loops[id] = loop;
    return id;
}

bool unhook_message_loop(const void* owner) {
    if (!t_thread.loop) return false;
    std::shared_ptr<const Hook> removed;  // destroyed after the lock is released
    {
        Loop& loop = *t_thread.loop;
        std::lock_guard<std::mutex> guard(loop.lock);
        const auto newest = std::find_if(loop.hooks.rbegin(), loop.hooks.rend(),
                                         [owner](const auto& hook) { return hook->owner == owner; });
        if (newest == loop.hooks.rend()) return false;
        removed = std::move(*newest);
        loop.hooks.erase(std::next(newest).base());
        if (!loop.hooks.empty()) return true;
    }
    closeLoop(std::exchange(t_thread.loop, nullptr));
    return true;
}

bool is_loop_open(loop_id id) {
    const std::shared_ptr<Loop> loop = findLoop(id);
    if (!loop) return false;
    std::lock_guard<std::mutex> guard(loop->lock);
    return loop->state == LoopState::open;
}

bool run_message_loop() {
    if (!t_thread.loop) return false;
    runLoop(Until::stopped);
    return true;
}

bool run_on_thread(const loop_id* target, task t, int /*flags*/) {
    if (!t) return false;
    const std::shared_ptr<Loop> loop = findLoop(target != nullptr ? *target : current_thread_id());
    if (!loop) return false;
    std::lock_guard<std::mutex> guard(loop->lock);
    if (loop->state != LoopState::open) return false;  // `t` dies after the lock is released
    loop->queue.push_back(std::move(t));
    loop->wake.notify_one();
    return true;
}

bool post_message(const loop_id* target, const msg_item& item) {
    return run_on_thread(
        target,
        [item] {
            const std::shared_ptr<Loop> loop = t_thread.loop;
            if (!loop) return;
            HookStack hooks;
            {
                std::lock_guard<std::mutex> guard(loop->lock);
                hooks = loop->hooks;
            }
            deliver(hooks, hooks.size(), item);
        },
        0);
}

bool pass_message_on(const msg_item& item) {
    const Delivery* current = t_delivery;
    return current != nullptr && deliver(*current->hooks, current->index, item);
}

bool stop_message_loop(const loop_id* target, int discard_pending) {
    const std::shared_ptr<Loop> loop = findLoop(target != nullptr ? *target : current_thread_id());
    if (!loop) return false;
    std::lock_guard<std::mutex> guard(loop->lock);
    if (loop->state == LoopState::closed) return false;
    if (loop->state == LoopState::open || discard_pending != 0)
        loop->state = discard_pending != 0 ? LoopState::stopped : LoopState::draining;
    loop->wake.notify_all();
    return true;
}

std::size_t pump_pending() {
    return t_thread.loop ? runLoop(Until::idle) : 0;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const std::function<bool()> check = done ? done : [] { return false; };
    if (t_thread.loop) runLoop(Until::deadline, std::chrono::steady_clock::now() + timeout, &check);
    return check();
}

}  // namespace evpump
