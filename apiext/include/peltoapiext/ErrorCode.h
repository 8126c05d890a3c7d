#pragma once
// One entry of the error-code catalogue.

#include <string>

namespace peltoapi::core {

// Severity of an entry.
enum ErrorSeverity { SeverityInfo = 1, SeverityWarning = 2, SeverityError = 3, SeverityFatal = 4 };

class ErrorCode {
public:
    // Id -1, severity 1, empty texts.
    ErrorCode() = default;
    ErrorCode(int id, const std::string& errcode, const std::string& message, int severity)
        : m_id(id), m_severity(severity), m_errcode(errcode), m_message(message)
    {
    }

    int GetId() const { return m_id; }
    int GetSeverity() const { return m_severity; }
    // The code text, a short name of the code.
    const std::string& GetErrcode() const { return m_errcode; }
    const std::string& GetMessage() const { return m_message; }

    void SetId(int id) { m_id = id; }
    void SetSeverity(int severity) { m_severity = severity; }
    void SetErrcode(const std::string& errcode) { m_errcode = errcode; }
    void SetMsg(const std::string& message) { m_message = message; }

private:
    int m_id = -1;
    int m_severity = SeverityInfo;
    std::string m_errcode;
    std::string m_message;
};

} // namespace peltoapi::core
