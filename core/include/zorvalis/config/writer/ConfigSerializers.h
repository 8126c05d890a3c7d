#pragma once
// The two interfaces through which a configuration reads and writes its
// file, and their factories. The caller owns what a factory gives and
// deletes it through the interface.

#include <memory>
#include <string>

namespace Zorvalis::Configuration {

class CConfiguration;

// Status texts of IConfigReader::Read.
constexpr const char* kReadStatusFailed = "Initialization failed";
constexpr const char* kReadStatusMissing = "File does not exist";
constexpr const char* kReadStatusParseError = "XML parse error";
constexpr const char* kReadStatusOk = "Initialization OK";

class IConfigReader {
public:
    virtual ~IConfigReader() = default;
    // Remembers the file for the next Read.
    virtual void SetSource(std::string path) = 0;
    // Fills `configuration` from the remembered file; true on success.
    // `status` tells the outcome in words.
    virtual bool Read(CConfiguration* configuration, std::string& status) = 0;
};

class IConfigWriter {
public:
    virtual ~IConfigWriter() = default;
    // Remembers the file for the next Serialize; true.
    virtual bool SetTarget(std::string path) = 0;
    // Writes the whole file for `configuration`; true when it was written.
    virtual bool Serialize(CConfiguration* configuration) = 0;
};

// The kinds of configuration file: only the XML file exists.
constexpr int kXmlConfigFile = 1;

class CConfigReaderFactory {
public:
    // A new reader of the kind; null for any other kind.
    static std::unique_ptr<IConfigReader> GetReader(int kind);
};

class CConfigWriterFactory {
public:
    // A new writer of the kind; null for any other kind.
    static std::unique_ptr<IConfigWriter> GetWriter(int kind);
};

} // namespace Zorvalis::Configuration
