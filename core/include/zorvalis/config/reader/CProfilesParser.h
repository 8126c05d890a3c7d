#pragma once
// The reader of a profiles file: the sections and profiles the operator can
// choose from at start-up.
//
//   <profiles>
//     <section>
//       <name>Accounting</name>
//       <config>
//         <name>...</name> <description>...</description>
//         <location>...</location> <homepath>...</homepath>
//       </config>
//     </section>
//   </profiles>
//
// Element names are compared exactly. A section's name may stand before,
// between or after its profiles; a profile outside any section is dropped;
// other elements, attributes and text are ignored; a missing value element
// leaves its text empty. Values are the whole text of their element, as
// UTF-8, not trimmed. Sections and profiles keep file order; nothing is
// checked for uniqueness.
//
// The file is untrusted input: only a regular file is read, no external
// entity, external DTD or network resource is fetched (an external entity
// fails the parse), the path is never taken for a URL and entity expansion
// is bounded.

#include "zorvalis/config/entities/Profiles.h"

#include <string>

namespace Zorvalis::Configuration {

class CProfilesParser {
public:
    // Reads `file` (a local path) at once. Never throws for a missing,
    // unreadable or malformed file: WasSuccesful then says so.
    explicit CProfilesParser(std::string file);
    virtual ~CProfilesParser();
    CProfilesParser(const CProfilesParser&) = delete;
    CProfilesParser& operator=(const CProfilesParser&) = delete;

    // True when the whole file was read. After a failure the list still
    // holds the sections completed before it, which callers must not offer.
    bool WasSuccesful() const { return success_; }
    // The parser's own list, never null; valid until the parser is deleted.
    // Callers copy what they keep.
    const ProfileSectionList* GetProfiles() const { return &sections_; }

private:
    void parseProfiles();

    std::string file_;
    ProfileSectionList sections_;
    bool success_ = false;
};

} // namespace Zorvalis::Configuration
