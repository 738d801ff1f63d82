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

namespace evpump {
namespace {

enum class LoopState {
    open,      // accepts and runs tasks
    draining,  // stopped with 0: runs what is queued, accepts nothing new
    stopped,   // stopped with 1: runs nothing more
    closed,    // unhooked
};

struct Loop {
    explicit Loop(loop_id i) : id(i) {}
    const loop_id id;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<task> queue;
    msg_handler handler;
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
std::pair<std::deque<task>, msg_handler> closeLoop(const std::shared_ptr<Loop>& loop) {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.loops.find(loop->id);
        if (it != r.loops.end() && it->second == loop) r.loops.erase(it);
    }
    std::lock_guard<std::mutex> guard(loop->lock);
    loop->state = LoopState::closed;
    loop->wake.notify_all();
    return {std::move(loop->queue), std::move(loop->handler)};
}

// The calling thread's loop; unhooked when the thread ends.
struct ThreadLoop {
    std::shared_ptr<Loop> loop;
    ~ThreadLoop() {
        if (loop) closeLoop(loop);
    }
};

thread_local ThreadLoop t_thread;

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
            next();
            ++ran;
        }
    }
}

}  // namespace

loop_id current_thread_id() {
    return static_cast<loop_id>(::syscall(SYS_gettid));
}

loop_id hook_message_loop(msg_handler handler) {
    const loop_id id = current_thread_id();
    std::shared_ptr<Loop>& loop = t_thread.loop;
    msg_handler previous;
    if (loop) {
        std::lock_guard<std::mutex> guard(loop->lock);
        previous = std::exchange(loop->handler, std::move(handler));
        return id;
    }
    loop = std::make_shared<Loop>(id);
    loop->handler = std::move(handler);
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.loops[id] = loop;
    return id;
}

void unhook_message_loop() {
    std::shared_ptr<Loop> loop = std::move(t_thread.loop);
    if (loop) closeLoop(loop);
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
            msg_handler handler;
            {
                std::lock_guard<std::mutex> guard(loop->lock);
                handler = loop->handler;
            }
            if (handler) handler(item);
        },
        0);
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
