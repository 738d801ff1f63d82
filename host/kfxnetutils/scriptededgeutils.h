#pragma once
// Edge utilities that answer transformUrl from a script, for tests and demos,
// and record what they were asked.

#include "host/kfxnetutils/edgeutils.h"

#include <mutex>
#include <utility>
#include <vector>

namespace kfx {
namespace edge {

class ScriptedEdgeUtils : public EdgeUtils {
public:
    struct Call {
        std::string url;
        EdgeServiceLocation location;
    };

    // Answers are given in the order queued; once they run out, the default
    // answer (status -1, no URLs, unless set) is given.
    void queueAnswer(std::deque<std::string> urls, int status, std::string text = std::string())
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answers.push_back(TransformUrlResult{std::move(urls), std::move(text), status});
    }

    void setDefaultAnswer(std::deque<std::string> urls, int status, std::string text = std::string())
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_default = TransformUrlResult{std::move(urls), std::move(text), status};
    }

    TransformUrlResult transformUrl(const std::string& url, const EdgeServiceLocation& location) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(Call{url, location});
        if (m_answers.empty())
            return m_default;
        TransformUrlResult answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer;
    }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

private:
    mutable std::mutex m_lock;
    std::deque<TransformUrlResult> m_answers;
    TransformUrlResult m_default{{}, {}, -1};
    std::vector<Call> m_calls;
};

// Installs edge utilities for the lifetime of a scope and puts the earlier
// ones back afterwards.
class ScopedEdgeUtils {
public:
    explicit ScopedEdgeUtils(std::shared_ptr<EdgeUtils> instance) : m_previous(EdgeUtils::getInstance())
    {
        EdgeUtils::setInstance(std::move(instance));
    }
    ~ScopedEdgeUtils() { EdgeUtils::setInstance(std::move(m_previous)); }
    ScopedEdgeUtils(const ScopedEdgeUtils&) = delete;
    ScopedEdgeUtils& operator=(const ScopedEdgeUtils&) = delete;

private:
    std::shared_ptr<EdgeUtils> m_previous;
};

} // namespace edge
} // namespace kfx
