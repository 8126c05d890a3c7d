#pragma once
// The position of a visible signature: name, anchor, page, X and Y, and
// the appearance definition file. Modal on the caller's stack; the caller
// loads it from a position before the run and reads the values after OK.

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Zorvalis::Configuration {
class CSignaturePosition;
}

class CSigPosEdtDialog final : public QDialog {
    Q_OBJECT
public:
    // Chooses the definition file from `current` (the field's text); an
    // empty result leaves the field alone.
    using DefinitionPicker = std::function<QString(QWidget* parent, const QString& current)>;

    // `caption` titles the dialog's message boxes.
    CSigPosEdtDialog(const QString& caption, QWidget* parent);

    // Before the run: the values of `position`.
    void Load(const Zorvalis::Configuration::CSignaturePosition& position);
    // After OK: the seven values, in the order name, anchor, X, Y,
    // definition, page number, page selector.
    void ApplyTo(Zorvalis::Configuration::CSignaturePosition& position) const;

    QString GetName() const;
    int GetAnchor() const;
    int GetXPosition() const;
    int GetYPosition() const;
    QString GetDefinition() const;
    int GetPage() const;
    int GetPagePosition() const;

    // The anchor items: message 10384 split at each ";", without the part
    // after the last one.
    static QStringList AnchorItems();
    // The file dialog behind "..." unless a picker was set: save kind,
    // default suffix "xml", message 10210 as name and filter.
    static QString PickDefinitionFile(QWidget* parent, const QString& current);
    void SetDefinitionPicker(DefinitionPicker picker) { picker_ = std::move(picker); }

    void accept() override;

    static constexpr int kMaximum = 99999;

private:
    void ApplyAnchorRule();
    void ApplyPageRule();
    void OnBrowse();

    QLineEdit* name_ = nullptr;
    QComboBox* anchor_ = nullptr;
    QComboBox* pageChoice_ = nullptr;
    QLineEdit* page_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    QLabel* unitX_ = nullptr;
    QLabel* unitY_ = nullptr;
    QLineEdit* definition_ = nullptr;
    QPushButton* browse_ = nullptr;
    QString caption_;
    DefinitionPicker picker_ = &CSigPosEdtDialog::PickDefinitionFile;
    // What Load gave, for values no control can show.
    int loadedAnchor_ = 0;
    int loadedPage_ = 0;
    int loadedPagePosition_ = 0;
};
