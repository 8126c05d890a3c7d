#pragma once
// Event texts from the message tables. The tables hold printf-style inserts
// ("%s", "%d"); they are never used as a format string. Each insert takes
// the next argument as text (whole numbers in decimal), "%%" gives "%", and
// an insert without an argument or of another kind stays as it is written.

#include "zorvalis/core/CMsg.h"

#include <initializer_list>
#include <string>

namespace Zorvalis {

std::string MsgText(unsigned int id, std::initializer_list<FormatArgument> args = {});

} // namespace Zorvalis
