#pragma once
// The reader of a signature-appearance file (LogoConfiguration.h).
//
// signatureappearance (attributes width, height) marks the configuration
// valid and sets the area's size; the text of background becomes the image
// path (whole and untrimmed; an empty one changes nothing); each field
// (attributes id, content, width, height, x, y, fontsize) appends a field.
// Nesting is not checked: each element takes effect where it stands, in
// document order; names are compared exactly; other elements, attributes
// and text are ignored. Numbers read as zv::xml::decodeInt does (a missing
// one is 0, a font size outside 1 to 150 is 8).
//
// The file is untrusted input: only a regular file is read, no external
// entity, external DTD or network resource is fetched, the path is never
// taken for a URL and entity expansion is bounded.

#include <string>

namespace Zorvalis::Configuration {

class CLogoConfiguration;

class CLogoConfigurationParser {
public:
    // Parses `file` into `target` (not owned) at once. Never throws.
    CLogoConfigurationParser(std::string file, CLogoConfiguration* target);
    virtual ~CLogoConfigurationParser();
    CLogoConfigurationParser(const CLogoConfigurationParser&) = delete;
    CLogoConfigurationParser& operator=(const CLogoConfigurationParser&) = delete;

    // True when the parse reached the end of the document without an error.
    bool WasSuccesful() const { return success_; }

private:
    void parseConfig();

    std::string file_;
    CLogoConfiguration* target_;
    bool success_ = true;
};

} // namespace Zorvalis::Configuration
