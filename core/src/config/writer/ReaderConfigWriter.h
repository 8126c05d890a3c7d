#pragma once
// The writer of the card-reader list file, with the line builders of the
// configuration file: ISO-8859-1 with its declaration, every line ending in
// CR LF, four blanks per level.
//
//   <?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>
//   <readers>
//       <reader>
//           <id>0</id>
//           <alias>...</alias>
//           <name>...</name>
//       </reader>
//   </readers>
//
// An empty list is the declaration and "<readers/>". Missing folders of the
// path are created; the file is replaced atomically with mode 0600, so a
// failed write leaves the old file as it was. A failure is traced to
// "Zorvalis.ReaderConfigWriter".

#include "zorvalis/config/ReaderConfig.h"

#include <string>

namespace Zorvalis::Configuration {

class ReaderConfigWriter {
public:
    explicit ReaderConfigWriter(std::string file);
    virtual ~ReaderConfigWriter();
    ReaderConfigWriter(const ReaderConfigWriter&) = delete;
    ReaderConfigWriter& operator=(const ReaderConfigWriter&) = delete;

    // Writes `readers` in list order (null elements are skipped); true when
    // the file was replaced.
    bool writeReaderList(const ReaderEntryList& readers);

    // The file's text for `readers`. Throws UnwritableText (XMLConfigWriter.h)
    // for a text that XML cannot carry.
    static std::string render(const ReaderEntryList& readers);

private:
    // Creates the folder with its missing parents; true when it is there.
    bool CheckAndCreatePath(const std::string& folder);

    std::string file_;
};

} // namespace Zorvalis::Configuration
