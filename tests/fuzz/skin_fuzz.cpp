// Reads arbitrary bytes as a skin file the way CHANGE_SKIN does: only a style sheet is taken,
// and it is applied to the whole application as the runtime applies it (the text in code
// page 1252), then every window of a small set of the kinds the runtime shows is polished
// and drawn in the new look, and the look is put back. Every input must be refused or drawn
// without a crash, a leak or a sanitizer report.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "functions/skin_file.h"
#include "platform/codepage.h"

namespace {

struct Screen {
    int argc = 1;
    char name[10] = "skin_fuzz";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QWidget> window;
    Screen()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel("Caption"));
        layout->addWidget(new QLineEdit("typed"));
        layout->addWidget(new QPushButton("F10 Save"));
        auto* combo = new QComboBox;
        combo->addItems({"one", "two"});
        layout->addWidget(combo);
        layout->addWidget(new QCheckBox("Checked"));
        layout->addWidget(new QPlainTextEdit("a memo\nof two lines"));
        auto* scroll = new QScrollArea;
        scroll->setWidget(new QLabel("a picture"));
        layout->addWidget(scroll);
        window->resize(320, 400);
        window->show();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never destroyed: libFuzzer ends the run with exit(), after Qt's own statics may be gone,
    // and an application torn down then crashes in its clean-up routines.
    static Screen& screen = *new Screen;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (size > qel::kMaxSkinFile || !qel::IsStyleSheet(text)) return 0;
    qApp->setStyleSheet(qel::QStringFrom1252(text));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    (void)screen.window->grab();
    qApp->setStyleSheet(QString());
    return 0;
}
