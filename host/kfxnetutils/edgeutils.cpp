/*
 * Holds the process's shared EdgeUtils pointer in a function-local static, empty until setInstance
 * assigns through the reference getInstance returns.
 */
#include "host/kfxnetutils/edgeutils.h"

#include <utility>

namespace kfx {
namespace edge {

EdgeUtils::~EdgeUtils() = default;

std::shared_ptr<EdgeUtils>& EdgeUtils::getInstance()
{
    static std::shared_ptr<EdgeUtils> instance;
    return instance;
}

void EdgeUtils::setInstance(std::shared_ptr<EdgeUtils> instance)
{
    getInstance() = std::move(instance);
}

} // namespace edge
} // namespace kfx
