// The Qt name picker of the dialog service, on the offscreen platform: a click copies an
// entry into the edit box, OK goes through the request's accept until it agrees, typing is
// taken in upper case, and a double click acts as OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/gui_dialogs.h"

namespace qel {
namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "name_picker_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Runs `steps` on the picker once it shows.
std::optional<std::string> Pick(const NamePickRequest& request,
                                 std::function<void(QDialog&)> steps)
{
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        steps(*dialog);
    });
    return QtDialogs().pickName(request);
}

NamePickRequest Request(std::vector<std::string>& asked)
{
    NamePickRequest r;
    r.caption = "Load From File Manager";
    r.listCaption = "Existing RUN files:";
    r.entries = {"MENU.RWN", "ORDERS.RUN"};
    r.nameCaption = "File Name:";
    r.maxLength = 64;
    r.upperCase = true;
    r.accept = [&asked](const std::string& name) {
        asked.push_back(name);
        return name != "MENU.RWN";
    };
    return r;
}

TEST(QtNamePicker, ClickCopiesAndOkAsksUntilAccepted)
{
    EnsureApp();
    std::vector<std::string> asked;
    const auto chosen = Pick(Request(asked), [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Load From File Manager");
        auto* list = dialog.findChild<QListWidget*>();
        auto* edit = dialog.findChild<QLineEdit*>();
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(edit->maxLength(), 64);
        list->itemClicked(list->item(0));
        EXPECT_EQ(edit->text(), "MENU.RWN");
        ok->click();  // refused: the dialog stays
        EXPECT_TRUE(dialog.isVisible());
        edit->setText("orders.run");
        edit->textEdited(edit->text());
        EXPECT_EQ(edit->text(), "ORDERS.RUN");
        ok->click();
    });
    EXPECT_EQ(chosen, "ORDERS.RUN");
    EXPECT_EQ(asked, (std::vector<std::string>{"MENU.RWN", "ORDERS.RUN"}));
}

TEST(QtNamePicker, DoubleClickActsAsOkAndCancelAnswersNothing)
{
    EnsureApp();
    std::vector<std::string> asked;
    EXPECT_EQ(Pick(Request(asked),
                   [](QDialog& dialog) {
                       auto* list = dialog.findChild<QListWidget*>();
                       list->itemDoubleClicked(list->item(1));
                   }),
              "ORDERS.RUN");
    EXPECT_EQ(Pick(Request(asked),
                   [](QDialog& dialog) {
                       dialog.findChild<QDialogButtonBox*>()
                           ->button(QDialogButtonBox::Cancel)
                           ->click();
                   }),
              std::nullopt);
}

}  // namespace
}  // namespace qel
