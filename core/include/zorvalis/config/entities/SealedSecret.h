#pragma once
// The stored form of a secret that this account could not decrypt when the
// configuration file was read: the file was written under another account's
// key, or its text is damaged. The program sees such a secret as empty, and
// the holder keeps the stored form beside it, so that storing the
// configuration writes it back as it stood instead of destroying it. Setting
// the secret to another value drops the stored form.
//
// The stored form is protected text, not a secret in clear; it may be copied
// freely but is never taken for the clear value.

#include <string>

namespace Zorvalis::Configuration {

struct SealedSecret {
    // The value of the file's "protected" attribute the text was stored with.
    std::string mark;
    // The protected text as the file held it.
    std::string text;

    bool empty() const { return text.empty(); }
};

} // namespace Zorvalis::Configuration
