#pragma once
// The distinguished name of a certificate's owner or issuer, broken into the
// parts the station shows.

#include <string>

namespace peltoapi::core {

class CCertEntry {
public:
    CCertEntry() = default;
    // A copy of `other`; nullptr gives an empty entry.
    explicit CCertEntry(const CCertEntry* other);
    virtual ~CCertEntry() = default;
    CCertEntry(const CCertEntry&) = default;
    CCertEntry& operator=(const CCertEntry&) = default;

    // Stores `value` as the part named by `key` ("E", "L", "S", "CN", "C",
    // "OU", "O", compared ignoring case); other keys are ignored. A later
    // value of the same key replaces the earlier one.
    void addValue(const std::string& key, const std::string& value);

    std::string getCountry() const { return country_; }
    std::string getState() const { return state_; }
    std::string getLocation() const { return location_; }
    std::string getOrganization() const { return organization_; }
    std::string getOrganizationalUnit() const { return organizationalUnit_; }
    std::string getCommonName() const { return commonName_; }
    std::string getEmail() const { return email_; }

    // The entry as the XML lines of the verification report.
    std::string toXML(const std::string& id) const;

private:
    std::string country_;
    std::string state_;
    std::string location_;
    std::string organization_;
    std::string organizationalUnit_;
    std::string commonName_;
    std::string email_;
};

// Text as XML character data: '&', '<' and '>' as entity references.
std::string xmlEscape(const std::string& text);

} // namespace peltoapi::core
