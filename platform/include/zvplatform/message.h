#pragma once
// Message boxes from code that has no window of its own. The desktop
// program installs a hook that shows a dialog; until one is installed the
// text goes to stderr and to syslog.

#include <functional>
#include <string>

namespace zv::platform {

enum class MessageIcon { Information, Warning, Error, Question };

struct Message {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::Information;
};

using MessageHook = std::function<void(const Message&)>;

// Installs `hook` (an empty function restores the default) and returns the
// one it replaced. Thread-safe.
MessageHook setMessageHook(MessageHook hook);

// Shows the message through the hook, or writes "caption: text" to stderr and
// sends it to syslog (ident "Zorvalis"; error, warning or information level
// by icon). The hook is called without any lock held, so it may block or
// replace itself.
void showMessage(const Message& message);

} // namespace zv::platform
