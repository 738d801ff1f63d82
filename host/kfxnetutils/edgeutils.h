#pragma once
// The edge gateway seam. The host installs its edge utilities once, before
// the client's first login (EdgeUtils::setInstance); by default there are none.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace kfx {
namespace edge {

struct EdgeServiceLocation {
    // Empty text: the client talks to the server directly.
    std::string location;
    // Handed to the edge utilities unchanged.
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
};

struct TransformUrlResult {
    std::deque<std::string> urls;
    std::string text;
    int status = 0;
};

class EdgeUtils {
public:
    static constexpr int kStatusOk = 0;
    // The gateway refused the user's credentials.
    static constexpr int kStatusCredentialsRefused = 5;

    virtual ~EdgeUtils();

    // Status kStatusOk with at least one URL: the first URL is the gateway URL
    // for url; any other status is a failure.
    virtual TransformUrlResult transformUrl(const std::string& url, const EdgeServiceLocation& location) = 0;

    // The one edge utility object of the process, possibly empty.
    static std::shared_ptr<EdgeUtils>& getInstance();
    static void setInstance(std::shared_ptr<EdgeUtils> instance);
};

} // namespace edge
} // namespace kfx
