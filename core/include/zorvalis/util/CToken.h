#pragma once
// CToken splits a text at a separator, one token per call.
//
// Callers loop while MoreTokens() is non-zero and take GetNextToken() each
// time. With the separator ";": "a;b;c" gives a, b and c; "a;;b" gives a, an
// empty token and b; "a;" gives a and an empty token; ";a" gives an empty
// token and a; a text without any separator gives no token at all. An empty
// separator never matches, so it yields no token either.

#include <string>

class CToken {
public:
    // The separator is a blank until SetToken replaces it.
    explicit CToken(std::string text);
    CToken(const CToken&) = default;
    CToken& operator=(const CToken&) = default;
    CToken(CToken&&) = default;
    CToken& operator=(CToken&&) = default;

    // Set before the first token is taken.
    void SetToken(std::string separator);

    // The text before the next separator; that text and the separator leave
    // the rest. Once the rest holds no separator, the following call hands
    // out the rest itself as the last token.
    virtual std::string GetNextToken();
    // Non-zero while the rest holds the separator or the last token is
    // pending.
    virtual int MoreTokens();
    virtual ~CToken();

private:
    std::size_t findSeparator() const;

    std::string source_;
    std::string rest_;
    std::string separator_ = " ";
    int started_ = 0;
    int lastPending_ = 0;
};
