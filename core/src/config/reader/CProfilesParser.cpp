#include "zorvalis/config/reader/CProfilesParser.h"

#include <zvxml/Reader.h>


#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Zorvalis::Configuration {

namespace {


const zv::trace::LoggerPtr& logger()
{
    // Never destroyed: a parser may still be deleted while the process ends.
    static const zv::trace::LoggerPtr* const instance =
        new zv::trace::LoggerPtr(zv::trace::getLogger("Zorvalis.ProfilesParser"));
    return *instance;
}

// The SAX handler of one parse. Completed sections go to the list it is
// given; the section and the profile being read belong to the handler and
// are dropped with it when the parse breaks off.
class ProfilesHandler : public zv::xml::FileHandler {
public:
    ProfilesHandler(const std::string& path, ProfileSectionList& sections)
        : FileHandler(path, logger()), sections_(sections)
    {
    }

    void startElement(const std::string& element, const zv::xml::Attributes& /*attributes*/) override
    {
        if (value_ != Value::None) {
            // Markup inside a value element is part of that value: its text
            // is collected, its tags change nothing.
            ++valueDepth_;
            return;
        }
        if (element == "profiles") {
            inProfiles_ = true;
            element_ = Element::None;
        } else if (element == "section") {
            if (inProfiles_) {
                element_ = Element::Section;
                section_ = std::make_unique<ProfileSection>();
            }
        } else if (element == "config") {
            if (inProfiles_) {
                element_ = Element::Profile;
                profile_ = std::make_unique<ProfileConfig>();
            }
        } else if (element == "name") {
            if (element_ == Element::Section && section_) {
                startValue(Value::SectionName);
            } else if (element_ == Element::Profile && profile_) {
                startValue(Value::ProfileName);
            }
        } else if (element_ == Element::Profile && profile_) {
            if (element == "description") {
                startValue(Value::Description);
            } else if (element == "location") {
                startValue(Value::Location);
            } else if (element == "homepath") {
                startValue(Value::HomePath);
            }
        }
    }

    void characters(std::string_view text) override
    {
        // A value may arrive in several pieces (at an entity reference, at
        // the end of the parser's buffer).
        if (value_ != Value::None) {
            text_.append(text);
        }
    }

    void endElement(const std::string& element) override
    {
        if (value_ != Value::None) {
            if (valueDepth_ > 0) {
                --valueDepth_;
            } else {
                storeValue();
            }
            return;
        }
        if (element == "section" && element_ == Element::Section) {
            sections_.add(std::move(section_));
            section_.reset();
            element_ = Element::None;
        } else if (element == "config" && element_ == Element::Profile) {
            // A profile outside any section is dropped.
            if (section_) {
                section_->AddConfig(std::move(profile_));
            }
            profile_.reset();
            element_ = Element::Section;
        }
    }

private:
    enum class Element { None, Section, Profile };
    enum class Value { None, SectionName, ProfileName, Description, Location, HomePath };

    void startValue(Value value)
    {
        value_ = value;
        valueDepth_ = 0;
        text_.clear();
    }

    void storeValue()
    {
        std::string text = std::move(text_);
        switch (value_) {
        case Value::SectionName:
            if (section_) section_->SetName(std::move(text));
            break;
        case Value::ProfileName:
            if (profile_) profile_->SetName(std::move(text));
            break;
        case Value::Description:
            if (profile_) profile_->SetDescription(std::move(text));
            break;
        case Value::Location:
            if (profile_) profile_->SetLocation(std::move(text));
            break;
        case Value::HomePath:
            if (profile_) profile_->SetHomePath(std::move(text));
            break;
        case Value::None: break;
        }
        value_ = Value::None;
        text_.clear();
    }

    ProfileSectionList& sections_;

    bool inProfiles_ = false;
    Element element_ = Element::None;
    Value value_ = Value::None;
    // Start tags met inside the current value element and not yet closed.
    unsigned valueDepth_ = 0;
    std::string text_;
    std::unique_ptr<ProfileSection> section_;
    std::unique_ptr<ProfileConfig> profile_;
};

} // namespace

CProfilesParser::CProfilesParser(std::string file) : file_(std::move(file))
{
    ZV_TRACE_DEBUG(logger(), "entering CProfilesParser::CProfilesParser(" << file_ << ")");
    parseProfiles();
}

CProfilesParser::~CProfilesParser()
{
    ZV_TRACE_DEBUG(logger(), "entering CProfilesParser::~CProfilesParser()");
}

void CProfilesParser::parseProfiles()
{
    ZV_TRACE_DEBUG(logger(), "entering CProfilesParser::parseProfiles()");
    success_ = false;
    if (zv::xml::refuseIfNotRegular(file_, logger())) {
        return;
    }
    ProfilesHandler handler(file_, sections_);
    success_ = handler.parse();
}

} // namespace Zorvalis::Configuration
