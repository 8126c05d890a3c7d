/*
 * Edits one named position for the visible signature: anchor, page, coordinates and a definition
 * file. Load() fills the fields and remembers the stored anchor, page and page selector; the
 * getters fall back on these when a field gives no usable value, and ApplyTo() writes everything
 * back through the getters. Two rules tie the fields together: the anchor decides the unit shown,
 * and the page selector decides whether the page number can be edited. accept() checks the numbers
 * before the dialog may close.
 */
#include "dialog/CSigPosEdtDialog.h"

#include "dialog/SettingsSheet.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/entities/CoreDescriptors.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

using Zorvalis::Configuration::CSignaturePosition;

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CSigPosEdtDialog");
    return logger;
}

QLineEdit* NumberField(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(name));
    field->setMaximumWidth(90);
    return field;
}

// A field's number within 0 to the maximum; `fallback` otherwise.
int NumberOf(const QLineEdit* field, int fallback)
{
    // An empty or non-numeric text leaves `number` false. The range is checked on the long long,
    // before the cast to int. " 12 " gives 12; "-1" and "abc" give the fallback.
    bool number = false;
    const long long value = field->text().trimmed().toLongLong(&number);
    return number && value >= 0 && value <= CSigPosEdtDialog::kMaximum ? static_cast<int>(value) : fallback;
}

} // namespace

QStringList CSigPosEdtDialog::AnchorItems()
{
    QStringList parts = zvdialogs::Msg(10384).split(QLatin1Char(';'));
    // The message must end with ";": "a;b;" splits into "a", "b" and an empty part, and only the
    // empty one goes. Without the final ";" the last real anchor would be lost. An empty message
    // still splits into one part, so there is something to remove.
    parts.removeLast();
    return parts;
}

