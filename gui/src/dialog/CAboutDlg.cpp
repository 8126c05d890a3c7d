#include "CAboutDlg.h"

#include "controls/CFontStatic.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/core/CMsg.h"

#include <peltoapiext/FileHash.h>
#include <peltoapiext/SignatureProvider.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace {

// The version record holds one string table per language, as a version
// resource does; the values that do not depend on the language are in both.
using StringTable = std::map<std::string, std::string>;

StringTable CommonValues(const char* legalCopyright)
{
    return {
        {"CompanyName", "Halvorn GmbH"},
        {"FileDescription", "Pelto Zorvalis"},
        {"FileVersion", "2.1.48.1203"},
        {"InternalName", "ZorvalisGUI"},
        {"LegalCopyright", legalCopyright},
        {"OriginalFilename", "ZorvalisGUI"},
        {"ProductName", "Pelto Zorvalis"},
        {"ProductVersion", "2.1.48.1203"},
    };
}

// The table of the program's language: CMsg's English table (language 0)
// picks the English strings, every other the German ones.
const StringTable& VersionRecord()
{
    // Both tables are built on the first call and live until the program ends, so the returned
    // reference stays valid. The language is looked at on each call, not just the first.
    static const StringTable german = CommonValues("Copyright (C) Halvorn GmbH. Alle Rechte vorbehalten.");
    static const StringTable english = CommonValues("Copyright (C) Halvorn GmbH. All rights reserved.");
    return CMsg::m_iLanguage == 0 ? english : german;
}

const char* const kWebSite = "https://www.halvorn.example/";
const char* const kSupport = "support@halvorn.example";
// The subject is percent-encoded because a URL may not contain a blank. The link shows the plain
// address above and opens this one.
const char* const kSupportTarget = "mailto:support@halvorn.example?subject=Pelto%20Zorvalis";
const char* const kOpenSsl = "https://www.openssl.org/";
const char* const kPartner = "https://www.partner.example/";

// Paints a left-to-right gradient with bold white text into a fixed 480 x 56 picture and returns
// it in a label owned by the parent. The gradient covers the whole picture, so it needs no fill
// beforehand.
QLabel* Banner(QWidget* parent, const QString& text, const QColor& from, const QColor& to)
{
    QPixmap picture(480, 56);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 480, 0);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    // The painter has to be finished before the label takes the picture.
    painter.end();
    auto* banner = new QLabel(parent);
    banner->setObjectName(QStringLiteral("aboutBanner"));
    banner->setPixmap(picture);
    return banner;
}

// The text can be selected with the mouse, so that a version or checksum can be copied. Without a
// name the label gets no object name.
QLabel* Line(QWidget* parent, const QString& text, const char* name = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    if (name != nullptr) {
        label->setObjectName(QLatin1String(name));
    }
    return label;
}

CFontStatic* Header(QWidget* parent, const QString& text)
{
    auto* header = new CFontStatic(parent);
    header->setObjectName(QStringLiteral("aboutHeader"));
    header->ApplyFontSettings(QStringLiteral("Arial"), 25, QColor(50, 50, 50), 19);
    header->setText(text);
    return header;
}

CFontStatic* NameLabel(QWidget* parent)
{
    auto* label = new CFontStatic(parent);
    label->ApplyFontSettings(QStringLiteral("Arial"), 12, QColor(0, 0, 0), 1 | 16);
    // A free function has no tr() of its own, so the translation context is named here; both boxes
    // use the same entry.
    label->setText(QCoreApplication::translate("CAboutDlg", "Produktname:"));
    return label;
}

QString LibraryVersion() { return QString::fromStdString(peltoapi::core::CSignatureProvider::getVersion()); }

} // namespace

// The name is compared as text, with case, so another spelling of the same path does not match.
// Each call sets the flag anew: a failed call after a successful one makes GetValue return ""
// again.
bool CModuleVersion::GetFileVersionInfo(const std::string& moduleName)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString name = QString::fromStdString(moduleName);
    loaded_ = name.isEmpty() || name == program || name == QFileInfo(program).fileName();
    return loaded_;
}

