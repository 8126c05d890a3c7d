#include "zvplatform/message.h"

#include "zvplatform/syslog.h"

#include <cstdio>
#include <mutex>

namespace zv::platform {

namespace {

// The library's one global: the hook is process-wide by nature, like the
// message box it replaces.
struct HookState {
    std::mutex mutex;
    MessageHook hook;
};

HookState& hookState()
{
    static HookState state;
    return state;
}

SyslogSeverity severityOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return SyslogSeverity::Error;
    case MessageIcon::Warning:
        return SyslogSeverity::Warning;
    case MessageIcon::Information:
    case MessageIcon::Question:
        break;
    }
    return SyslogSeverity::Info;
}

void showByDefault(const Message& message)
{
    const std::string line = message.caption + ": " + message.text;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    SyslogSender sender("Zorvalis");
    sender.send(severityOf(message.icon), line);
}

} // namespace

MessageHook setMessageHook(MessageHook hook)
{
    HookState& state = hookState();
    std::lock_guard lock(state.mutex);
    MessageHook previous = std::move(state.hook);
    state.hook = std::move(hook);
    return previous;
}

void showMessage(const Message& message)
{
    MessageHook hook;
    {
        HookState& state = hookState();
        std::lock_guard lock(state.mutex);
        hook = state.hook;
    }
    // Called outside the lock: a hook may show a dialog for a long time or
    // install another hook itself.
    if (hook) {
        hook(message);
    } else {
        showByDefault(message);
    }
}

} // namespace zv::platform