// Returns the chosen path, or an empty string after Cancel, which OnBrowse() takes as "keep the
// present text".
QString CSigPosEdtDialog::PickDefinitionFile(QWidget* parent, const QString& current)
{
    const QString pattern = zvdialogs::Msg(10210);
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("definitionFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The file is chosen to be read later, not written now.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Completes a name typed without an extension.
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setNameFilter(pattern);
    // The folder of the current file, if any, with the pattern as name.
    if (!current.isEmpty()) {
        dialog.setDirectory(QFileInfo(current).absolutePath());
    }
    dialog.selectFile(pattern);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

CSigPosEdtDialog::CSigPosEdtDialog(const QString& caption, QWidget* parent) : QDialog(parent), caption_(caption)
{
    setObjectName(QStringLiteral("signaturePositionDialog"));
    setWindowTitle(tr("Positionierung der sichtbaren Unterschrift"));

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("positionName"));
    anchor_ = new QComboBox;
    anchor_->setObjectName(QStringLiteral("positionAnchor"));
    pageChoice_ = new QComboBox;
    pageChoice_->setObjectName(QStringLiteral("positionPageChoice"));
    // The index of an entry is the value that is stored: 0 first page, 1 last page, 2 a given
    // page. ApplyPageRule() relies on 2, so the order must not change.
    pageChoice_->addItems({tr("erste Seite"), tr("letzte Seite"), tr("auf Seite...")});
    page_ = NumberField("positionPage");
    x_ = NumberField("positionX");
    y_ = NumberField("positionY");
    unitX_ = new QLabel(QStringLiteral("%"));
    unitX_->setObjectName(QStringLiteral("unitX"));
    unitY_ = new QLabel(QStringLiteral("%"));
    unitY_->setObjectName(QStringLiteral("unitY"));
    definition_ = new QLineEdit;
    definition_->setObjectName(QStringLiteral("positionDefinition"));
    browse_ = new QPushButton(QStringLiteral("..."));
    browse_->setObjectName(QStringLiteral("definitionBrowse"));

    auto* group = new QGroupBox(tr("Einfügeposition"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(tr("Bezeichnung:")), 0, 0);
    grid->addWidget(name_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(tr("Position bezogen auf:")), 1, 0);
    grid->addWidget(anchor_, 1, 1, 1, 3);
    grid->addWidget(new QLabel(tr("Seite:")), 2, 0);
    grid->addWidget(pageChoice_, 2, 1);
    grid->addWidget(page_, 2, 2);
    grid->addWidget(new QLabel(tr("X-Position:")), 3, 0);
    grid->addWidget(x_, 3, 1);
    grid->addWidget(unitX_, 3, 2);
    grid->addWidget(new QLabel(tr("Y-Position:")), 4, 0);
    grid->addWidget(y_, 4, 1);
    grid->addWidget(unitY_, 4, 2);
    grid->addWidget(new QLabel(tr("Definitionsdatei:")), 5, 0);
    auto* definitionRow = new QHBoxLayout;
    definitionRow->addWidget(definition_, 1);
    definitionRow->addWidget(browse_);
    grid->addLayout(definitionRow, 5, 1, 1, 3);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSigPosEdtDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSigPosEdtDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    // The anchor names follow the message tables' language, not the
    // dialog's translation.
    anchor_->addItems(AnchorItems());
    // The signals are connected after both lists are filled, so adding the entries does not run
    // the rules. Load() below then sets the first consistent state from a default position.
    connect(anchor_, &QComboBox::currentIndexChanged, this, &CSigPosEdtDialog::ApplyAnchorRule);
    connect(pageChoice_, &QComboBox::currentIndexChanged, this, &CSigPosEdtDialog::ApplyPageRule);
    connect(browse_, &QPushButton::clicked, this, &CSigPosEdtDialog::OnBrowse);
    zvdialogs::FitFieldsToText(*this);
    Load(CSignaturePosition());
}

void CSigPosEdtDialog::Load(const CSignaturePosition& position)
{
    ZV_TRACE_DEBUG(Logger(), "entering CSigPosEdtDialog::OnInitDialog()");
    // Kept apart from the widgets because a combo box without a current item cannot hold the
    // stored number.
    loadedAnchor_ = position.getAnchor();
    loadedPage_ = position.getPage();
    loadedPagePosition_ = position.getPagePosition();
    name_->setText(zvdialogs::FromStd(position.getName()));
    // A stored anchor or page selector outside the lists shows no item and
    // stays as stored unless the operator picks one.
    anchor_->setCurrentIndex(loadedAnchor_ >= 0 && loadedAnchor_ < anchor_->count() ? loadedAnchor_ : -1);
    pageChoice_->setCurrentIndex(
        loadedPagePosition_ >= 0 && loadedPagePosition_ < pageChoice_->count() ? loadedPagePosition_ : -1);
    page_->setText(QString::number(loadedPage_));
    x_->setText(QString::number(position.getXPosition()));
    y_->setText(QString::number(position.getYPosition()));
    definition_->setText(zvdialogs::FromStd(position.getDefinition()));
    // setCurrentIndex() signals only a change. When the index stays the same no slot runs, so the
    // unit and the page field are brought up to date explicitly.
    ApplyAnchorRule();
    ApplyPageRule();
}

void CSigPosEdtDialog::ApplyAnchorRule()
{
    // Only the first anchor counts in percent. The others, and also no selection (-1), show
    // pixels. The numbers already typed are not converted.
    const QString unit = anchor_->currentIndex() == 0 ? QStringLiteral("%") : tr("Pixel");
    unitX_->setText(unit);
    unitY_->setText(unit);
}

void CSigPosEdtDialog::ApplyPageRule() { page_->setEnabled(pageChoice_->currentIndex() == 2); }

void CSigPosEdtDialog::OnBrowse()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSigPosEdtDialog::OnBnClickedBrowse()");
    // picker_ is a replaceable function; when it is empty the button changes nothing.
    const QString chosen = picker_ ? picker_(this, definition_->text()) : QString();
    if (!chosen.isEmpty()) {
        definition_->setText(chosen);
    }
}

void CSigPosEdtDialog::accept()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSigPosEdtDialog::OnOK()");
    // A disabled page number is neither used for the page nor correctable:
    // it is not checked, and a value out of range keeps the loaded number.
    std::vector<QLineEdit*> fields{x_, y_};
    if (page_->isEnabled()) {
        // Put in front so that the checks follow the order on screen: with both the page and X out
        // of range, the page is reported first.
        fields.insert(fields.begin(), page_);
    }
    for (auto* field : fields) {
        QString message;
        // The first field that fails ends the attempt: the dialog stays open, and once the box is
        // closed the text in question is selected for retyping.
        if (!CSettingsSheet::CheckRange(field, 0, kMaximum, message)) {
            QMessageBox box(QMessageBox::Warning, caption_, message, QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("positionCheckBox"));
            box.exec();
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    QDialog::accept();
}

QString CSigPosEdtDialog::GetName() const { return name_->text(); }

// With no item selected the stored anchor comes back unchanged: a stored 99 that is not in the
// list is returned as 99 until the operator picks an entry.
int CSigPosEdtDialog::GetAnchor() const { return anchor_->currentIndex() >= 0 ? anchor_->currentIndex() : loadedAnchor_; }

// After OK the text has passed the range check, so the 0 matters only when the value is read
// without an accepted dialog.
int CSigPosEdtDialog::GetXPosition() const { return NumberOf(x_, 0); }

int CSigPosEdtDialog::GetYPosition() const { return NumberOf(y_, 0); }

QString CSigPosEdtDialog::GetDefinition() const { return definition_->text(); }

// With the selector on the last page and "abc" left in the disabled field, a loaded page 3 stays
// 3.
int CSigPosEdtDialog::GetPage() const { return NumberOf(page_, loadedPage_); }

int CSigPosEdtDialog::GetPagePosition() const
{
    return pageChoice_->currentIndex() >= 0 ? pageChoice_->currentIndex() : loadedPagePosition_;
}

// Reads through the getters, not the widgets, so the stored values they fall back on survive an
// edit of other fields. It checks nothing itself, so the range check in accept() has to come
// first; otherwise an unusable coordinate is written as 0.
void CSigPosEdtDialog::ApplyTo(CSignaturePosition& position) const
{
    position.setName(GetName().toStdString());
    position.setAnchor(GetAnchor());
    position.setXPosition(GetXPosition());
    position.setYPosition(GetYPosition());
    position.setDefinition(GetDefinition().toStdString());
    position.setPage(GetPage());
    position.setPagePosition(GetPagePosition());
}
