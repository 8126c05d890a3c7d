#pragma once
// The one base of every failure the signing library throws: the PDF
// component's, the CMS component's, the checks' and the reader's. Each
// carries the PELTO_E_* code the entry points return for it, so that a
// failure of one component that passes through another keeps its code.

#include <stdexcept>
#include <string>
#include <utility>

namespace peltoapi {

class Error : public std::runtime_error {
public:
    // `what` is for the trace; `text` is the German sentence for a caller's
    // description, empty where the failure has none.
    Error(int code, const std::string& what, std::string text = {})
        : std::runtime_error(what), code_(code), text_(std::move(text))
    {
    }

    int code() const noexcept { return code_; }
    const std::string& text() const noexcept { return text_; }

private:
    int code_;
    std::string text_;
};

} // namespace peltoapi
