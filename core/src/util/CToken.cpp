/*
 * Splits a text at a separator, which SetToken must supply before the first cut. Each cut shortens
 * the remaining text from the front.
 */
#include "zorvalis/util/CToken.h"

#include <utility>

CToken::CToken(std::string text) : source_(std::move(text)), rest_(source_)
{
}

CToken::~CToken() = default;

void CToken::SetToken(std::string separator)
{
    separator_ = std::move(separator);
}

std::size_t CToken::findSeparator() const
{
    return separator_.empty() ? std::string::npos : rest_.find(separator_);
}

std::string CToken::GetNextToken()
{
    if (lastPending_ != 0) {
        lastPending_ = 0;
        return rest_;
    }
    started_ = 1;
    const std::size_t at = findSeparator();
    std::string token;
    if (at != std::string::npos) {
        token = rest_.substr(0, at);
        rest_.erase(0, at + separator_.size());
    }
    // With "a;b" and ";", the first call returns "a" and leaves "b"; no separator remains, so the
    // next call returns "b".
    if (findSeparator() == std::string::npos) {
        lastPending_ = 1;
    }
    return token;
}

int CToken::MoreTokens()
{
    return findSeparator() != std::string::npos || lastPending_ != 0 ? 1 : 0;
}
