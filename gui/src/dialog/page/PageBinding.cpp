/*
 * Creates input widgets for a settings page and ties each one to a configuration value through a
 * pair of get and set functions. Every bound widget adds a load and a save function to bound_, and
 * Load and Save simply run through that list in the order of creation. Number fields also enter
 * their range in numbers_, which Check tests, and Enable adds rules that switch widgets by check
 * boxes. The page places the returned widgets in its own layouts and calls Load once they are all
 * created.
 */
#include "dialog/page/PageBinding.h"

#include "controls/CPathDialog.h"
#include "dialog/SettingsSheet.h"
#include "dialog/page/CDocTypesDialog.h"
#include "dialogs/DialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <memory>

namespace zvbinding {

namespace {

QString SliderText(unsigned int message, int position)
{
    // Each "%d" is replaced as plain text, not by a format function, so a message without it is
    // shown unchanged. With position 15, "x %d y" becomes "x 15 y".
    QString text = zvdialogs::Msg(message);
    text.replace(QStringLiteral("%d"), QString::number(position));
    return text.trimmed();
}

} // namespace

// Keeps references to the page and the sheet. The click and toggle handlers capture this object
// while being tied to the page's lifetime, so the binding must neither move nor go away while the
// page can still send signals.
PageBinding::PageBinding(QWidget& page, CSettingsSheet& sheet) : page_(page), sheet_(sheet) {}

PageBinding::~PageBinding() = default;

CConfiguration& PageBinding::Configuration() const { return sheet_.Configuration(); }

FolderRow PageBinding::Folder(const char* name, const QString& label, unsigned int titleMessage,
                              Accessor<std::string> access)
{
    FolderRow row;
    row.row = new QWidget;
    auto* layout = new QGridLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty()) {
        row.label = new QLabel(label);
        layout->addWidget(row.label, 0, 0, 1, 2);
    }
    // Text creates and binds the field, so the row needs no entry of its own in bound_. The
    // accessor is moved away here and must not be used below.
    row.edit = Text(name, std::move(access));
    row.browse = new QPushButton(QStringLiteral("..."));
    row.browse->setObjectName(QLatin1String(name) + QStringLiteral("Browse"));
    row.browse->setMaximumWidth(32);
    layout->addWidget(row.edit, 1, 0);
    layout->addWidget(row.browse, 1, 1);
    // The handler gets the pointer to the field, not the row, because the row is a local that is
    // gone when a click comes.
    QLineEdit* edit = row.edit;
    QObject::connect(row.browse, &QPushButton::clicked, &page_, [this, edit, titleMessage] {
        CPathDialog chooser(QString(), zvdialogs::Msg(titleMessage).trimmed(), edit->text(), &page_);
        // A result other than 1 leaves the path as it was. An accepted path changes just the
        // field; the configuration gets it when Save runs.
        if (chooser.DoModal() == 1) {
            edit->setText(chooser.GetPathName());
        }
    });
    return row;
}

QLineEdit* PageBinding::Text(const char* name, Accessor<std::string> access)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    // A getter that returns false leaves the field untouched. Saving has no such condition: the
    // setter receives whatever the field shows, even an empty text.
    bound_.push_back({[edit, get = access.get](const CConfiguration& configuration) {
                          std::string value;
                          if (get(configuration, value)) {
                              edit->setText(zvdialogs::FromStd(value));
                          }
                      },
                      [edit, set = access.set](CConfiguration& configuration) {
                          set(configuration, edit->text().toStdString());
                      }});
    return edit;
}

// This overload creates a bound check box; the one that takes a message tests the number fields.
QCheckBox* PageBinding::Check(const char* name, const QString& text, Accessor<bool> access)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    bound_.push_back({[box, get = access.get](const CConfiguration& configuration) {
                          bool value = false;
                          if (get(configuration, value)) {
                              box->setChecked(value);
                          }
                      },
                      [box, set = access.set](CConfiguration& configuration) { set(configuration, box->isChecked()); }});
    return box;
}

QLineEdit* PageBinding::Number(const char* name, long long minimum, long long maximum, Accessor<int> access)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setMaximumWidth(90);
    // Digits only: no sign, no blanks, no separators.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
    numbers_.push_back({edit, {minimum, maximum}});
    bound_.push_back({[edit, get = access.get](const CConfiguration& configuration) {
                          int value = 0;
                          if (get(configuration, value)) {
                              edit->setText(QString::number(value));
                          }
                      },
                      [edit, minimum, maximum, set = access.set](CConfiguration& configuration) {
                          // Only a disabled field can hold a value out of
                          // range here; the stored one is kept then.
                          QString ignored;
                          long long value = 0;
                          // Check passes over disabled fields, so the range is tested once more
                          // here. The message is dropped because there is nobody to show it to
                          // while saving.
                          if (CSettingsSheet::CheckRange(edit, minimum, maximum, ignored, &value)) {
                              set(configuration, static_cast<int>(value));
                          }
                      }});
    return edit;
}

