/*
 * Plays the user in tests: each call on the view is recorded as a line of text, and questions are
 * answered from a script kept per kind of question. The three questions (autostart, PIN, review)
 * record the call, fetch an answer and record the outcome. The answer "wait" blocks the asking
 * thread until another thread cancels, and after a cancel each question is answered "cancel" until
 * requests are accepted again. One mutex guards the script, the recorded calls and the waiting
 * state. The log target at the end records events in the same way, and both pass escaped,
 * tab-separated lines to a sink if one is set.
 */
#include "ScriptedView.h"

#include <peltoapiext/Certificate.h>

#include <algorithm>
#include <sstream>

namespace zv::test {

// Keeps a text within one field of one sink line. The backslash is escaped too, so that a real
// line break and a typed backslash followed by n stay distinguishable.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void ScriptedView::AddAnswer(const std::string& kind, const std::string& answer)
{
    std::lock_guard lock(mutex_);
    answers_[kind].push_back(answer);
}

// Reads one "kind answer" pair per line and skips empty lines and those starting with #. The first
// invalid line ends the reading and is handed back in error; answers from the lines before it stay
// added.
bool ScriptedView::ReadAnswers(std::istream& in, std::string& error)
{
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Only the first blank separates, so an answer may contain blanks itself. A line without a
        // blank has an empty answer, which no kind accepts.
        const auto blank = line.find(' ');
        const std::string kind = line.substr(0, blank);
        const std::string answer = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        const bool yesNo = answer == "yes" || answer == "no" || answer == "wait";
        // A pin takes any text that is not empty, so "pin cancel" and "pin wait" are valid too and
        // keep their special meaning in Answer.
        const bool valid = (kind == "pin" && !answer.empty()) || ((kind == "autostart" || kind == "review") && yesNo);
        if (!valid) {
            error = line;
            return false;
        }
        AddAnswer(kind, answer);
    }
    return true;
}

std::vector<std::string> ScriptedView::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Lets a test act only once a question is really blocked. There is no time limit: if too few
// questions wait, this does not return.
void ScriptedView::AwaitWaiting(int count) const
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
}

int ScriptedView::Waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool ScriptedView::Cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// The lock is released before the sink runs, so a sink may call back into the view without
// blocking on the mutex. The stored line stays unescaped.
void ScriptedView::Record(const std::string& line)
{
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(line);
    }
    if (sink_) {
        sink_("view\t" + OneLine(line));
    }
}

// Chooses the answer to one question. After a cancel the script is not consulted and no answer is
// used up; a kind without script gets the fallback.
std::string ScriptedView::Answer(const std::string& kind, const std::string& fallback)
{
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        return "cancel";
    }
    const auto found = answers_.find(kind);
    if (found == answers_.end() || found->second.empty()) {
        return fallback;
    }
    std::size_t& index = used_[kind];
    // The last answer repeats: with "yes" and "no" scripted, the third question has index 2, is
    // held at 1 and gets "no" again.
    const std::string answer = found->second[std::min(index, found->second.size() - 1)];
    ++index;
    if (answer != "wait") {
        return answer;
    }
    ++waiting_;
    // Wakes AwaitWaiting. The lock is held until the wait below gives it up, so a cancel cannot
    // slip in between unnoticed.
    changed_.notify_all();
    // A cancel quickly followed by AcceptRequests may have cleared cancelled_ before this thread
    // wakes. The changed count, say from 3 to 4, still ends the wait.
    const unsigned cancels = cancels_;
    changed_.wait(lock, [&] { return cancelled_ || cancels_ != cancels; });
    --waiting_;
    return "cancel";
}

void ScriptedView::Initialize(ZorvalisCore*) { Record("Initialize"); }

// Only "yes" agrees, so a cancelled question counts as a refusal. Without a script the answer is
// yes.
bool ScriptedView::DisplayAutostartInfo(const peltoapi::core::CCertificate* certificate)
{
    Record("DisplayAutostartInfo " + (certificate != nullptr ? certificate->getSerialNumber() : std::string("-")));
    const std::string answer = Answer("autostart", "yes");
    Record("DisplayAutostartInfo answered " + answer);
    return answer == "yes";
}

void ScriptedView::OpenPINDialog(const std::string& readerName) { Record("OpenPINDialog " + readerName); }

std::string ScriptedView::RequestPIN(int readerId, const std::string& readerName)
{
    Record("RequestPIN " + std::to_string(readerId) + " " + readerName);
    const std::string answer = Answer("pin", "cancel");
    // Records that a PIN was given but not the PIN itself, which keeps it out of the calls and the
    // sink. A cancel reaches the caller as an empty string.
    Record(answer == "cancel" ? "RequestPIN answered cancel" : "RequestPIN answered");
    return answer == "cancel" ? std::string() : answer;
}

void ScriptedView::ClosePINDialog() { Record("ClosePINDialog"); }

void ScriptedView::SetTitle(const std::string& title) { Record("SetTitle " + title); }

void ScriptedView::SetAppTitle(const std::string& title) { Record("SetAppTitle " + title); }

bool ScriptedView::ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName,
                                  int count, int position, bool mayOpen, bool openAtOnce, bool internalViewer)
{
    std::ostringstream line;
    // The three flags are written as adjacent digits: true, false, true ends the line with "101".
    line << "ReviewDocument " << file << " " << batch << " " << operatorName << " " << count << " " << position << " "
         << mayOpen << openAtOnce << internalViewer;
    Record(line.str());
    const std::string answer = Answer("review", "yes");
    Record("ReviewDocument answered " + answer);
    return answer == "yes";
}

void ScriptedView::CancelRequests()
{
    // Recorded first, so that it stands before the answers it causes.
    Record("CancelRequests");
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        ++cancels_;
    }
    changed_.notify_all();
}

// Wakes nobody, since waiting questions end only on a cancel. Later questions go on in the script
// where the earlier ones stopped.
void ScriptedView::AcceptRequests()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_ = false;
    }
    Record("AcceptRequests");
}

void RecordingTarget::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    {
        std::lock_guard lock(mutex_);
        events_.push_back({severity, module, file, message});
    }
    // File and message are escaped because a tab or line break in them would shift the fields of
    // the line.
    if (sink_) {
        sink_("event\t" + std::to_string(severity) + "\t" + std::to_string(module) + "\t" + OneLine(file) + "\t" +
              OneLine(message));
    }
}

std::vector<RecordedEvent> RecordingTarget::Events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

// Compares the whole unescaped message; a part of it does not match.
bool RecordingTarget::Has(const std::string& message) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(events_.begin(), events_.end(), [&](const RecordedEvent& e) { return e.message == message; });
}

} // namespace zv::test
