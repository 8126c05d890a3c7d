// The generic controls: anchor layout, folder dialog, styled list and font
// static, as real widgets on the offscreen platform.

#include "controls/AnchorLayout.h"
#include "controls/CFontStatic.h"
#include "controls/CListCtrlStyled.h"
#include "controls/CPathDialog.h"

#include "gui_host.h"
#include "test_util.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zv::test;
namespace fs = std::filesystem;

namespace {

// Answers every modal message box with `answer`, keeping its object name.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The cast gives null both when nothing is modal and when the active window is another
            // kind of dialog, such as the path dialog under test, so those are left alone.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.push_back(box->objectName().toStdString());
                auto* button = box->button(answer_);
                // A box that doesn't offer the wanted answer is closed with its first button;
                // otherwise its event loop would keep the test waiting.
                if (button == nullptr) {
                    button = box->buttons().front();
                }
                button->click();
            }
        });
        timer_.start();
    }
    // Object names in the order the boxes were answered, compared as a whole with the expected
    // list; a box that came up twice would be in it twice.
    std::vector<std::string> seen;

private:
    QMessageBox::StandardButton answer_;
    // As the last member it is destroyed first, so no tick can reach `seen` after its end.
    QTimer timer_;
};

void Settle(QWidget& window, QSize size)
{
    window.resize(size);
    // The result is not checked: a window that misses the size is shown by the geometry
    // comparisons that follow. The extra processEvents delivers layout work still waiting in the
    // queue after the size is right.
    PumpUntil([&] { return window.size() == size; }, std::chrono::seconds(2));
    QApplication::processEvents();
}

} // namespace

// Growing adds 100 x 60 to the window and shrinking takes 40 x 20 from it. Mode 1 moves sideways
// (50 + 100 = 150, 50 - 40 = 10), 3 stretches sideways (100 + 100 = 200), 4 stretches both ways, 5
// moves down, 6 moves both ways, 8 stretches sideways and moves down, and 9 stays put. Mode 2 is
// centred, (500 - 100) / 2 = 200, and 7 does the same while moving down.
TEST(GuiControls, AnchorModesMoveAndStretchWithTheWindow)
{
    struct Case {
        int mode;
        QRect grown;  // window 500 x 360
        QRect shrunk; // window 360 x 280
    };
    // Each control starts at 50,40 with 100 x 30 in a window of 400 x 300;
    // the centred ones (2 and 7) at 150,40, where centring puts them.
    const Case cases[] = {
        {1, {150, 40, 100, 30}, {10, 40, 100, 30}},  {2, {200, 40, 100, 30}, {130, 40, 100, 30}},
        {3, {50, 40, 200, 30}, {50, 40, 60, 30}},    {4, {50, 40, 200, 90}, {50, 40, 60, 10}},
        {5, {50, 100, 100, 30}, {50, 20, 100, 30}},  {6, {150, 100, 100, 30}, {10, 20, 100, 30}},
        {7, {200, 100, 100, 30}, {130, 20, 100, 30}}, {8, {50, 100, 200, 30}, {50, 20, 60, 30}},
        {9, {50, 40, 100, 30}, {50, 40, 100, 30}},
    };
    // Gives both the starting rectangle and the one expected whenever the window is back at 400 x
    // 300, so the two can't drift apart.
    const auto storedOf = [](int mode) {
        return mode == 2 || mode == 7 ? QRect(150, 40, 100, 30) : QRect(50, 40, 100, 30);
    };
    QWidget window;
    window.resize(400, 300);
    std::vector<QWidget*> controls;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The window owns the controls as their parent; the vector only points to them.
        auto* control = new QWidget(&window);
        control->setGeometry(storedOf(cases[i].mode));
        controls.push_back(control);
    }
    CAnchorLayout layout;
    // The first control is added here, before a window is attached, and again in the loop. Its
    // expected x in the grown window is 50 + 100 = 150, so the double entry must not move it
    // twice.
    layout.AddAnchoredControl(controls.front(), 1);
    // The window is 400 x 300 at this moment, and that size is the reference for every expected
    // rectangle.
    layout.AttachLayout(&window);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        layout.AddAnchoredControl(controls[i], cases[i].mode);
    }
    // Qt holds back the resize events of a hidden window until it is shown, so the window has to
    // be visible before the sizes are tried.
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));

    Settle(window, {500, 360});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(controls[i]->geometry(), cases[i].grown) << "grown, mode " << cases[i].mode;
    }
    // Goes straight from the grown size to the shrunk one, yet the values count from the attached
    // size: mode 3 is 100 - 40 = 60 wide, whatever came before.
    Settle(window, {360, 280});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(controls[i]->geometry(), cases[i].shrunk) << "shrunk, mode " << cases[i].mode;
    }
    // Besides showing that nothing drifts, this puts the controls back at their stored rectangles,
    // which the refusal check below takes as the last valid position.
    Settle(window, {400, 300});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(controls[i]->geometry(), storedOf(cases[i].mode)) << "back at the attached size, mode " << cases[i].mode;
    }
    // 340 x 250 would put modes 1 and 6 at x -10, modes 5 to 8 at y -10 and
    // give mode 4 a height of -20: those stay where they were.
    Settle(window, {340, 250});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int mode = cases[i].mode;
        // Only 2 and 3 have a valid new rectangle here that differs from the old one. Mode 7 could
        // be centred at x 120, but its y would be 40 - 50 = -10, so it is left alone as a whole;
        // mode 9 doesn't move in any size.
        const bool moves = mode == 2 || mode == 3;
        if (!moves) {
            EXPECT_EQ(controls[i]->geometry(), storedOf(mode)) << "negative value, mode " << mode;
        }
    }
    // Centred: (340 - 100) / 2 = 120. The next line is mode 3, narrowed by 60 from 100 to 40.
    EXPECT_EQ(controls[1]->geometry(), QRect(120, 40, 100, 30));
    EXPECT_EQ(controls[2]->geometry(), QRect(50, 40, 40, 30));

    // The attached size becomes the smallest one.
    layout.ApplyLayoutMinSize();
    // The window measures 340 x 250 at the call, so the result has to come from the attached size
    // and not from the current one.
    EXPECT_EQ(window.minimumSize(), QSize(400, 300));
}

