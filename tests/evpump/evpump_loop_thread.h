// A thread that hooks its loop, reports the loop id and runs the loop.
#pragma once

#include "host/evpump/evpump.h"

#include <future>
#include <thread>

class LoopThread {
public:
    explicit LoopThread(evpump::msg_handler handler = {}) {
        std::promise<evpump::loop_id> hooked;
        auto id = hooked.get_future();
        m_thread = std::thread([this, hooked = std::move(hooked), handler]() mutable {
            hooked.set_value(evpump::hook_message_loop(handler));
            m_ran = evpump::run_message_loop();
        });
        m_id = id.get();
    }
    ~LoopThread() {
        if (m_thread.joinable()) stop(1);
    }
    evpump::loop_id id() const { return m_id; }
    // Stops the loop and waits for the thread; true when run_message_loop ran.
    bool stop(int discard) {
        evpump::stop_message_loop(&m_id, discard);
        m_thread.join();
        return m_ran;
    }
    // Ends the thread by unhooking from inside its loop.
    void unhookFromInside() {
        evpump::run_on_thread(&m_id, [] { evpump::unhook_message_loop(); }, 0);
        m_thread.join();
    }

private:
    std::thread m_thread;
    evpump::loop_id m_id = 0;
    bool m_ran = false;
};
