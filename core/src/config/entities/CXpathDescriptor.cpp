/*
 * Splits a path at its slashes into steps that can be read by index. The constructor and the
 * setter both run Init(), which keeps the steps, the depth and the option flag in line with the
 * path.
 */
#include "zorvalis/config/entities/CXpathDescriptor.h"

#include <stdexcept>
#include <utility>

namespace Zorvalis::Configuration {

CXpathDescriptor::CXpathDescriptor(std::string xpath) : xpath_(std::move(xpath))
{
    Init();
}

void CXpathDescriptor::setXpath(std::string xpath)
{
    xpath_ = std::move(xpath);
    Init();
}

std::string CXpathDescriptor::getPathpartAt(int index) const
{
    // Only a negative index throws; one past the last step gives an empty string.
    if (index < 0) {
        throw std::invalid_argument("CXpathDescriptor::getPathpartAt: negative index");
    }
    const auto at = static_cast<std::size_t>(index);
    return at < steps_.size() ? steps_[at] : std::string{};
}

void CXpathDescriptor::Init()
{
    steps_.clear();
    depth_ = 0;
    lastOption_ = false;
    std::size_t start = 0;
    while (start <= xpath_.size()) {
        std::size_t end = xpath_.find('/', start);
        if (end == std::string::npos) {
            end = xpath_.size();
        }
        // Empty pieces from leading, doubled or trailing slashes are skipped: "/a//b/@c" gives the
        // steps "a", "b" and "@c", a depth of 3 and lastOption_ true.
        if (end > start) {
            steps_.push_back(xpath_.substr(start, end - start));
            if (steps_.back().front() == '@') {
                lastOption_ = true;
            }
            ++depth_;
        }
        start = end + 1;
    }
}

} // namespace Zorvalis::Configuration
