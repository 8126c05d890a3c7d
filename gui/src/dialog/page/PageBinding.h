#pragma once
// The one way a settings page binds its controls to a descriptor of the
// sheet's configuration copy.
//
// A binding never holds a descriptor: every field carries an accessor that
// fetches its descriptor from the copy at each load and save (a nested
// sheet's OK replaces every descriptor of the copy). A missing descriptor
// loads nothing and stores nothing.
//
// Controls:
// - folder rows: a label, an edit and a "..." button that opens the folder
//   chooser titled with a message and started at the edit's text;
// - texts, taken as typed;
// - check boxes, and enabling rules over them: the dependent controls are
//   enabled exactly when every listed box is checked, at loading and on each
//   click; disabled controls keep and store their values;
// - whole-number fields with a range, checked by Check() (when the tab is
//   left and on OK); a disabled field whose text is not a number in range
//   keeps the stored value instead of trapping the operator on a control
//   he cannot edit;
// - sliders 1 to 60 with a tick every 10 and a label formatted with the
//   slider's position at every move;
// - code lists: a table of item text and stored code; a stored code that no
//   item maps shows no selection (or a given fallback item) and is kept
//   unless the operator picks an item.

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/entities/CDocTypeDscr.h"

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CSettingsSheet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace zvbinding {

using Zorvalis::Configuration::CConfiguration;

// A value of one descriptor field. `get` is false when the copy has no
// such descriptor.
template <class Value>
struct Accessor {
    std::function<bool(const CConfiguration&, Value&)> get;
    std::function<void(CConfiguration&, const Value&)> set;
};

// A field through the configuration's descriptor getter `fetch` and the
// descriptor's getter and setter (member pointers or callables).
template <class Value, class Descriptor, class Getter, class Setter>
Accessor<Value> Field(Descriptor* (CConfiguration::*fetch)() const, Getter get, Setter set)
{
    return {[fetch, get](const CConfiguration& configuration, Value& value) {
                const Descriptor* descriptor = (configuration.*fetch)();
                if (descriptor == nullptr) {
                    return false;
                }
                value = static_cast<Value>(std::invoke(get, *descriptor));
                return true;
            },
            [fetch, set](CConfiguration& configuration, const Value& value) {
                if (Descriptor* descriptor = (configuration.*fetch)()) {
                    std::invoke(set, *descriptor, value);
                }
            }};
}

// The document-type list of a descriptor, fetched at each use.
using DoctypeFetch = std::function<Zorvalis::Configuration::DocTypeList*(CConfiguration&)>;

template <class Descriptor>
DoctypeFetch Doctypes(Descriptor* (CConfiguration::*fetch)() const)
{
    return [fetch](CConfiguration& configuration) -> Zorvalis::Configuration::DocTypeList* {
        Descriptor* descriptor = (configuration.*fetch)();
        return descriptor != nullptr ? &descriptor->GetDoctypes() : nullptr;
    };
}

struct FolderRow {
    QLabel* label = nullptr; // null without a label text
    QLineEdit* edit = nullptr;
    QPushButton* browse = nullptr;
    QWidget* row = nullptr; // label above edit and button
};

struct SliderRow {
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QWidget* row = nullptr; // label above slider
};

// One item of a code list: its text and the code it stores.
struct Code {
    QString text;
    int code;
};

class PageBinding {
public:
    // `page` parents the folder chooser and the document-type dialog.
    PageBinding(QWidget& page, CSettingsSheet& sheet);
    PageBinding(const PageBinding&) = delete;
    PageBinding& operator=(const PageBinding&) = delete;
    ~PageBinding();

    // `name` names the edit; the button is `name` + "Browse".
    FolderRow Folder(const char* name, const QString& label, unsigned int titleMessage,
                     Accessor<std::string> access);
    QLineEdit* Text(const char* name, Accessor<std::string> access);
    QCheckBox* Check(const char* name, const QString& text, Accessor<bool> access);
    QLineEdit* Number(const char* name, long long minimum, long long maximum, Accessor<int> access);
    // `labelMessage` holds one "%d" for the position.
    SliderRow Slider(const char* name, unsigned int labelMessage, Accessor<int> access);
    // `fallback`: the item shown for a stored code no item maps, -1 for none.
    QComboBox* Choice(const char* name, std::vector<Code> codes, Accessor<int> access, int fallback = -1);
    // A button that opens the document-type list dialog on the list
    // `fetch` gives at the click.
    QPushButton* DoctypesButton(const char* name, const QString& text, DoctypeFetch fetch);

    // `dependents` are enabled exactly when every box in `boxes` is checked.
    void Enable(std::vector<QCheckBox*> boxes, std::vector<QWidget*> dependents);

    // Controls from the copy, then the enabling rules.
    void Load();
    // Null, or the first enabled number field out of its range with the
    // reason in `message`.
    QWidget* Check(QString& message) const;
    // Controls into the copy in the order they were bound.
    void Save();

private:
    struct Bound {
        std::function<void(const CConfiguration&)> load;
        std::function<void(CConfiguration&)> save;
    };
    struct Rule {
        std::vector<QCheckBox*> boxes;
        std::vector<QWidget*> dependents;
    };
    void ApplyRules();
    CConfiguration& Configuration() const;

    QWidget& page_;
    CSettingsSheet& sheet_;
    std::vector<Bound> bound_;
    std::vector<Rule> rules_;
    std::vector<std::pair<QLineEdit*, std::pair<long long, long long>>> numbers_;
};

} // namespace zvbinding
