#pragma once
// A folder chooser: the folder tree with an edit field for a typed folder.
// OK checks the folder (absolute, each name valid, no trailing "/"), offers
// to create a missing one with every missing level, and keeps the dialog
// open while the check fails.

#include <QDialog>
#include <QString>

#include <string>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class CPathDialog final : public QDialog {
    Q_OBJECT
public:
    enum class PathCheck { Acceptable, Invalid, CannotCreate };

    CPathDialog(const QString& caption, const QString& title, const QString& initialFolder,
                QWidget* parent = nullptr);

    // 1 when the folder passed the check, -1 otherwise.
    int DoModal();
    QString GetPathName() const { return chosen_; }

    // A folder name: not empty, not beginning or ending with a tab, a blank
    // or ".", none of  " * / : < > ? \ |.
    static bool IsValidFolderName(const std::string& name);
    // The folder path check; with `create`, every missing level is made.
    static PathCheck CheckFolderPath(const std::string& path, bool create);
    // The check of OK with its messages; true when the dialog may close.
    bool CheckChosenFolder();

    QLineEdit* Edit() const { return edit_; }
    QTreeView* Tree() const { return tree_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void accept() override;

private:
    void OnTreeSelection();
    void OnEditChanged(const QString& text);

    QFileSystemModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
    QString chosen_;
    bool confirmed_ = false;
};
