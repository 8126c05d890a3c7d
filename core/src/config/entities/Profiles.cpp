/*
 * Gives ProfileSection, a name with its configs, member-wise copying, and traces construction,
 * copy construction and destruction, though not assignment.
 */
#include "zorvalis/config/entities/Profiles.h"

#include <zvtrace/trace.h>

namespace Zorvalis::Configuration {

namespace {

// Made on the first call, so a section constructed before main also finds its logger.
const zv::trace::LoggerPtr& sectionLogger()
{
    // Never destroyed: sections may still be deleted while the process ends.
    static const zv::trace::LoggerPtr* const logger =
        new zv::trace::LoggerPtr(zv::trace::getLogger("Zorvalis.Configuration.ProfileSection"));
    return *logger;
}

} // namespace

ProfileConfig::~ProfileConfig() = default;

ProfileSection::ProfileSection()
{
    ZV_TRACE_DEBUG(sectionLogger(), "entering ctor");
}

ProfileSection::ProfileSection(const ProfileSection& other) : name_(other.name_), configs_(other.configs_)
{
    ZV_TRACE_DEBUG(sectionLogger(), "entering ctor");
}

ProfileSection& ProfileSection::operator=(const ProfileSection& other)
{
    // Assigning a section to itself changes nothing and copies neither member.
    if (this != &other) {
        name_ = other.name_;
        configs_ = other.configs_;
    }
    return *this;
}

ProfileSection::~ProfileSection()
{
    ZV_TRACE_DEBUG(sectionLogger(), "entering dtor");
}

} // namespace Zorvalis::Configuration
