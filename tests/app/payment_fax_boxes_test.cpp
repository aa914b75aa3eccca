// The boxes a person sees from X_CHARGE and FAX, drawn by the runtime's own message dialog on
// the offscreen screen and kept as pictures in the test's output folder: their texts must read
// whole, a line break where the text breaks and no stray control character.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/shared/runtime_settings.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "functions/xcharge.h"
#include "platform/gui_dialogs.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "payment_fax_boxes_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class PaymentFaxBoxes : public test::CompileFixture {
protected:
    void SetUp() override
    {
        EnsureApp();
        CompileFixture::SetUp();
        saved_ = Settings();
        XChargeRuntimeState() = {};
    }
    void TearDown() override
    {
        Settings() = saved_;
        CompileFixture::TearDown();
    }
    void Eval(std::string_view text)
    {
        program().run.stopFlag = false;
        Resolve(program(), CompileExpression(program(), text));
    }
    // The dialog of the last box, saved as the picture `name`; the text its label shows.
    QString Look(const std::string& name)
    {
        const std::unique_ptr<QDialog> dialog = MakeMessageDialog(dialogs_->boxes().back());
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "output";
        fs::create_directories(folder);
        const fs::path file = folder / ("PaymentFaxBoxes-" + name + ".png");
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
        QString shown;
        for (const QLabel* l : dialog->findChildren<QLabel*>())
            if (!l->text().isEmpty()) shown = l->text();
        return shown;
    }
    RuntimeSettings saved_;
};

TEST_F(PaymentFaxBoxes, TheTerminalAndFaxBoxesReadWhole)
{
    Eval("X_CHARGE(2, '4111111111111111')");
    // The vertical tab and carriage return of the text are a line break, as on Windows.
    EXPECT_EQ(Look("x-charge-not-initialized"),
              "X-Charge interface not Initialized \nThis may be that X-charge software in not "
              "install on your system");

    Settings().faxSpoolFolder.clear();
    Eval("FAX('555-0100')");
    EXPECT_EQ(Look("fax-software-missing"), "Fax software not available");
}

}  // namespace
}  // namespace qel
