// The enlarged message box of the Qt dialog service, on the offscreen platform: its parts
// grow by the user's percentage, its buttons stay centred, a click answers its button, and
// the window that asked is active again afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui_dialogs.h"

namespace qel {
namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "message_dialog_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::vector<QPushButton*> Buttons(QDialog& dialog)
{
    std::vector<QPushButton*> buttons;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) buttons.push_back(b);
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    return buttons;
}

TEST(MessageDialog, GrowsByThePercentageWithItsButtonsCentred)
{
    EnsureApp();
    BoxRequest request{"Stock is low for this item.", "Help", MB_YESNO | MB_ICONINFORMATION};
    request.buttonGap = 8;
    const std::unique_ptr<QDialog> plain = MakeMessageDialog(request);
    request.enlargePercent = 50;
    const std::unique_ptr<QDialog> grown = MakeMessageDialog(request);

    const auto half = [](int v) { return static_cast<int>(std::nearbyint(v * 1.5)); };
    EXPECT_EQ(grown->width(), half(plain->width()));
    EXPECT_EQ(grown->height(), half(plain->height()));
    const std::vector<QPushButton*> before = Buttons(*plain);
    const std::vector<QPushButton*> two = Buttons(*grown);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->width(), half(before[0]->width()));
    EXPECT_EQ(two[0]->height(), half(before[0]->height()));
    EXPECT_EQ(two[0]->font().pointSize(), half(before[0]->font().pointSize()));
    EXPECT_EQ(two[0]->x(), (grown->width() - 2 * two[0]->width() - 8) / 2);
    EXPECT_EQ(two[1]->x(), two[0]->x() + two[0]->width() + 8);
    EXPECT_EQ(two[0]->property("answer").toInt(), IDYES);
    EXPECT_EQ(two[1]->property("answer").toInt(), IDNO);
    const QLabel* text = nullptr;
    for (const QLabel* l : grown->findChildren<QLabel*>())
        if (!l->text().isEmpty()) text = l;
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->font().pointSize(), before[0]->font().pointSize());
}

TEST(MessageDialog, AnEnlargedBoxAnswersTheButtonClicked)
{
    EnsureApp();
    BoxRequest request{"Save the changes?", "Question", MB_YESNO | MB_ICONQUESTION};
    request.enlargePercent = 50;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Buttons(*dialog)[1]->click();
    });
    EXPECT_EQ(QtDialogs().messageBox(request), IDNO);
}

// The window that asked is the active one again once the box is answered, plain box or
// enlarged: on a platform that activates nothing itself the next key would reach no window.
TEST(MessageDialog, TheAskingWindowIsActiveAgainAfterTheBox)
{
    EnsureApp();
    QWidget asking;
    asking.show();
    asking.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &asking);
    for (int enlarge : {0, 50}) {
        BoxRequest request{"Order 200005 is saved.", "Order", MB_OK | MB_ICONINFORMATION};
        request.enlargePercent = enlarge;
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            for (QPushButton* button : box->findChildren<QPushButton*>()) button->click();
        });
        EXPECT_EQ(QtDialogs().messageBox(request), IDOK);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &asking) << enlarge;
    }
}

// A button with a caption of its own is as wide as the caption's text plus 10 pixels, and
// the two stay centred with the request's gap between them; Enter takes the default one.
TEST(MessageDialog, CaptionedButtonsFitTheirTextAndStayCentred)
{
    EnsureApp();
    BoxRequest request{"Print the list?", "Report", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2};
    request.buttonGap = 8;
    request.buttonCaptions = {"Print on the laser printer", ""};
    const std::unique_ptr<QDialog> dialog = MakeMessageDialog(request);
    const std::vector<QPushButton*> two = Buttons(*dialog);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->text(), QStringLiteral("Print on the laser printer"));
    EXPECT_EQ(two[0]->width(), QFontMetrics(dialog->font()).horizontalAdvance(two[0]->text()) + 10);
    EXPECT_EQ(two[1]->text(), QStringLiteral("No"));
    EXPECT_EQ(two[0]->x(), (dialog->width() - two[0]->width() - two[1]->width() - 8) / 2);
    EXPECT_EQ(two[1]->x(), two[0]->x() + two[0]->width() + 8);
    EXPECT_TRUE(two[1]->isDefault());

    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        for (QPushButton* b : shown->findChildren<QPushButton*>())
            if (b->isDefault()) b->click();
    });
    EXPECT_EQ(QtDialogs().messageBox(request), IDNO);
}

// A box or dialog opened over a form that a timer's handler frees while it is open goes with
// the form and answers as though cancelled: nothing is freed twice (the box lives on the
// stack) and nothing reads it once it is gone.
TEST(MessageDialog, ADialogOverAFormFreedWhileItIsOpenGoesWithIt)
{
    EnsureApp();
    QWidget main;
    main.show();
    BoxRequest enlarged{"The order is saved.", "Order", MB_OKCANCEL | MB_ICONINFORMATION};
    enlarged.enlargePercent = 50;
    struct Case {
        const char* what;
        std::function<bool()> cancelled;  // opens the dialog; whether it answered cancelled
    };
    const Case cases[] = {
        {"box",
         [] {
             return QtDialogs().messageBox({"The order is saved.", "Order", MB_OKCANCEL}) ==
                    IDCANCEL;
         }},
        {"enlarged box", [&] { return QtDialogs().messageBox(enlarged) == IDCANCEL; }},
        {"name list",
         [] { return !QtDialogs().pickName({"Open", "Forms", {"ORDERS", "PARTS"}, "Name"}); }},
        {"file dialog",
         [] { return !QtDialogs().openFileName({"Choose File", "/tmp", "", "Text|*.txt", "txt"}); }},
        {"colour dialog", [] { return !QtDialogs().chooseColor(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* form = new QWidget;
        form->show();
        form->activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), form);
        QPointer<QWidget> dialog;
        QTimer::singleShot(0, [&] {
            dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->parentWidget(), form);
            form->deleteLater();
        });
        // Should the dialog outlive its form, a person cancels it, so the test still ends.
        QTimer::singleShot(2000, [] {
            if (QWidget* left = QApplication::activeModalWidget()) left->close();
        });
        EXPECT_TRUE(c.cancelled());
        EXPECT_TRUE(dialog.isNull());
    }
}
}  // namespace
}  // namespace qel
