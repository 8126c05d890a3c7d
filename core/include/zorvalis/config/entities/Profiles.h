#pragma once
// The entries of a profiles file: named sections, each with the profiles
// among which the operator chooses a configuration at start-up.

#include "zorvalis/config/entities/OwnedList.h"

#include <memory>
#include <string>
#include <utility>

namespace Zorvalis::Configuration {

// One choosable configuration. Every text is empty until it is set.
class ProfileConfig {
public:
    ProfileConfig() = default;
    ProfileConfig(const ProfileConfig&) = default;
    ProfileConfig& operator=(const ProfileConfig&) = default;
    virtual ~ProfileConfig();

    // Shown to the operator.
    std::string GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // One line shown with the name.
    std::string GetDescription() const { return description_; }
    void SetDescription(std::string description) { description_ = std::move(description); }
    // The configuration file of the profile.
    std::string GetLocation() const { return location_; }
    void SetLocation(std::string location) { location_ = std::move(location); }
    // The folder of the profile's instance files (the card-reader list).
    std::string GetHomePath() const { return homePath_; }
    void SetHomePath(std::string homePath) { homePath_ = std::move(homePath); }

private:
    std::string name_;
    std::string description_;
    std::string location_;
    std::string homePath_;
};

using ProfileConfigList = OwnedList<ProfileConfig>;

// A named group of profiles; it owns its profiles, kept in the order they
// were added. A copy holds copies of every profile.
class ProfileSection {
public:
    ProfileSection();
    ProfileSection(const ProfileSection& other);
    ProfileSection& operator=(const ProfileSection& other);
    virtual ~ProfileSection();

    std::string GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The section's own list; valid while the section lives.
    ProfileConfigList* GetConfigs() { return &configs_; }
    const ProfileConfigList* GetConfigs() const { return &configs_; }
    // Appends `config` and takes ownership; null is ignored.
    void AddConfig(std::unique_ptr<ProfileConfig> config) { configs_.add(std::move(config)); }

private:
    std::string name_;
    ProfileConfigList configs_;
};

using ProfileSectionList = OwnedList<ProfileSection>;

} // namespace Zorvalis::Configuration
