#pragma once
// The document types of an engine's review list: a list dialog that adds,
// edits and removes types, and the dialog that edits one type. Every change
// goes into the given list at once; the settings sheet's OK or Cancel keeps
// or drops it with the whole configuration copy.
//
// The list dialog works on any engine descriptor's list; the caller fetches
// the list from the copy when it opens the dialog and keeps no pointer to it
// afterwards.

#include "zorvalis/config/entities/CDocTypeDscr.h"

#include <QDialog>
#include <QString>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDocTypeEditDialog final : public QDialog {
    Q_OBJECT
public:
    // Defaults: empty name and extension, open mode 1 (open without asking).
    explicit CDocTypeEditDialog(QWidget* parent = nullptr);

    void SetName(const std::string& name) { name_ = name; }
    void SetExtension(const std::string& extension) { extension_ = extension; }
    void SetOpenMode(int mode) { openMode_ = mode; }
    std::string GetName() const { return name_; }
    std::string GetExtension() const { return extension_; }
    int GetOpenMode() const { return openMode_; }

    int exec() override;
    void accept() override;

private:
    std::string name_;
    std::string extension_;
    int openMode_ = Zorvalis::Configuration::kDocTypeOpen;
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* extensionEdit_ = nullptr;
    QComboBox* mode_ = nullptr;
};

class CDocTypesDialog final : public QDialog {
    Q_OBJECT
public:
    CDocTypesDialog(Zorvalis::Configuration::DocTypeList& list, QWidget* parent);

private:
    void OnSelectionChanged();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void AppendRow(const Zorvalis::Configuration::CDocTypeDscr& type);
    // The selected row when it still names an element of the list, else -1.
    int SelectedRow() const;

    Zorvalis::Configuration::DocTypeList& list_;
    QTreeWidget* rows_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};
