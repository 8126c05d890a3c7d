#pragma once
// The about boxes of the full and the reduced presentation, the program's
// version record and the hyperlink text they use.

#include <QDialog>
#include <QLabel>
#include <QUrl>

#include <functional>
#include <string>

class CFontStatic;

// The program's version record, compiled in: ProductName, LegalCopyright,
// ProductVersion and the rest of a version resource.
class CModuleVersion {
public:
    // True only for the running program: an empty name, its file name or
    // its full path.
    bool GetFileVersionInfo(const std::string& moduleName);
    // The value of `key` in the string table of the program's language; ""
    // for an unknown key or before a successful GetFileVersionInfo.
    std::string GetValue(const std::string& key) const;

private:
    bool loaded_ = false;
};

// A text that opens its target (or its own text) when clicked: blue, purple
// once opened, a beep when the target cannot be opened, the hand cursor.
class CStaticLink final : public QLabel {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;

    CStaticLink(const QString& text, const QString& target = QString(), QWidget* parent = nullptr);
    bool Visited() const { return visited_; }
    QString Target() const { return target_.isEmpty() ? text() : target_; }
    // How the link opens its target: QDesktopServices::openUrl unless set.
    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    // Opens the target as a click does.
    void Open();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Paint();

    QString target_;
    Opener opener_;
    bool visited_ = false;
};

// The version line of the full box: "Version 2.1.48 (Build: 1203, Lib: …)".
QString FullVersionLine();
// The same from the record's ProductVersion.
QString ReducedVersionLine(const std::string& productVersion);

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QString VersionLine() const;
    QString Checksum() const;

private:
    QLabel* version_ = nullptr;
    QLabel* checksum_ = nullptr;
};

class CLiteAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CLiteAboutDlg(QWidget* parent = nullptr);
    QString VersionLine() const;

private:
    QLabel* version_ = nullptr;
};
