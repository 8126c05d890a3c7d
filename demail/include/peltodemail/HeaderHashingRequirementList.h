#pragma once
// The rule engine of the De-Mail header checks: a table from header name
// (lower case) to a requirement level, against which the names found in a
// message are marked.

#include <map>
#include <string>
#include <vector>

struct Requirement {
    // 0: the header must be absent; 1: it may be present or absent; 2: it
    // must be present. Any other level is never satisfied.
    int level = 1;
    // The header was found.
    bool marked = false;

    Requirement() = default;
    explicit Requirement(int requiredLevel, bool isMarked = false) : level(requiredLevel), marked(isMarked) {}

    bool isSatisfied() const;
};

class HeaderHashingRequirementList {
public:
    // The table of De-Mail `version`: the names an integrity value of that
    // version must or may cover. Only "1.0" is known; any other version
    // leaves the table empty (every name will be unknown) and says so on
    // standard error.
    explicit HeaderHashingRequirementList(const std::string& version);
    explicit HeaderHashingRequirementList(const std::map<std::string, Requirement>& requirements);

    // Sets the marked flag of `name` and answers whether its requirement is
    // satisfied now; a name without a requirement is recorded as unknown
    // and gives false.
    bool markHeader(const std::string& name, bool marked);
    // Whether every requirement is satisfied and, unless `ignoreUnknown`,
    // no unknown name was marked. Every unmet requirement is appended to
    // the missing list (again on each call) and reported on standard error.
    bool check(bool ignoreUnknown = false);

    std::vector<std::string> getMissing() const;
    std::vector<std::string> getUnknown() const;

private:
    std::map<std::string, Requirement> m_requirements;
    std::vector<std::string> m_unknownTags;
    std::vector<std::string> m_unmetRequirements;
};
