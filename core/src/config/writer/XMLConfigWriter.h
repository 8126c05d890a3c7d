#pragma once
// The writer of the XML configuration file and the line builders that the
// other files of the configuration written here share.
//
// The file: ISO-8859-1 with its declaration, every line ending in CR LF,
// four blanks of indentation per depth, every section always present in a
// fixed order, all values as element text. Secrets are written protected
// (zvplatform/protection.h) and marked with the attribute "protected":
// "true" for the user's key, "machine" for the machine key. A file outside
// the user's own settings home may be shared by several accounts (a
// profile's shared location): it gets the machine key when that key is
// readable, else the user's. A secret that could not be decrypted when the
// file was read is written back in its stored form (SealedSecret.h).
//
// A file is replaced atomically: written to a temporary file beside it,
// flushed and renamed over it, mode 0600. Whatever fails, the old file stays
// as it was, the failure is traced and Serialize returns false.

#include "zorvalis/config/writer/ConfigSerializers.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace Zorvalis::Configuration {

// Raised by the line builders for a text that XML 1.0 cannot carry at all
// (a control character other than tab, line feed and carriage return), so
// that no file is written that could not be read back.
class UnwritableText : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XMLConfigWriter : public IConfigWriter {
public:
    XMLConfigWriter();
    ~XMLConfigWriter() override;
    XMLConfigWriter(const XMLConfigWriter&) = delete;
    XMLConfigWriter& operator=(const XMLConfigWriter&) = delete;

    bool SetTarget(std::string path) override;
    bool Serialize(CConfiguration* configuration) override;

    // One complete line each, in the file's encoding: the value is escaped
    // (&, <, > as entity references, a carriage return as a character
    // reference, so that it survives reading) and converted from UTF-8 to
    // ISO-8859-1, characters outside it becoming character references. A
    // depth of 0 or less gives no indentation. An empty value gives the
    // empty-element tag. Raise UnwritableText as said above.
    static std::string BuildElement(std::string_view name, std::string_view value, int depth);
    // The first line of every file written here: the XML declaration of
    // ISO-8859-1, standalone.
    static std::string BuildDeclaration();
    static std::string BuildIntElement(std::string_view name, int value, int depth);
    static std::string BuildBoolElement(std::string_view name, bool value, int depth);
    static std::string BuildOpenTag(std::string_view name, int depth);
    static std::string BuildCloseTag(std::string_view name, int depth);

    // The texts of the file, in its encoding: element text, and attribute
    // values (which escape the double quote and the white space characters
    // as well).
    static std::string EncodeText(std::string_view utf8);
    static std::string EncodeAttribute(std::string_view utf8);

    // Replaces the file at `path` with `content` atomically, with `mode`
    // for a new file. A link is kept a link: its target is the file that is
    // replaced. False with `error` set when the file could not be written.
    static bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode, std::string* error);

private:
    // Creates the folder with its missing parents; true when it is there.
    bool CheckAndCreatePath(const std::string& folder);
    bool ExistsDir(const std::string& path);

    std::string target_;
};

} // namespace Zorvalis::Configuration
