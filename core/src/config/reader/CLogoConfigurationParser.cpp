#include "zorvalis/config/reader/CLogoConfigurationParser.h"

#include "zorvalis/config/entities/LogoConfiguration.h"

#include <zvxml/SafeSax.h>
#include <zvxml/Values.h>

#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/XMLString.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace Zorvalis::Configuration {

namespace {

using zv::xml::toUtf8;

const log4cxx::LoggerPtr& logger()
{
    // Never destroyed: a parser may still be deleted while the process ends.
    static const log4cxx::LoggerPtr* const instance =
        new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("deskvane.LogoConfigurationParser"));
    return *instance;
}

// An attribute's value as UTF-8; empty when the element does not have it.
std::string attribute(xercesc::AttributeList& attributes, const char* name)
{
    XMLCh* wide = xercesc::XMLString::transcode(name);
    const XMLCh* value = attributes.getValue(wide);
    xercesc::XMLString::release(&wide);
    return toUtf8(value);
}

class LogoHandler : public xercesc::HandlerBase {
public:
    LogoHandler(const std::string& path, CLogoConfiguration& target) : path_(path), target_(target) {}

    const bool& reachedEnd() const { return reachedEnd_; }

    xercesc::InputSource* resolveEntity(const XMLCh* /*publicId*/, const XMLCh* systemId) override
    {
        zv::xml::refuseEntity(systemId, path_, logger());
    }

    void startDocument() override {}
    void endDocument() override { reachedEnd_ = true; }

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override
    {
        const std::string element = toUtf8(name);
        if (element == "signatureappearance") {
            state_ = State::Appearance;
            target_.setValidCfg(true);
            target_.setWidth(zv::xml::decodeInt(attribute(attributes, "width")));
            target_.setHeight(zv::xml::decodeInt(attribute(attributes, "height")));
        } else if (element == "background") {
            state_ = State::Background;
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
            target_.addField(std::move(field));
        }
    }

    void characters(const XMLCh* chars, XMLSize_t length) override
    {
        // Collected whole and transcoded at the end, so that a path split
        // at an entity reference is not cut inside a character.
        if (state_ == State::Background && chars != nullptr) text_.append(chars, length);
    }

    void endElement(const XMLCh* /*name*/) override
    {
        if (state_ == State::Background && !text_.empty()) {
            target_.setImage(toUtf8(text_.data(), text_.size()));
        }
        state_ = State::None;
    }

private:
    enum class State { None, Appearance, Background, Field };

    const std::string& path_;
    CLogoConfiguration& target_;
    State state_ = State::None;
    std::basic_string<XMLCh> text_;
    bool reachedEnd_ = false;
};

} // namespace

CLogoConfigurationParser::CLogoConfigurationParser(std::string file, CLogoConfiguration* target)
    : file_(std::move(file)), target_(target)
{
    LOG4CXX_DEBUG(logger(), "entering CLogoConfigurationParser::CLogoConfigurationParser(" << file_ << ")");
    parseConfig();
}

CLogoConfigurationParser::~CLogoConfigurationParser()
{
    LOG4CXX_DEBUG(logger(), "entering CLogoConfigurationParser::~CLogoConfigurationParser()");
}

void CLogoConfigurationParser::parseConfig()
{
    LOG4CXX_DEBUG(logger(), "entering CLogoConfigurationParser::parseConfig()");
    if (target_ == nullptr) {
        success_ = false;
        return;
    }
    // Only a regular file is read: a named pipe would hold the signing
    // forever. A missing or unreadable file fails in the parse itself.
    std::error_code ec;
    const auto type = std::filesystem::status(std::filesystem::path(file_), ec).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
        LOG4CXX_FATAL(logger(), "fatal parsing error");
        LOG4CXX_ERROR(logger(), file_ << ": not a regular file");
        success_ = false;
        return;
    }
    LogoHandler handler(file_, *target_);
    success_ = zv::xml::parseUntrustedFile(file_, handler, handler.reachedEnd(), logger());
}

} // namespace Zorvalis::Configuration
