#pragma once
// Metafiles: per-document (and per-folder ".params") signature reason and
// location that an outside program puts beside a document in the input
// folder. A metafile holds text lines; each line that holds a "|" sets the
// fields it has tokens for (reason|location|field3|field4|field5), a later
// line over an earlier one.
// Lines starting with ";" and empty lines are ignored; tokens are taken as
// they are (no trimming, no quoting).

#include <string>

namespace Zorvalis::Configuration {
class CConfiguration;
}

class IMetaFile {
public:
    IMetaFile() = default;
    IMetaFile(const IMetaFile&) = delete;
    IMetaFile& operator=(const IMetaFile&) = delete;
    virtual ~IMetaFile();

    // Takes the configured reason and location as fields 1 and 2. False for
    // a null configuration.
    virtual bool Initialize(const Zorvalis::Configuration::CConfiguration* configuration) = 0;
    // False when the file cannot be opened or read; the fields are then
    // those of Initialize.
    virtual bool Read(const std::string& path) = 0;
    virtual std::string GetReason() const = 0;
    virtual std::string GetLocation() const = 0;
    virtual std::string GetField3() const = 0;
    virtual std::string GetField4() const = 0;
    virtual std::string GetField5() const = 0;
};

class BaseMetaFile : public IMetaFile {
public:
    bool Initialize(const Zorvalis::Configuration::CConfiguration* configuration) override;
    // Reads nothing.
    bool Read(const std::string& path) override;
    std::string GetReason() const override { return fields_[0]; }
    std::string GetLocation() const override { return fields_[1]; }
    std::string GetField3() const override { return fields_[2]; }
    std::string GetField4() const override { return fields_[3]; }
    std::string GetField5() const override { return fields_[4]; }

protected:
    static constexpr int kFields = 5;
    std::string fields_[kFields];
};

class CSVMetaFile : public BaseMetaFile {
public:
    // Reads the regular file at `path` (a symbolic link as its last
    // component is refused, and so is a file larger than 64 KiB: a metafile
    // holds a line or two).
    bool Read(const std::string& path) override;
    // Applies the lines of `text` as Read does.
    void Parse(const std::string& text);
};
