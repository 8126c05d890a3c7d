#pragma once
// One document type of a review list: which files (by extension) may be
// opened for review.

#include "zorvalis/config/entities/OwnedList.h"

#include <string>
#include <string_view>
#include <utility>

namespace Zorvalis::Configuration {

// DocTypeOpenMode
constexpr int kDocTypeOpen = 1;     // documents of the type are opened for review
constexpr int kDocTypeDisabled = 2;

class CDocTypeDscr {
public:
    CDocTypeDscr() = default;
    // A copy of `source`; the defaults for null.
    explicit CDocTypeDscr(const CDocTypeDscr* source);
    CDocTypeDscr(const CDocTypeDscr&) = default;
    CDocTypeDscr& operator=(const CDocTypeDscr&) = default;
    virtual ~CDocTypeDscr();

    std::string GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // Without the dot.
    std::string GetExtension() const { return extension_; }
    void SetExtension(std::string extension) { extension_ = std::move(extension); }
    int GetOpenMode() const { return openMode_; }
    void SetOpenMode(int mode) { openMode_ = mode; }

private:
    std::string name_;
    std::string extension_;
    int openMode_ = kDocTypeDisabled;
};

using DocTypeList = OwnedList<CDocTypeDscr>;

// The last element whose extension equals `extension` ignoring ASCII case,
// or null. Callers pass the bare extension, without the dot.
CDocTypeDscr* FindDoctype(const DocTypeList& list, std::string_view extension);

} // namespace Zorvalis::Configuration
