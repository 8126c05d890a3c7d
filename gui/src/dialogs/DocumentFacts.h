#pragma once
// The facts of a document under review, as both review dialogs show them,
// and the test whether it may be handed to the program the desktop opens
// files with.

#include <QString>

#include <string>

struct DocumentFacts {
    // False when the file's status could not be read; the texts below are
    // empty then.
    bool statusRead = false;
    QString size;
    QString modified;
    // SHA-1, upper-case hexadecimal.
    QString digest;

    static DocumentFacts Read(const std::string& path);
};

// True when `path` names, now, a regular file (links followed) without any
// execute permission whose name, and that of its target, does not end in
// ".desktop": only such a file goes to the desktop's opener, which would
// run a program or a launcher.
bool MayHandToOpener(const std::string& path);
