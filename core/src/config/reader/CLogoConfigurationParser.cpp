/*
 * Fills a caller's logo configuration from an XML file while the constructor runs. The parse first
 * turns away a null target and a path that is not a regular file, then hands a SAX handler to the
 * XML reader. Sizes and fields come from attributes and reach the target at their start tags,
 * whereas the image path is element text and has to wait for an end tag. Nothing is buffered for
 * the whole file, so a parse that breaks off leaves in the target what was delivered before.
 */
#include "zorvalis/config/reader/CLogoConfigurationParser.h"

#include "zorvalis/config/entities/LogoConfiguration.h"

#include <zvxml/Reader.h>
#include <zvxml/Values.h>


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
        new zv::trace::LoggerPtr(zv::trace::getLogger("deskvane.LogoConfigurationParser"));
    return *instance;
}

// An attribute's value as UTF-8; empty when the element does not have it.
std::string attribute(const zv::xml::Attributes& attributes, const char* name)
{
    return attributes.value(name).value_or(std::string());
}

class LogoHandler : public zv::xml::FileHandler {
public:
    LogoHandler(const std::string& path, CLogoConfiguration& target)
        : FileHandler(path, logger()), target_(target)
    {
    }

    void startElement(const std::string& element, const zv::xml::Attributes& attributes) override
    {
        if (element == "signatureappearance") {
            state_ = State::Appearance;
            // Set as soon as the start tag is seen, so it does not tell whether the rest of the
            // file could be read; success_ does.
            target_.setValidCfg(true);
            target_.setWidth(zv::xml::decodeInt(attribute(attributes, "width")));
            target_.setHeight(zv::xml::decodeInt(attribute(attributes, "height")));
        } else if (element == "background") {
            state_ = State::Background;
            // Without this, a second background element would append its path to the first one's.
            text_.clear();
        } else if (element == "field") {
            state_ = State::Field;
            auto field = std::make_unique<CLogoField>();
            field->setFieldID(attribute(attributes, "id"));
            field->setContent(attribute(attributes, "content"));
            field->setWidth(zv::xml::decodeInt(attribute(attributes, "width")));
            field->setHeight(zv::xml::decodeInt(attribute(attributes, "height")));
            field->setXPosition(zv::xml::decodeInt(attribute(attributes, "x")));
            field->setYPosition(zv::xml::decodeInt(attribute(attributes, "y")));
            field->setTextSize(zv::xml::decodeInt(attribute(attributes, "fontsize")));
            // The field is complete here, since all its values are attributes; the target takes
            // ownership.
            target_.addField(std::move(field));
        }
    }

    void characters(std::string_view text) override
    {
        // A path may arrive in several pieces (at an entity reference).
        if (state_ == State::Background) text_.append(text);
    }

    void endElement(const std::string& /*element*/) override
    {
        // The tag's name is not looked at: the first end tag after the background start tag
        // delivers the text. With no text, setImage is not called.
        if (state_ == State::Background && !text_.empty()) {
            target_.setImage(text_);
        }
        state_ = State::None;
    }

private:
    enum class State { None, Appearance, Background, Field };

    CLogoConfiguration& target_;
    State state_ = State::None;
    std::string text_;
};

} // namespace

// The trace and the parse use file_, because the parameter has already been moved from.
CLogoConfigurationParser::CLogoConfigurationParser(std::string file, CLogoConfiguration* target)
    : file_(std::move(file)), target_(target)
{
    ZV_TRACE_DEBUG(logger(), "entering CLogoConfigurationParser::CLogoConfigurationParser(" << file_ << ")");
    parseConfig();
}

CLogoConfigurationParser::~CLogoConfigurationParser()
{
    ZV_TRACE_DEBUG(logger(), "entering CLogoConfigurationParser::~CLogoConfigurationParser()");
}

void CLogoConfigurationParser::parseConfig()
{
    ZV_TRACE_DEBUG(logger(), "entering CLogoConfigurationParser::parseConfig()");
    // Must come before the handler is built, which binds a reference to *target_.
    if (target_ == nullptr) {
        success_ = false;
        return;
    }
    if (zv::xml::refuseIfNotRegular(file_, logger())) {
        success_ = false;
        return;
    }
    LogoHandler handler(file_, *target_);
    success_ = handler.parse();
}

} // namespace Zorvalis::Configuration
