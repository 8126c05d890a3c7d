#pragma once
// The outcome of one sign request: status, the signing library's code and
// its message. The caller creates it, the signing procedure fills it.

#include <string>
#include <utility>

// SignResultStatus
constexpr int kResultSigned = 12;
constexpr int kResultSignedDetached = 13;
constexpr int kResultNotSigned = 20;
constexpr int kResultRefused = 21;
constexpr int kResultError = 22;

class SignResultDescriptor {
public:
    int GetStatus() const { return status_; }
    void SetStatus(int status) { status_ = status; }
    int GetErrorCode() const { return errorCode_; }
    void SetErrorCode(int code) { errorCode_ = code; }
    std::string GetMessage() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    int status_ = kResultNotSigned;
    int errorCode_ = 0;
    std::string message_;
};
