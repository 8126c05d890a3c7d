/*
 * Lets the operator pick an ODBC data source, turns the pick into the connect string the driver
 * completed, and takes such strings apart again. Choose() asks an installed hook first and
 * otherwise runs the dialog: the constructor lists the sources, and accept() connects and keeps
 * the result in completed_. The hook is one process-wide object without a lock. completed_, a
 * decoded password and the parser's scratch value can hold secrets and are wiped before they go.
 */
#include "dialog/CDataSourceChooser.h"

#include "controls/ColumnFit.h"

#include "dialogs/DialogSupport.h"

#include <zvplatform/odbc.h>
#include <zvplatform/protection.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CDataSourceChooser");
    return logger;
}

CDataSourceChooser::Hook& InstalledHook()
{
    static CDataSourceChooser::Hook hook;
    return hook;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, hence the unsigned char
    // parameter: where char is signed, bytes from 0x80 up would arrive negative.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

// The copy operations duplicate the password, so each copy has its own to wipe. Data source and
// user are not wiped.
ConnectAttributes::~ConnectAttributes()
{
    if (password) {
        zv::platform::wipe(*password);
    }
}

// Walks the text once, with `at` on the start of the next attribute. Each pass finds the key,
// reads a braced or plain value, moves `at` behind the next ";" and files the value.
// "DSN=a;PWD={x}};y};UID=me" gives data source "a", password "x};y" and user "me".
ConnectAttributes DecodeConnectString(std::string_view text)
{
    ConnectAttributes attributes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        const std::size_t semicolon = text.find(';', at);
        // A ";" ahead of the next "=" means the piece at `at` has no value. In "abc;DSN=x" the ";"
        // is at 3 and the "=" at 7, so reading resumes at 4; without this test the key would
        // become "abc;dsn".
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
            if (semicolon == std::string_view::npos) {
                break;
            }
            at = semicolon + 1;
            continue;
        }
        const std::string key = Lower(Trimmed(text.substr(at, equals - at)));
        std::string value;
        bool wellFormed = true;
        std::size_t next = equals + 1;
        if (next < text.size() && text[next] == '{') {
            bool closed = false;
            for (++next; next < text.size();) {
                if (text[next] == '}') {
                    if (next + 1 < text.size() && text[next + 1] == '}') {
                        value += '}';
                        next += 2;
                        continue;
                    }
                    closed = true;
                    ++next;
                    break;
                }
                value += text[next++];
            }
            if (!closed) {
                // The value may already hold part of a password. Attributes filed in earlier
                // passes are still returned.
                zv::platform::wipe(value);
                break;
            }
            const std::size_t end = text.find(';', next);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            // Blanks between the closing brace and the ";" are accepted: "UID={a} ;" counts,
            // "UID={a}b;" does not. Either way the next attribute is read as usual.
            wellFormed = Trimmed(text.substr(next, stop - next)).empty();
            at = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            const std::size_t end = text.find(';', next);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            // A plain value is taken as it stands, blanks included; only the key is trimmed.
            // "PWD=;" gives a set but empty password, which is not the same as an unset one.
            value.assign(text.substr(next, stop - next));
            at = end == std::string_view::npos ? text.size() : end + 1;
        }
        std::optional<std::string>* slot = nullptr;
        if (key == "dsn") {
            slot = &attributes.dsn;
        } else if (key == "uid") {
            slot = &attributes.user;
        } else if (key == "pwd") {
            slot = &attributes.password;
        }
        // A badly formed value leaves its slot free: "UID={a}b;UID=c" yields "c", while
        // "UID=a;UID=c" yields "a".
        if (wellFormed && slot != nullptr && !slot->has_value()) {
            *slot = value;
        }
        // The slot took a copy, so the wipe does not touch the result. It also covers values whose
        // key matched no slot.
        zv::platform::wipe(value);
    }
    return attributes;
}

CDataSourceChooser::Hook CDataSourceChooser::SetHook(Hook hook)
{
    return std::exchange(InstalledHook(), std::move(hook));
}

