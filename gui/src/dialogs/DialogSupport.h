#pragma once
// What the desktop dialogs share: message-table texts as Qt strings, the
// local date formats of the dialogs, and the pictures drawn for them.

#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

#include <ctime>
#include <string>

namespace zvdialogs {

// The text of a message id in the language of the message tables.
QString Msg(unsigned int id);
// A message whose only insert is a C "%s" or "%d"-style conversion, as
// the old single-insert messages have them: every "%s" becomes `insert`.
QString MsgWith(unsigned int id, const QString& insert);
// `moment` in local time by the strftime `format`; `none` when there is no
// moment or it cannot be converted.
QString LocalTime(const std::time_t* moment, const char* format, const QString& none = {});
QString FromStd(const std::string& text);

// Lets every plain text field below `root` widen to show its whole text
// (paths, addresses), up to columnfit::WidthCap: the field's minimum
// width follows its text from now on, and the window grows with it.
// Fields for secrets and fields of a set maximum width keep their size.
void FitFieldsToText(QWidget& root);

// Pictures of our own, drawn so that no artwork file has to be shipped.
// Certificate row icons: 0 advanced, 1 advanced not valid, 2 qualified,
// 3 qualified not valid.
QIcon CertificateIcon(int index);
// A card reader with a PIN pad; `kind` 2 is the reader with a display.
QPixmap ReaderPicture(int kind);
// A chip card for the wait message.
QPixmap CardPicture();

} // namespace zvdialogs