SliderRow PageBinding::Slider(const char* name, unsigned int labelMessage, Accessor<int> access)
{
    SliderRow row;
    row.row = new QWidget;
    auto* layout = new QVBoxLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    row.label = new QLabel;
    row.label->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
    row.slider = new QSlider(Qt::Horizontal);
    row.slider->setObjectName(QLatin1String(name));
    // The slider limits each value to this range, so a stored 75 is shown as 60 and a stored 0 as
    // 1.
    row.slider->setRange(1, 60);
    row.slider->setTickInterval(10);
    row.slider->setTickPosition(QSlider::TicksBelow);
    row.slider->setPageStep(10);
    layout->addWidget(row.label);
    layout->addWidget(row.slider);
    QLabel* label = row.label;
    QSlider* slider = row.slider;
    // Needed for the first text: valueChanged is not sent until the position changes, and setRange
    // has moved the slider to 1 before the connection exists.
    label->setText(SliderText(labelMessage, slider->value()));
    // valueChanged comes on every move while dragging (tracking is on) and
    // on every programmatic change, so the label always shows the position.
    QObject::connect(slider, &QSlider::valueChanged, label,
                     [label, labelMessage](int position) { label->setText(SliderText(labelMessage, position)); });
    bound_.push_back({[slider, label, labelMessage, get = access.get](const CConfiguration& configuration) {
                          int value = 0;
                          if (get(configuration, value)) {
                              // Out of range shows the nearest end, which OK
                              // then stores.
                              slider->setValue(value);
                              // Setting a value equal to the current one sends no signal, so the
                              // label is written here regardless.
                              label->setText(SliderText(labelMessage, slider->value()));
                          }
                      },
                      [slider, set = access.set](CConfiguration& configuration) { set(configuration, slider->value()); }});
    return row;
}

QComboBox* PageBinding::Choice(const char* name, std::vector<Code> codes, Accessor<int> access, int fallback)
{
    auto* list = new QComboBox;
    list->setObjectName(QLatin1String(name));
    list->setEditable(false);
    // The code is kept as the item's data, so the order of the items is free. If two items share a
    // code, loading shows the first of them.
    for (const auto& code : codes) {
        list->addItem(code.text, code.code);
    }
    // Whether the shown item is what OK stores: a mapped code, the
    // fallback item, or the operator's pick.
    auto stores = std::make_shared<bool>(false);
    // Sent when the user picks an item, even the one already shown, but not by setCurrentIndex.
    // The flag is shared because this handler and both functions below outlive the call.
    QObject::connect(list, &QComboBox::activated, list, [stores] { *stores = true; });
    bound_.push_back({[list, stores, fallback, get = access.get](const CConfiguration& configuration) {
                          int value = 0;
                          // Without a stored value the list still shows its first item, selected
                          // when it was filled. The flag stays false, so saving does not write
                          // that item unless the user picks it.
                          if (!get(configuration, value)) {
                              return;
                          }
                          const int index = list->findData(value);
                          // The fallback is a position, not a code. With codes 10, 11 and 50, a
                          // stored 50 selects position 2; a stored 99 selects position 0 if the
                          // fallback is 0, and saving then writes 10. A fallback of -1 selects
                          // nothing and the stored 99 stays.
                          list->setCurrentIndex(index >= 0 ? index : fallback);
                          *stores = list->currentIndex() >= 0;
                      },
                      [list, stores, set = access.set](CConfiguration& configuration) {
                          if (*stores && list->currentIndex() >= 0) {
                              set(configuration, list->currentData().toInt());
                          }
                      }});
    return list;
}

QPushButton* PageBinding::DoctypesButton(const char* name, const QString& text, DoctypeFetch fetch)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    QObject::connect(button, &QPushButton::clicked, &page_, [this, fetch = std::move(fetch)] {
        // Fetched on each click rather than when the button is created, so the dialog gets the
        // list the configuration holds at that time. With no list the click does nothing. The
        // button has no entry in bound_, so Load and Save pass it by.
        if (auto* list = fetch(Configuration())) {
            CDocTypesDialog dialog(*list, &page_);
            dialog.exec();
        }
    });
    return button;
}

// Registers a rule but does not apply it; the first state is set by Load. The boxes must be
// connected before the vector is moved into the rule.
void PageBinding::Enable(std::vector<QCheckBox*> boxes, std::vector<QWidget*> dependents)
{
    for (auto* box : boxes) {
        QObject::connect(box, &QCheckBox::toggled, &page_, [this] { ApplyRules(); });
    }
    rules_.push_back({std::move(boxes), std::move(dependents)});
}

void PageBinding::ApplyRules()
{
    for (const auto& rule : rules_) {
        // All boxes of a rule must be checked, and a rule without boxes enables its widgets. For a
        // widget in two rules the later rule decides, since it overwrites the earlier result.
        bool enabled = true;
        for (const auto* box : rule.boxes) {
            enabled = enabled && box->isChecked();
        }
        for (auto* widget : rule.dependents) {
            widget->setEnabled(enabled);
        }
    }
}

void PageBinding::Load()
{
    const CConfiguration& configuration = Configuration();
    for (const auto& field : bound_) {
        field.load(configuration);
    }
    // A box that already had the loaded state sends no toggled signal, and one that did may have
    // applied the rules while later boxes were still unloaded. This last call sets the state that
    // counts.
    ApplyRules();
}

// Returns the first field that fails, in the order of creation, or null if none does. Disabled
// fields are skipped, so a value the user cannot edit does not block the page.
QWidget* PageBinding::Check(QString& message) const
{
    for (const auto& [edit, range] : numbers_) {
        if (edit->isEnabled() && !CSettingsSheet::CheckRange(edit, range.first, range.second, message)) {
            return edit;
        }
    }
    return nullptr;
}

// Does no checking and reports nothing. Disabled widgets are saved as well, with what they show,
// except for a number outside its range.
void PageBinding::Save()
{
    CConfiguration& configuration = Configuration();
    for (const auto& field : bound_) {
        field.save(configuration);
    }
}

} // namespace zvbinding
