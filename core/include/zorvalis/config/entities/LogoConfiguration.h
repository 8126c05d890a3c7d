#pragma once
// The signature-appearance file: the size of the signature area, a
// background image and the fields of a visible PDF signature, read from a
// small XML file (CLogoConfigurationParser.h) and turned into the layout
// the signing layer hands to the signing library.
//
//   <signatureappearance width="200" height="60">
//     <background>logo.png</background>
//     <field id="name" content="CERT:DN" x="5" y="40" width="190" height="14" fontsize="10"/>
//   </signatureappearance>
//
// Sizes and positions are points of the visible field; a field's position
// counts from the lower left corner of the signature area.

#include <memory>
#include <string>
#include <vector>

namespace peltoapi::core {
class CSignatureFormField;
}

namespace Zorvalis::Configuration {

// One element of the layout. Every value is stored as given, except the
// text size, which is 8 outside 1 to 150.
class CLogoField {
public:
    CLogoField();
    CLogoField(const CLogoField&) = default;
    CLogoField& operator=(const CLogoField&) = default;
    virtual ~CLogoField();

    const std::string& getFieldID() const { return fieldId_; }
    void setFieldID(const std::string& id) { fieldId_ = id; }
    // A fixed text or one placeholder (CERT:DN, SIG:DATE, ...).
    const std::string& getContent() const { return content_; }
    void setContent(const std::string& content) { content_ = content; }
    int getWidth() const { return width_; }
    void setWidth(int width) { width_ = width; }
    int getHeight() const { return height_; }
    void setHeight(int height) { height_ = height; }
    int getXPosition() const { return x_; }
    void setXPosition(int x) { x_ = x; }
    int getYPosition() const { return y_; }
    void setYPosition(int y) { y_ = y; }
    int getTextSize() const { return textSize_; }
    void setTextSize(int size);

private:
    std::string fieldId_;
    std::string content_;
    int width_ = 0;
    int height_ = 0;
    int x_ = 0;
    int y_ = 0;
    int textSize_ = 8;
};

class CLogoConfiguration {
public:
    CLogoConfiguration();
    ~CLogoConfiguration();
    CLogoConfiguration(const CLogoConfiguration&) = delete;
    CLogoConfiguration& operator=(const CLogoConfiguration&) = delete;

    // Reads `file` from scratch. True when the file exists, was parsed
    // without error and held a signatureappearance element. A file that
    // cannot be parsed leaves the configuration empty (but for the path); a
    // well-formed one without signatureappearance keeps what it held. The
    // path is taken literally (never as a pattern). A relative background
    // path is resolved against the file's folder.
    bool loadConfig(const std::string& file);

    // Fills `formField` with a background element "bgimage" (the image, at
    // 0,0 with the area's size), a signature element "signature" (the
    // area's size) and one element per field in file order. Does nothing
    // for a null pointer. The configuration is left as it is.
    void buildSignatureFormField(peltoapi::core::CSignatureFormField* formField) const;

    // Empties both paths, the size, both flags and the fields.
    void clear();
    // Appends `field`, which the configuration owns from then on; null is
    // ignored.
    void addField(std::unique_ptr<CLogoField> field);

    const std::string& getConfigFile() const { return configFile_; }
    // The field at `index` from 0, owned by the configuration; null outside
    // the list.
    CLogoField* getField(int index) const;
    const std::vector<std::unique_ptr<CLogoField>>& getFieldList() const { return fields_; }
    int getFieldCount() const { return static_cast<int>(fields_.size()); }

    int getWidth() const { return width_; }
    void setWidth(int width) { width_ = width; }
    int getHeight() const { return height_; }
    void setHeight(int height) { height_ = height; }
    const std::string& getImage() const { return image_; }
    void setImage(const std::string& image) { image_ = image; }
    bool getValidCfg() const { return valid_; }
    void setValidCfg(bool valid) { valid_ = valid; }

private:
    bool existsConfigFile() const;

    std::string configFile_;
    std::string image_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::unique_ptr<CLogoField>> fields_;
    bool valid_ = false;
    bool fileExists_ = false;
};

} // namespace Zorvalis::Configuration
