#pragma once
// On request of another process the program writes down what its event
// list shows on screen: the main window's X window and size, and the rows
// inside the list's visible area, top to bottom. A picture of the screen
// taken between two such dumps with the same rows shows exactly those rows;
// the desktop's smoke run checks its screenshot this way.
//
// The request is the signal SIGUSR1; it is only caught when the program was
// started with $ZV_VIEW_ROWS naming the file to write (replaced atomically,
// mode 0600). Without the variable nothing is installed.

#include <QString>

#include <functional>

class CZVBaseView;

namespace EventRowsDump {

// The text written for the view: "window 0x<id> <width>x<height>", then one
// line per visible row, "row" and the five column texts, tab-separated
// (tabs and line breaks inside a text become blanks).
QString Describe(const CZVBaseView& view);

// Installs the request handler when $ZV_VIEW_ROWS is set; `view` is asked
// for the view at each request (none: nothing is written). GUI thread; once
// per process. False when the variable is set but the handler could not be
// installed.
bool InstallFromEnvironment(std::function<const CZVBaseView*()> view);

} // namespace EventRowsDump