std::string CModuleVersion::GetValue(const std::string& key) const
{
    if (!loaded_) {
        return {};
    }
    // VersionRecord is called more than once here, and an iterator may only be compared with the
    // end of its own map. The language must therefore not change in between.
    const auto found = VersionRecord().find(key);
    return found != VersionRecord().end() ? found->second : std::string();
}

CStaticLink::CStaticLink(const QString& text, const QString& target, QWidget* parent)
    : QLabel(text, parent), target_(target)
{
    setCursor(Qt::PointingHandCursor);
    Paint();
}

// Called at construction and again after the first successful opening, as the colour depends on
// visited_. The changes go into copies of the label's font and palette, which are then set back.
void CStaticLink::Paint()
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, visited_ ? QColor(128, 0, 128) : QColor(0, 0, 255));
    setPalette(colours);
}

void CStaticLink::Open()
{
    const QString target = Target();
    // With neither a target nor a text there is nothing to open, and no beep either.
    if (target.isEmpty()) {
        return;
    }
    // fromUserInput also accepts an address without a scheme and completes it.
    const QUrl url = QUrl::fromUserInput(target);
    // A set opener replaces the desktop service entirely. True from the desktop service means that
    // the request was handed over, not that the page has loaded.
    const bool opened = opener_ ? opener_(url) : QDesktopServices::openUrl(url);
    if (opened) {
        visited_ = true;
        Paint();
        update();
    } else {
        QApplication::beep();
    }
}

// Acts on the press, not the release, and for every mouse button, since the event's button is not
// looked at.
void CStaticLink::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    Open();
}

QString FullVersionLine()
{
    // All three values go into one arg() call, which fills the places in a single pass; a percent
    // sign followed by a digit inside a value is not taken for a place.
    return QStringLiteral("Version %1 (Build: %2, Lib: %3)")
        .arg(QString::fromStdString(CMsg(10076)),
             QString::fromStdString(CMsg::GetSvnRev(CSetup::SVN_REVISION)), LibraryVersion());
}