std::optional<std::string> CDataSourceChooser::Choose(QWidget* parent, const QString& caption)
{
    ZV_TRACE_DEBUG(Logger(), "entering CDataSourceChooser::Choose()");
    // The hook is asked before the dialog exists, so with one installed no data sources are listed
    // and no connection is made here.
    if (const auto& hook = InstalledHook()) {
        return hook(parent);
    }
    CDataSourceChooser chooser(parent, caption);
    if (chooser.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return chooser.Completed();
}

bool CDataSourceChooser::IsPlainName(const std::string& name)
{
    if (name.empty() || name.front() == ' ' || name.back() == ' ') {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The cast matters for names with umlauts: as a signed char, a UTF-8 byte such as 0xC3
        // would be negative, pass for a control character and rule the name out.
        return std::string_view("[]{}(),;?*=!@\\").find(c) != std::string_view::npos ||
               static_cast<unsigned char>(c) < 0x20;
    });
}

CDataSourceChooser::CDataSourceChooser(QWidget* parent, const QString& caption) : QDialog(parent), caption_(caption)
{
    setObjectName(QStringLiteral("dataSourceChooser"));
    setWindowTitle(tr("Datenquelle auswählen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Bitte wählen Sie die ODBC-Datenquelle aus:")));
    sources_ = new QTreeWidget;
    sources_->setObjectName(QStringLiteral("dataSources"));
    sources_->setHeaderLabels({tr("Datenquelle"), tr("Treiber"), tr("Art")});
    sources_->setRootIsDecorated(false);
    sources_->setAllColumnsShowFocus(true);
    sources_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(sources_, 1);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("dataSourceStatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons_->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons_->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &CDataSourceChooser::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &CDataSourceChooser::reject);
    connect(sources_, &QTreeWidget::itemSelectionChanged, this, &CDataSourceChooser::UpdateButtons);
    connect(sources_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

    std::string error;
    for (const auto& source : zv::platform::odbc::listDataSources(&error)) {
        // accept() puts the name into the connect string without braces, so a name like "a;UID=b"
        // would add an attribute of its own.
        if (!IsPlainName(source.name)) {
            continue;
        }
        auto* item = new QTreeWidgetItem(sources_, {QString::fromStdString(source.name),
                                                    QString::fromStdString(source.description),
                                                    source.system ? tr("System") : tr("Benutzer")});
        item->setData(0, Qt::UserRole, QString::fromStdString(source.name));
    }
    // An error is shown only when no row was added; if some sources could be listed, the text is
    // dropped.
    if (sources_->topLevelItemCount() == 0) {
        status_->setText(error.empty() ? tr("Es sind keine ODBC-Datenquellen eingerichtet.")
                                       : QString::fromStdString(error));
    }
    columnfit::FitToRows(*sources_, *sources_->header(), {}, false);
    UpdateButtons();
    resize(std::max(480, sizeHint().width()), 320);
}

CDataSourceChooser::~CDataSourceChooser() { zv::platform::wipe(completed_); }

void CDataSourceChooser::UpdateButtons()
{
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!sources_->selectedItems().isEmpty());
}

// Reached from the OK button and from a double click, which does not depend on that button being
// enabled, so the selection is checked again. QDialog::accept() runs only once completed_ has been
// set.
void CDataSourceChooser::accept()
{
    ZV_TRACE_DEBUG(Logger(), "entering CDataSourceChooser::OnOK()");
    const auto selected = sources_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const std::string name = selected.front()->data(0, Qt::UserRole).toString().toStdString();
    std::string error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto completed = zv::platform::odbc::completeConnectString("DSN=" + name, &error);
    QApplication::restoreOverrideCursor();
    if (!completed) {
        // The driver's diagnostics name no secret: nothing but the listed
        // name was sent.
        ZV_TRACE_DEBUG(Logger(), "the data source " << name << " does not connect: " << error);
        QMessageBox box(QMessageBox::Critical, caption_, zvdialogs::Msg(10111), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("dataSourceFailedBox"));
        box.setDetailedText(QString::fromStdString(error));
        box.exec();
        return;
    }
    zv::platform::wipe(completed_);
    completed_ = std::move(*completed);
    // A moved-from std::string is valid but its content is unspecified, so it may still hold the
    // text.
    zv::platform::wipe(*completed);
    QDialog::accept();
}
