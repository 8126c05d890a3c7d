/*
 * Lets the user pick or type a folder and reports success only after it passed a check. Tree
 * selection writes into the edit field, whose change signal updates chosen_ and the OK button, so
 * both ways of input meet in OnEditChanged. OK runs accept, which rereads the field, checks the
 * folder and may create it; only then is confirmed_ set, which DoModal turns into its result.
 */
#include "CPathDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The longest folder the dialog keeps, as the platform's path buffer.
constexpr int kMaxPath = 4096;

bool IsDirectory(const std::string& path)
{
    // With the error code overload a missing or unreadable path gives false instead of an
    // exception.
    std::error_code error;
    return fs::is_directory(path, error);
}

} // namespace

CPathDialog::CPathDialog(const QString& caption, const QString& title, const QString& initialFolder,
                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pathDialog"));
    setWindowTitle(caption.isEmpty() ? tr("Ordner suchen") : caption);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("pathStatus"));
    layout->addWidget(status_);

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QStringLiteral("/"));
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("folderTree"));
    tree_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) {
        tree_->hideColumn(column);
    }
    tree_->header()->hide();
    layout->addWidget(tree_, 1);

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("pathEdit"));
    edit_->setMaxLength(kMaxPath);
    edit_->setFixedHeight(23);
    layout->addWidget(edit_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("pathOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CPathDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPathDialog::reject);
    layout->addWidget(buttons);
    resize(420, 460);

    // Connected before the start folder is set, so selecting it below already runs the handlers.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { OnTreeSelection(); });
    connect(edit_, &QLineEdit::textChanged, this, &CPathDialog::OnEditChanged);

    const QString start = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;
    const QModelIndex index = model_->index(start);
    if (index.isValid()) {
        tree_->setCurrentIndex(index);
        tree_->scrollTo(index);
    }
    // Written here as well, because a start folder the model does not know leaves the tree without
    // a selection.
    edit_->setText(start);
    // setText sends no signal when the text stays the same; this call makes chosen_ and OK match
    // the field in that case too.
    OnEditChanged(edit_->text());
}

int CPathDialog::DoModal()
{
    // Reset so that a second run accepts edits again and a Cancel then gives -1.
    confirmed_ = false;
    exec();
    return confirmed_ ? 1 : -1;
}

void CPathDialog::OnTreeSelection()
{
    // Without a valid current index the path is empty, which clears status and field and disables
    // OK.
    const QString path = model_->filePath(tree_->currentIndex());
    // Only absolute folders of the file system count.
    const QString folder = path.startsWith(QLatin1Char('/')) ? path : QString();
    ok_->setEnabled(!folder.isEmpty());
    status_->setText(folder);
    edit_->setText(folder);
}

void CPathDialog::OnEditChanged(const QString& text)
{
    // The folder that passed the check stays the answer: the tree may still
    // report its model's late loading while the dialog closes.
    if (confirmed_) {
        return;
    }
    chosen_ = text.left(kMaxPath);
    ok_->setEnabled(!chosen_.isEmpty());
}

bool CPathDialog::IsValidFolderName(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    // Refuses "." and "..", and with them a name such as ".config".
    for (const char end : {name.front(), name.back()}) {
        if (end == '\t' || end == ' ' || end == '.') {
            return false;
        }
    }
    return name.find_first_of("\"*/:<>?\\|") == std::string::npos;
}

CPathDialog::PathCheck CPathDialog::CheckFolderPath(const std::string& path, bool create)
{
    if (path.empty() || path.front() != '/') {
        return PathCheck::Invalid;
    }
    if (path == "/") {
        return !create || IsDirectory(path) ? PathCheck::Acceptable : PathCheck::CannotCreate;
    }
    // Refused before the loop: with create, "/a/" would otherwise make "/a" before its empty last
    // name failed.
    if (path.back() == '/') {
        return PathCheck::Invalid;
    }
    std::string sofar;
    std::size_t begin = 1;
    // Takes one name per round: in "/home/x" find stops at 5 for "home", then finds nothing, and
    // min gives the size 7 for "x"; begin becomes 8 and the loop ends. An empty name, as in
    // "/a//b", is refused.
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string name = path.substr(begin, end - begin);
        if (!IsValidFolderName(name)) {
            return PathCheck::Invalid;
        }
        sofar += "/" + name;
        if (create) {
            std::error_code error;
            // The result is not needed: a level that already exists is fine, and the directory
            // test below decides, so a plain file in the way gives CannotCreate.
            fs::create_directory(sofar, error);
            if (!IsDirectory(sofar)) {
                return PathCheck::CannotCreate;
            }
        }
        begin = end + 1;
    }
    return PathCheck::Acceptable;
}

bool CPathDialog::CheckChosenFolder()
{
    const std::string path = chosen_.toStdString();
    const auto refuse = [this](PathCheck check) {
        const QString text = check == PathCheck::Invalid
                                 ? tr("Der Ordner:\n\n%1\n\nist ungültig. Bitte geben Sie ihn neu ein.")
                                 : tr("Der Ordner:\n\n%1\n\nkann nicht angelegt werden. Bitte prüfen Sie die Eingabe.");
        QMessageBox box(QMessageBox::Warning, windowTitle(), text.arg(chosen_), QMessageBox::Ok, this);
        box.setObjectName(check == PathCheck::Invalid ? QStringLiteral("pathInvalid")
                                                      : QStringLiteral("pathCannotCreate"));
        box.exec();
        return false;
    };
    // Checked without creating first, so that an invalid name further down leaves no half-made
    // path behind.
    if (const auto check = CheckFolderPath(path, false); check != PathCheck::Acceptable) {
        return refuse(check);
    }
    // A plain file at the path also gets here; creating then fails and is reported.
    if (!IsDirectory(path)) {
        QMessageBox question(QMessageBox::Question, windowTitle(),
                             tr("Der Ordner:\n\n%1\n\nexistiert nicht. Soll er angelegt werden?").arg(chosen_),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setObjectName(QStringLiteral("pathCreateQuestion"));
        if (question.exec() != QMessageBox::Yes) {
            return false;
        }
        if (const auto check = CheckFolderPath(path, true); check != PathCheck::Acceptable) {
            return refuse(check);
        }
    }
    return true;
}

void CPathDialog::accept()
{
    chosen_ = edit_->text().left(kMaxPath);
    if (!CheckChosenFolder()) {
        // Not calling the base keeps the dialog open for a correction.
        edit_->setFocus();
        return;
    }
    // Set before the base closes the dialog, since from here on OnEditChanged leaves chosen_
    // alone.
    confirmed_ = true;
    QDialog::accept();
}