// "2.1.48.1203" gives "Version 2.1.48 (Build: 1203, ...". Parts after the fourth are ignored.
QString ReducedVersionLine(const std::string& productVersion)
{
    QStringList parts = QString::fromStdString(productVersion).split(QLatin1Char('.'));
    // Padding keeps the four accesses below within the list. "2.1" gives "Version 2.1. (Build: ,
    // ...", and an empty string leaves all four places empty.
    while (parts.size() < 4) {
        parts << QString();
    }
    return QStringLiteral("Version %1.%2.%3 (Build: %4, Lib: %5)")
        .arg(parts[0], parts[1], parts[2], parts[3], LibraryVersion());
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    // The caption is the language's text of string 10065.
    setWindowTitle(tr("Info über Pelto Zorvalis"));
    CModuleVersion version;
    // The result is not checked because the program's own path is among the accepted names. The
    // call itself is needed, as GetValue returns "" without it.
    version.GetFileVersionInfo(QCoreApplication::applicationFilePath().toStdString());
    const QString product = QString::fromStdString(version.GetValue("ProductName"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Banner(this, QStringLiteral("Pelto Zorvalis"), QColor(0x12, 0x32, 0x5a), QColor(0x3d, 0x7a, 0xb8)));
    layout->addWidget(Header(this, product));
    layout->addWidget(Line(this, tr("Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.")));

    auto* versionBox = new QGroupBox(tr("Versionsinformationen"), this);
    auto* versionLayout = new QVBoxLayout(versionBox);
    versionLayout->addWidget(NameLabel(versionBox));
    versionLayout->addWidget(Line(versionBox, product, "aboutProduct"));
    // This label and the checksum's are kept as members because VersionLine and Checksum read
    // their text back. Their group boxes own them, so they are not deleted here.
    version_ = Line(versionBox, FullVersionLine(), "aboutVersion");
    versionLayout->addWidget(version_);
    versionLayout->addWidget(Line(versionBox, QString::fromStdString(version.GetValue("LegalCopyright")), "aboutCopyright"));
    layout->addWidget(versionBox);

    auto* linkBox = new QGroupBox(tr("Links"), this);
    auto* linkLayout = new QVBoxLayout(linkBox);
    // The empty target makes the link open its own text.
    linkLayout->addWidget(new CStaticLink(QLatin1String(kWebSite), QString(), linkBox));
    linkLayout->addWidget(new CStaticLink(QLatin1String(kSupport), QLatin1String(kSupportTarget), linkBox));
    linkLayout->addWidget(Line(linkBox, tr("Dieses Produkt enthält Software, die vom OpenSSL Project für die "
                                           "Verwendung im OpenSSL Toolkit entwickelt wurde.")));
    linkLayout->addWidget(new CStaticLink(QLatin1String(kOpenSsl), QString(), linkBox));
    layout->addWidget(linkBox);

    auto* sumBox = new QGroupBox(tr("kryptographische Checksumme (SHA-256)"), this);
    auto* sumLayout = new QVBoxLayout(sumBox);
    // The hash of the program file is requested during construction, so the box can only appear
    // once the call has returned.
    checksum_ = Line(sumBox, QString::fromStdString(peltoapi::hash::CFileHash().getHashString(
                                 QCoreApplication::applicationFilePath().toStdString(), 2)),
                     "aboutChecksum");
    QFont fixed(QStringLiteral("Monospace"));
    // The hint steers the choice of a substitute if the named family is not installed.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(11);
    checksum_->setFont(fixed);
    sumLayout->addWidget(checksum_);
    layout->addWidget(sumBox);

    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes a click raise the button box's accepted signal, which closes the
    // dialog; as the default button it also answers the Enter key.
    auto* done = buttons->addButton(tr("Fertig"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CAboutDlg::VersionLine() const { return version_->text(); }
QString CAboutDlg::Checksum() const { return checksum_->text(); }

// Uses the same helpers as the full box but puts everything straight into one layout, with lines
// in place of group boxes. It has no checksum and one link more.
CLiteAboutDlg::CLiteAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("liteAboutDialog"));
    setWindowTitle(tr("Über "));
    CModuleVersion version;
    version.GetFileVersionInfo(QCoreApplication::applicationFilePath().toStdString());
    const QString product = QString::fromStdString(version.GetValue("ProductName"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Banner(this, QStringLiteral("Zorvalis Lite"), QColor(0x1d, 0x5c, 0x3a), QColor(0x5c, 0xa8, 0x6e)));
    layout->addWidget(Header(this, product));
    layout->addWidget(Line(this, tr("Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.")));
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);
    layout->addWidget(NameLabel(this));
    layout->addWidget(Line(this, product, "aboutProduct"));
    // Needs the record to be loaded above; otherwise the line would show empty numbers.
    version_ = Line(this, ReducedVersionLine(version.GetValue("ProductVersion")), "aboutVersion");
    layout->addWidget(version_);
    layout->addWidget(Line(this, QString::fromStdString(version.GetValue("LegalCopyright")), "aboutCopyright"));
    layout->addWidget(new CStaticLink(QLatin1String(kWebSite), QString(), this));
    layout->addWidget(new CStaticLink(QLatin1String(kSupport), QLatin1String(kSupportTarget), this));
    layout->addWidget(new CStaticLink(QLatin1String(kPartner), QString(), this));
    layout->addWidget(Line(this, tr("Dieses Produkt enthält Software, die vom OpenSSL Project für die "
                                    "Verwendung im OpenSSL Toolkit entwickelt wurde.")));
    layout->addWidget(new CStaticLink(QLatin1String(kOpenSsl), QString(), this));
    auto* separator2 = new QFrame(this);
    separator2->setFrameShape(QFrame::HLine);
    separator2->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator2);
    auto* buttons = new QDialogButtonBox(this);
    auto* done = buttons->addButton(tr("Fertig"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CLiteAboutDlg::VersionLine() const { return version_->text(); }
