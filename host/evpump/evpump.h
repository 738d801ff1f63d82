// Message loops of the host: a thread hooks its loop, other threads queue
// tasks on it, and the thread runs them one at a time in the order queued.
//
// Lifetime of a loop:
//   hook_message_loop()      the calling thread's loop opens for tasks
//   run_message_loop()       runs tasks until the loop is stopped or unhooked
//   stop_message_loop(id, m) closes the loop to new tasks; run_message_loop
//                            returns (m = 1: after the running task, dropping
//                            the queued ones; m = 0: once the queued ones ran)
//   unhook_message_loop()    removes the caller's hook; with the last hook
//                            the loop goes and its queued tasks are dropped.
//                            A thread that ends unhooks its loop by itself.
//
// Hooks nest. A host hooks its thread's loop for its own messages, and a
// library it loads may hook the same loop later for its own: the loop keeps a
// stack of hooks, each tagged with its owner. post_message goes to the newest
// hook's handler, which hands what is not its own to the hook below with
// pass_message_on (an empty handler passes everything on). Unhooking removes
// the newest hook of the owner given, wherever it sits in the stack; the loop
// stays open and running, its queued tasks kept, while any hook remains.
//
// A task posted to a loop that is not hooked (not yet, or no more) or that has
// been stopped is dropped: it is destroyed without running, no error is
// raised and run_on_thread returns false. A loop stays stopped until it is
// unhooked; hooking it again then gives a fresh, open loop.
//
// Every function may be called from any thread; run_message_loop and the
// pump functions run the calling thread's own loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace evpump {

// Names a thread's loop: the thread's system id (gettid).
using loop_id = std::uint32_t;

// Pointer-sized, so a field can carry a pointer on 64-bit hosts.
struct msg_item {
    std::uintptr_t code;
    std::uintptr_t arg1;
    std::uintptr_t arg2;
    std::uintptr_t arg3;
};

using msg_handler = std::function<void(const msg_item&)>;
using task = std::function<void()>;

// The calling thread's system id, which is also its loop id.
loop_id current_thread_id();

// Hooks the calling thread's loop with `handler`, tagged `owner`, and returns
// its id. On an already hooked loop the new hook goes on top of the earlier
// ones, which stay; the loop keeps its state and its queued tasks.
loop_id hook_message_loop(msg_handler handler, const void* owner = nullptr);

// Removes the newest hook of the calling thread's loop tagged `owner`; false
// when there is none (nothing changes then). Removing the last hook removes
// the loop, dropping its queued tasks; a run_message_loop in progress on this
// thread returns after the running task.
bool unhook_message_loop(const void* owner = nullptr);

// Whether `id` names a hooked loop that still accepts tasks.
bool is_loop_open(loop_id id);

// Runs the calling thread's loop until it is stopped or unhooked. Returns
// false at once when this thread has not hooked its loop. An exception thrown
// by a task leaves the loop usable and propagates to the caller.
bool run_message_loop();

// Queues `t` on the loop `*loop` (a null pointer: the calling thread's) and
// returns at once: true when queued, false when dropped (see above). The only
// flag value is 0, queue at the end.
bool run_on_thread(const loop_id* loop, task t, int flags);

// Queues a call of the loop's newest handler with `item`; the hooks in place
// when the call runs are used.
bool post_message(const loop_id* loop, const msg_item& item);

// From inside a handler called for a posted item: calls the handler of the
// next earlier hook with `item` and returns true; false when there is no
// earlier hook, or when not called from a handler (the item is then dropped).
bool pass_message_on(const msg_item& item);

// Stops the loop `*loop` (see the top); `discard_pending` 1 drops the queued
// tasks, 0 runs them first. False when no such loop is hooked.
bool stop_message_loop(const loop_id* loop, int discard_pending);

// Bounded pumping of the calling thread's loop, for hosts and tests that
// drive a loop themselves. Both return early when the loop stops.
//
// Runs tasks until none is queued; returns how many ran.
std::size_t pump_pending();
// Runs tasks, waiting for new ones, until `done()` is true (tested before
// each wait and after each task) or `timeout` has passed; returns `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace evpump
