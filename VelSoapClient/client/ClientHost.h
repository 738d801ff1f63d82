#pragma once
// The message-loop services of the host (evpump) in the form the client uses them.

#include <cstdint>
#include <functional>
#include <utility>

#include "host/evpump/evpump.h"

namespace vsc::host {

using MsgItem = evpump::msg_item;
using LoopId = evpump::loop_id;
using Handler = evpump::msg_handler;

// Hooks nest: the client's hook, tagged with the client, goes on top of any
// the host made, and its unhook removes only that one.
inline LoopId hookLoop(Handler handler, const void* owner) {
  return evpump::hook_message_loop(std::move(handler), owner);
}
inline void runLoop() { evpump::run_message_loop(); }
inline void unhookLoop(const void* owner) { evpump::unhook_message_loop(owner); }
// From inside the handler: hands an item that is not the client's to the
// host's earlier hook; dropped when there is none.
inline void passOn(const MsgItem& item) { evpump::pass_message_on(item); }
// Queues the task on the loop; a loop that is not hooked or has stopped drops it.
inline void post(LoopId loop, std::function<void()> task) { evpump::run_on_thread(&loop, std::move(task), 0); }
// Stops the loop after its running task; queued tasks are dropped.
inline void stopLoop(LoopId loop) { evpump::stop_message_loop(&loop, 1); }
inline LoopId currentThreadId() { return evpump::current_thread_id(); }

// Jobs travel as {code, request id, caller context, argument}, results as
// {code, payload, record, 0}.
inline MsgItem makeItem(std::uintptr_t code, std::uintptr_t arg1, std::uintptr_t arg2, std::uintptr_t arg3) {
  return MsgItem{code, arg1, arg2, arg3};
}

}  // namespace vsc::host
