#pragma once
// Turns a result code into a message text and a severity (1 information,
// 2 warning, 3 error, 4 fatal).

#include <string>

namespace peltoapi::core {

class IErrorCodeResolver {
public:
    IErrorCodeResolver() = default;
    IErrorCodeResolver(const IErrorCodeResolver&) = delete;
    IErrorCodeResolver& operator=(const IErrorCodeResolver&) = delete;
    virtual ~IErrorCodeResolver() = default;

    virtual std::string getLanguage() const = 0;
    virtual std::string getMessage(int code) const = 0;
    virtual int getSeverity(int code) const = 0;
};

} // namespace peltoapi::core
