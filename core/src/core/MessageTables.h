#pragma once
// The two constant tables, generated at build time from messages/en.txt and
// messages/de.txt.

#include <zorvalis/core/CMsg.h>

namespace Zorvalis::Messages {

extern const MessageTableEntry kEnglish[];
extern const MessageTableEntry kGerman[];

} // namespace Zorvalis::Messages