TEST(GuiControls, PathDialogChecksCreatesAndStaysOpenOnRefusal)
{
    TempDir dir;
    const std::string root = dir.path().string();
    std::ofstream(dir.path() / "plain.txt") << "x";
    struct Case {
        const char* name;
        std::string path;
        QMessageBox::StandardButton answer;
        std::vector<std::string> boxes;
        int result;
    };
    // The cases share one folder and run in this order. Paths that are badly formed are refused
    // before any question; a well-formed missing path leads to the question; and a path below a
    // file passes the question but can't be created, which gives a second box. A result of 1 means
    // accepted, -1 that the dialog was left by reject.
    const std::vector<Case> cases = {
        {"trailing slash", root + "/a/", QMessageBox::Ok, {"pathInvalid"}, -1},
        {"leading blank", root + "/ lead", QMessageBox::Ok, {"pathInvalid"}, -1},
        {"question mark", root + "/what?", QMessageBox::Ok, {"pathInvalid"}, -1},
        {"relative", "a/b", QMessageBox::Ok, {"pathInvalid"}, -1},
        {"the root", "/", QMessageBox::Ok, {}, 1},
        {"existing folder", root, QMessageBox::Ok, {}, 1},
        {"missing, yes", root + "/a/b/c", QMessageBox::Yes, {"pathCreateQuestion"}, 1},
        {"missing, no", root + "/x/y", QMessageBox::No, {"pathCreateQuestion"}, -1},
        {"below a file", root + "/plain.txt/sub", QMessageBox::Yes, {"pathCreateQuestion", "pathCannotCreate"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPathDialog dialog(QStringLiteral("Ordner"), QStringLiteral("Ausgabeordner"), QString::fromStdString(root));
        BoxAnswerer answerer(c.answer);
        bool stayedOpen = false;
        // DoModal blocks, so the input is queued beforehand and runs as soon as the dialog's event
        // loop turns.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.Edit()->setText(QString::fromStdString(c.path));
            // The click returns only after any message box has been answered in its own nested
            // loop, so the visibility read next is the final outcome.
            dialog.OkButton()->click();
            stayedOpen = dialog.isVisible();
            // A refused path leaves the dialog open, and DoModal would not return without this.
            if (stayedOpen) {
                dialog.reject();
            }
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(answerer.seen, c.boxes);
        EXPECT_EQ(stayedOpen, c.result != 1);
        if (c.result == 1) {
            // The accepted path comes back exactly as typed.
            EXPECT_EQ(dialog.GetPathName().toStdString(), c.path);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c")) << "every missing level made";
    EXPECT_FALSE(fs::exists(dir.path() / "x")) << "nothing made after No";
}

TEST(GuiControls, StyledListItemDataAndRowStyles)
{
    CListCtrlStyled list;
    list.InsertColumn(0, QString(), 120);
    list.InsertItem(0, QStringLiteral("text only"));
    list.InsertItem(1, QStringLiteral("with data"), 7);
    // A column added later still gets the row's style.
    list.SetRowStyle(0, CListCtrlStyled::kBold);
    list.InsertColumn(1, QString(), 80);
    list.SetItemText(0, 1, QStringLiteral("second"));

    // Row 0 was inserted without data, so a value can't be added later: the call is refused and
    // the row goes on reporting 0. Row 1 came with 7 and accepts the change to 9.
    EXPECT_FALSE(list.SetItemData(0, 5));
    EXPECT_EQ(list.GetItemData(0), 0u);
    EXPECT_TRUE(list.SetItemData(1, 9));
    EXPECT_EQ(list.GetItemData(1), 9u);
    EXPECT_FALSE(list.SetItemData(5, 1)) << "no such row";
    EXPECT_EQ(list.columnWidth(0), 120);

    list.show();
    list.selectRow(0);
    QApplication::processEvents();
    ASSERT_EQ(list.FirstSelectedRow(), 0);
    // Column 1 didn't exist when the style was set, and the row is selected; neither may lose the
    // bold font.
    for (int column = 0; column < 2; ++column) {
        const QFont font = list.model()->data(list.model()->index(0, column), Qt::FontRole).value<QFont>();
        EXPECT_TRUE(font.bold()) << "selected bold row, column " << column;
    }
    const QFont plain = list.model()->data(list.model()->index(1, 0), Qt::FontRole).value<QFont>();
    EXPECT_FALSE(plain.bold());
    // Selected rows take the system highlight also without the focus.
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Active, QPalette::Highlight));
    // The new bits replace the old ones instead of being added, so the row is no longer bold.
    list.SetRowStyle(0, CListCtrlStyled::kItalic | CListCtrlStyled::kStrikeOut);
    const QFont changed = list.model()->data(list.model()->index(0, 1), Qt::FontRole).value<QFont>();
    EXPECT_FALSE(changed.bold());
    EXPECT_TRUE(changed.italic());
    EXPECT_TRUE(changed.strikeOut());
}

TEST(GuiControls, FontStaticStyleBits)
{
    CFontStatic label;
    // The size is given in pixels, not points. Each later call replaces the whole setting: the
    // second has none of these bits, and the weight falls back to normal.
    label.ApplyFontSettings(QStringLiteral("Arial"), 25, QColor(50, 50, 50), 1 | 2 | 16);
    EXPECT_EQ(label.font().weight(), QFont::Black);
    EXPECT_TRUE(label.font().italic());
    EXPECT_EQ(label.font().pixelSize(), 25);
    // The mask leaves the vertical alignment out of the comparison.
    EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(50, 50, 50));
    label.ApplyFontSettings(QStringLiteral("Arial"), 10, Qt::black, 4 | 32);
    EXPECT_EQ(label.font().weight(), QFont::Normal);
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    label.ApplyFontSettings(QStringLiteral("Arial"), 10, Qt::black, 128);
    EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    label.SetBackgroundColour(QColor(1, 2, 3));
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(1, 2, 3));
}
