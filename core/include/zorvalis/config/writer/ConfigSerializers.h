#pragma once
// The two interfaces through which a configuration reads and writes its
// file. The caller owns what it is given and deletes it through the
// interface.

#include <string>

namespace Zorvalis::Configuration {

class CConfiguration;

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

} // namespace Zorvalis::Configuration
