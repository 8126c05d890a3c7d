#pragma once
// Choosing an ODBC data source. unixODBC has no data-source prompt of its
// own: the chooser lists the user and system data sources, connects to the
// chosen one without prompting (only its listed name goes into the connect
// string, nothing typed) and hands back the connect string the driver
// completed. DecodeConnectString reads data source, user and password from
// such a string.
//
// Tests and other dialogs' tests replace the chooser by a hook that answers
// with a connect string or with Cancel.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

// What a connect string names. An attribute the string does not hold stays
// unset; a set password is wiped with the object.
struct ConnectAttributes {
    ConnectAttributes() = default;
    ConnectAttributes(const ConnectAttributes&) = default;
    ConnectAttributes& operator=(const ConnectAttributes&) = default;
    ~ConnectAttributes();

    std::optional<std::string> dsn;
    std::optional<std::string> user;
    std::optional<std::string> password;
};

// The attributes DSN, UID and PWD (keys in any case) of an ODBC connect
// string, by the ODBC rule: attributes are separated by ";"; a value ends
// at the next ";" (a "=" inside it is part of it); a value in braces may
// hold ";" and "=", and "}}" inside it stands for "}"; an attribute without
// "=", or with text after its closing brace, is skipped, and an unclosed
// brace ends the string. When a key occurs more than once, its first value
// counts, as for the driver.
ConnectAttributes DecodeConnectString(std::string_view connectString);

class CDataSourceChooser final : public QDialog {
    Q_OBJECT
public:
    // Answers in place of the dialog: a completed connect string, or
    // nullopt for Cancel.
    using Hook = std::function<std::optional<std::string>(QWidget* parent)>;
    // Installs a hook (an empty one removes it); returns the one replaced.
    // GUI thread only.
    static Hook SetHook(Hook hook);

    // The completed connect string of the data source the operator chose,
    // nullopt when the operator cancelled. `caption` captions the boxes.
    // The caller wipes the string: it may hold the data source's password.
    static std::optional<std::string> Choose(QWidget* parent, const QString& caption);

    CDataSourceChooser(QWidget* parent, const QString& caption);
    ~CDataSourceChooser() override;

    // After OK: the connect string the driver completed.
    const std::string& Completed() const { return completed_; }

    // A name that can be put into a connect string as it is (the ODBC rule
    // forbids []{}(),;?*=!@\ in data source names); other names are not
    // offered.
    static bool IsPlainName(const std::string& name);

protected:
    // Connects to the chosen data source; stays open with a box when that
    // fails.
    void accept() override;

private:
    void UpdateButtons();

    QString caption_;
    QTreeWidget* sources_ = nullptr;
    QLabel* status_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::string completed_;
};
