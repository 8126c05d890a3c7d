#pragma once
// Every setting of a configuration as "name" and "value" texts, in the order
// of the fields, descriptors expanded field by field and lists element by
// element (with a ".Count" entry before the elements). For the test driver
// and for comparing configurations. Names follow the accessors ("Get" and
// "Is" left out); flags read "true" or "false". Secrets (passwords, the
// stored PIN) never appear: a set one reads "********", an empty one "".

#include <string>
#include <utility>
#include <vector>

namespace Zorvalis::Configuration {

class CConfiguration;

using SettingsListing = std::vector<std::pair<std::string, std::string>>;

SettingsListing ListConfiguration(const CConfiguration& configuration);

} // namespace Zorvalis::Configuration
