#pragma once
// The desktop application's command line: key/value arguments and the five
// values start-up needs.
//
// An argument that begins with "/" and holds "=" is one element: the key is
// the text between the slash and the first "=", the value the whole rest of
// the argument (it may hold "/" and further "="). Any other argument is
// ignored. Keys match without regard to the case of ASCII letters; the first
// element of a key wins. The parser never fails.

#include <string>
#include <vector>

namespace Zorvalis::Cmdline {

// One key/value argument, as written.
class CCmdLineElement {
public:
    CCmdLineElement(std::string parameter, std::string value);
    CCmdLineElement(const CCmdLineElement&) = default;
    CCmdLineElement& operator=(const CCmdLineElement&) = default;
    CCmdLineElement(CCmdLineElement&&) = default;
    CCmdLineElement& operator=(CCmdLineElement&&) = default;
    virtual ~CCmdLineElement();

    const std::string& getParameter() const { return parameter_; }
    const std::string& getValue() const { return value_; }

private:
    std::string parameter_;
    std::string value_;
};

class CCmdLine {
public:
    // arguments: the program's arguments after its name. defaultAppId: the
    // instance id when no usable ID is given.
    //
    // The instance id becomes part of log file names, so an ID that is
    // empty, holds "/" or "..", or holds a control character is not taken:
    // the default stays and a warning is traced.
    CCmdLine(const std::vector<std::string>& arguments, std::string defaultAppId);
    CCmdLine(const CCmdLine&) = default;
    CCmdLine& operator=(const CCmdLine&) = default;
    CCmdLine(CCmdLine&&) = default;
    CCmdLine& operator=(CCmdLine&&) = default;
    virtual ~CCmdLine();

    // The values of CONFIGFILE, READERS and PROFILES; empty when absent.
    const std::string& getConfigFilename() const { return configFile_; }
    const std::string& getReaderList() const { return readerList_; }
    const std::string& GetProfile() const { return profile_; }
    // The value of ID, or the default.
    const std::string& GetAppId() const { return appId_; }
    // True when LOGGING is "true" in any case.
    bool IsExtendedLogging() const { return extendedLogging_; }

    // The value of the first element whose key equals key without regard to
    // case, with one pair of enclosing double quotes removed (a value that is
    // a single double quote becomes empty); empty when no element matches.
    std::string getValue(const std::string& key) const;

    // Every element, in the order of the arguments.
    const std::vector<CCmdLineElement>& getElements() const { return elements_; }

private:
    void parse(const std::vector<std::string>& arguments);
    const CCmdLineElement* find(const std::string& key) const;

    std::string configFile_;
    std::string appId_;
    std::string profile_;
    std::string readerList_;
    bool extendedLogging_ = false;
    std::vector<CCmdLineElement> elements_;
};

} // namespace Zorvalis::Cmdline
