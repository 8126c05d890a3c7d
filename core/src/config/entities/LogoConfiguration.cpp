/*
 * Loads the description of a logo from an XML file and turns it into a signature form field.
 * loadConfig() resets the object, lets the parser fill it and resolves the image path;
 * buildSignatureFormField() then copies the image, the size and the text fields into the form
 * field. The configuration owns its fields, so pointers from getField() end with clear() and so
 * also with the next loadConfig().
 */
#include "zorvalis/config/entities/LogoConfiguration.h"

#include "zorvalis/config/reader/CLogoConfigurationParser.h"

#include <peltoapiext/SignatureFormField.h>

#include <zvtrace/trace.h>

#include <filesystem>
#include <system_error>

namespace Zorvalis::Configuration {

namespace {

// Never destroyed: objects may still be deleted while the process ends.
const zv::trace::LoggerPtr& configurationLogger()
{
    static const zv::trace::LoggerPtr* const instance =
        new zv::trace::LoggerPtr(zv::trace::getLogger("deskvane.CLogoConfiguration"));
    return *instance;
}

const zv::trace::LoggerPtr& fieldLogger()
{
    static const zv::trace::LoggerPtr* const instance =
        new zv::trace::LoggerPtr(zv::trace::getLogger("deskvane.LogoField"));
    return *instance;
}

constexpr int kDefaultTextSize = 8;

} // namespace

CLogoField::CLogoField()
{
    ZV_TRACE_DEBUG(fieldLogger(), "entering CLogoField::CLogoField");
}

CLogoField::~CLogoField() = default;

void CLogoField::setTextSize(int size)
{
    // A size outside 1 to 150 is replaced by the default and not moved to the nearer bound: 150
    // stays 150, while 151 and 0 both become 8.
    textSize_ = size >= 1 && size <= 150 ? size : kDefaultTextSize;
}

CLogoConfiguration::CLogoConfiguration()
{
    ZV_TRACE_DEBUG(configurationLogger(), "entering CLogoConfiguration::CLogoConfiguration");
}

CLogoConfiguration::~CLogoConfiguration() = default;

// Also forgets the file name and the two state flags, so loadConfig() has to set them after this
// call and not before.
void CLogoConfiguration::clear()
{
    configFile_.clear();
    image_.clear();
    width_ = 0;
    height_ = 0;
    valid_ = false;
    fileExists_ = false;
    fields_.clear();
}

void CLogoConfiguration::addField(std::unique_ptr<CLogoField> field)
{
    // Null is dropped here, which is why buildSignatureFormField() can use each entry without a
    // test.
    if (field) fields_.push_back(std::move(field));
}

CLogoField* CLogoConfiguration::getField(int index) const
{
    // An index out of range gives null. The field stays owned by the configuration, but the caller
    // may change it although this method is const.
    if (index < 0 || index >= getFieldCount()) return nullptr;
    return fields_[static_cast<std::size_t>(index)].get();
}

bool CLogoConfiguration::existsConfigFile() const
{
    // Taken literally, never as a pattern: a file that is there must be read.
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // existing and goes on to the parser. An empty name, or one that cannot be looked up, counts
    // as not there.
    const auto type = std::filesystem::symlink_status(std::filesystem::path(configFile_), ec).type();
    return !configFile_.empty() && !ec && type != std::filesystem::file_type::not_found;
}

bool CLogoConfiguration::loadConfig(const std::string& file)
{
    ZV_TRACE_DEBUG(configurationLogger(), "entering CLogoConfiguration::loadConfig(" << file << ")");
    clear();
    // Must come after clear(), which empties the name, and before existsConfigFile(), which reads
    // it from the member and not from a parameter.
    configFile_ = file;
    valid_ = false;
    fileExists_ = existsConfigFile();
    ZV_TRACE_DEBUG(configurationLogger(), "existsConfigfile, result = " << fileExists_);
    if (fileExists_) {
        // The parser works on this object through the pointer, so image_ is looked at only after
        // it has run.
        const CLogoConfigurationParser parser(file, this);
        if (!parser.WasSuccesful()) {
            ZV_TRACE_DEBUG(configurationLogger(), "xml parse error, fallback to default configuration");
            // Drops whatever a failed parse has already filled in. It also resets fileExists_ and
            // the file name, so afterwards the object looks as if no file had been loaded, and the
            // method returns false.
            clear();
        } else if (!image_.empty()) {
            // The file names its image beside itself: a relative path means
            // the file's folder, whatever the working folder.
            const std::filesystem::path image(image_);
            if (image.is_relative()) {
                // For the file "/etc/logo/a.xml" the image "bg.png" becomes "/etc/logo/bg.png"; an
                // absolute path is left alone.
                image_ = (std::filesystem::path(file).parent_path() / image).string();
            }
        }
    }
    return fileExists_ && valid_;
}

void CLogoConfiguration::buildSignatureFormField(peltoapi::core::CSignatureFormField* formField) const
{
    if (formField == nullptr) return;
    using peltoapi::core::CSignatureFormFieldElement;
    // Background and signature area both start at 0,0 and take the full width and height, so the
    // signature can be placed anywhere on the image.
    auto background = std::make_unique<CSignatureFormFieldElement>();
    background->setFieldId("bgimage");
    background->setContent(image_);
    background->setXPosition(0);
    background->setYPosition(0);
    background->setWidth(width_);
    background->setHeight(height_);
    // The form field takes ownership, so the element must be complete before it is moved;
    // background is empty from here on.
    formField->setBackground(std::move(background));

    auto signature = std::make_unique<CSignatureFormFieldElement>();
    signature->setFieldId("signature");
    signature->setXPosition(0);
    signature->setYPosition(0);
    signature->setWidth(width_);
    signature->setHeight(height_);
    formField->setSignature(std::move(signature));

    // Fields are added in the order in which they were put into the configuration, with position
    // and size passed on unscaled.
    for (const auto& field : fields_) {
        auto element = std::make_unique<CSignatureFormFieldElement>();
        element->setFieldId(field->getFieldID());
        element->setContent(field->getContent());
        element->setXPosition(field->getXPosition());
        element->setYPosition(field->getYPosition());
        element->setWidth(field->getWidth());
        element->setHeight(field->getHeight());
        element->setTextSize(field->getTextSize());
        formField->addElement(std::move(element));
    }
}

} // namespace Zorvalis::Configuration
