#include "zorvalis/config/entities/Profiles.h"

#include <log4cxx/logger.h>

namespace Zorvalis::Configuration {

namespace {

const log4cxx::LoggerPtr& sectionLogger()
{
    // Never destroyed: sections may still be deleted while the process ends.
    static const log4cxx::LoggerPtr* const logger =
        new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("Zorvalis.Configuration.ProfileSection"));
    return *logger;
}

} // namespace

ProfileConfig::~ProfileConfig() = default;

ProfileSection::ProfileSection()
{
    LOG4CXX_DEBUG(sectionLogger(), "entering ctor");
}

ProfileSection::ProfileSection(const ProfileSection& other) : name_(other.name_), configs_(other.configs_)
{
    LOG4CXX_DEBUG(sectionLogger(), "entering ctor");
}

ProfileSection& ProfileSection::operator=(const ProfileSection& other)
{
    if (this != &other) {
        name_ = other.name_;
        configs_ = other.configs_;
    }
    return *this;
}

ProfileSection::~ProfileSection()
{
    LOG4CXX_DEBUG(sectionLogger(), "entering dtor");
}

} // namespace Zorvalis::Configuration
