#pragma once
// A view whose operator answers from a script, and a log target that keeps
// the events. Both record what the core asked of them; secrets (the PINs
// answered) are never recorded.
//
// Answers come per kind ("pin", "autostart", "review") in order, the last
// one repeating: a value ("yes", "no", or the PIN's text), "cancel" (an
// empty PIN) or "wait", which answers only when the core cancels the
// requests (as an operator's cancel).

#include "zorvalis/core/IBaseView.h"
#include "zorvalis/core/ILogTarget.h"

#include <condition_variable>
#include <functional>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zv::test {

// Receives one line for each thing a view or target is told.
using LineSink = std::function<void(const std::string& line)>;

class ScriptedView final : public IBaseView {
public:
    explicit ScriptedView(LineSink sink = {}) : sink_(std::move(sink)) {}

    // Appends answers of a kind: "pin" (TEXT, cancel, wait), "autostart" and
    // "review" (yes, no, wait).
    void AddAnswer(const std::string& kind, const std::string& answer);
    // Reads lines "KIND ANSWER"; false (and the line in `error`) for a line
    // of another form. Empty lines and lines from "#" are skipped.
    bool ReadAnswers(std::istream& in, std::string& error);

    std::vector<std::string> Calls() const;
    // Blocks until `count` requests wait for their answer.
    void AwaitWaiting(int count) const;
    // How many requests wait for their answer now.
    int Waiting() const;
    bool Cancelled() const;

    void Initialize(ZorvalisCore* core) override;
    bool DisplayAutostartInfo(const peltoapi::core::CCertificate* certificate) override;
    void OpenPINDialog(const std::string& readerName) override;
    std::string RequestPIN(int readerId, const std::string& readerName) override;
    void ClosePINDialog() override;
    void SetTitle(const std::string& title) override;
    void SetAppTitle(const std::string& title) override;
    bool ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName, int count,
                        int position, bool mayOpen, bool openAtOnce, bool internalViewer) override;
    void CancelRequests() override;
    void AcceptRequests() override;

private:
    // The next answer of the kind; "wait" blocks until a cancel and gives
    // "cancel". Without an answer of the kind, `fallback`.
    std::string Answer(const std::string& kind, const std::string& fallback);
    void Record(const std::string& line);

    LineSink sink_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::vector<std::string>> answers_;
    std::map<std::string, std::size_t> used_;
    std::vector<std::string> calls_;
    bool cancelled_ = false;
    // Counts the cancels: a waiting answer ends at the next one even when
    // requests are accepted again before its thread runs.
    unsigned cancels_ = 0;
    int waiting_ = 0;
};

struct RecordedEvent {
    int severity;
    int module;
    std::string file;
    std::string message;
};

class RecordingTarget final : public ILogTarget {
public:
    explicit RecordingTarget(LineSink sink = {}) : sink_(std::move(sink)) {}
    void Initialize(ZorvalisCore*) override {}
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;
    std::vector<RecordedEvent> Events() const;
    // The message ids cannot be told from texts: tests compare texts.
    bool Has(const std::string& message) const;

private:
    LineSink sink_;
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

// `text` on one line: backslash, carriage return, line feed and tab as
// escapes.
std::string OneLine(const std::string& text);

} // namespace zv::test
