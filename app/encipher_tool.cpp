// The encipher tool. See encipher_tool.h.
#include "app/encipher_tool.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <cstdio>
#include <memory>
#include <string>

#include "app/key_script.h"
#include "core/runtime/cipher.h"
#include "core/runtime/startup.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace qel {

namespace {

// Shows a dialog that takes a file name and a phrase and hands both to EncryptFileWithProgress,
// which reports percentages for the bar and returns an outcome. The outcome decides what follows:
// the focus moves to the phrase, a box reports success, or nothing more happens here.
// RunEncipherTool runs the dialog until it is closed, with an optional key script, and turns the
// script's result into the exit status.
constexpr int kMaxPhrase = 48;
constexpr char kFilter[] = "Form (Screen) Files|*.DFM|Source Files|*.SRC|Library Files|*.LIB";

}  // namespace

TCryptoForm::TCryptoForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Encrypt Form and Source Files"));
    auto* grid = new QGridLayout(this);

    auto* fileLabel = new QLabel(QStringLiteral("File to Encrypt:"), this);
    file_ = new QLineEdit(this);
    fileLabel->setBuddy(file_);
    browse_ = new QToolButton(this);
    browse_->setText(QStringLiteral("..."));
    // As the original's file edit: its button is clicked, never tabbed to.
    browse_->setFocusPolicy(Qt::NoFocus);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(file_);
    fileRow->addWidget(browse_);

    auto* phraseLabel = new QLabel(QStringLiteral("Encryption Phrase:"), this);
    phrase_ = new QLineEdit(this);
    // Qt cuts typed and pasted text at this length, so the cipher routine gets at most 48
    // characters.
    phrase_->setMaxLength(kMaxPhrase);
    // The phrase is a key: it is not shown to whoever looks at the screen.
    phrase_->setEchoMode(QLineEdit::Password);
    phrase_->setToolTip(QStringLiteral("Enter a short phrase or series of letters/numbers here."));
    phraseLabel->setBuddy(phrase_);

    encrypt_ = new QPushButton(QStringLiteral("Encrypt"), this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    exit_ = new QPushButton(QStringLiteral("Exit"), this);
    // Enter in an edit presses no button; a button is pressed by its own keys.
    for (QPushButton* button : {encrypt_, exit_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    grid->addWidget(fileLabel, 0, 0);
    grid->addLayout(fileRow, 0, 1, 1, 2);
    grid->addWidget(phraseLabel, 1, 0);
    grid->addWidget(phrase_, 1, 1, 1, 2);
    grid->addWidget(encrypt_, 2, 0);
    grid->addWidget(progress_, 2, 1);
    grid->addWidget(exit_, 2, 2);
    grid->setColumnMinimumWidth(1, 260);

    connect(browse_, &QToolButton::clicked, this, [this] { Browse(); });
    connect(encrypt_, &QPushButton::clicked, this, [this] { EncGoBtnClick(); });
    connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
    // The browse button is left out of the chain because it takes no focus.
    setTabOrder(file_, phrase_);
    setTabOrder(phrase_, encrypt_);
    setTabOrder(encrypt_, exit_);
    file_->setFocus();
}

void TCryptoForm::Browse()
{
    // A name already in the edit is split into folder and file so that the dialog starts from it.
    // When no file is chosen the edit keeps its text.
    const std::string current = To1252(file_->text());
    FileRequest request;
    request.title = "File to Encrypt";
    request.folder = ExtractFilePath(current);
    request.fileName = ExtractFileName(current);
    request.filter = kFilter;
    request.defaultExt = "DFM";
    if (const std::optional<std::string> chosen = Dialogs().openFileName(request))
        file_->setText(QStringFrom1252(*chosen));
}

void TCryptoForm::EncGoBtnClick()
{
    // The file name is trimmed but the phrase is not: blanks at its ends are part of the key.
    const std::string fileName = To1252(file_->text().trimmed());
    std::string phrase = To1252(phrase_->text());
    const EncryptOutcome outcome = EncryptFileWithProgress(fileName, phrase, [this](int percent) {
        progress_->setValue(percent);
        // The work runs inside the click handler, so the bar is drawn at once; update() would
        // leave it to the event loop.
        progress_->repaint();
    });
    // Overwrites this local copy only; the edit keeps the phrase for the next file.
    phrase.assign(phrase.size(), '\0');
    if (outcome == EncryptOutcome::NoInput || outcome == EncryptOutcome::NoPhrase)
        phrase_->setFocus();
    if (outcome != EncryptOutcome::Written) return;
    Dialogs().messageBox({"File encrypted sucessfully", "Information", MB_OK | MB_ICONINFORMATION});
    // Reset only after the box is dismissed, so the bar keeps its last value while success is
    // reported.
    progress_->setValue(0);
}

int RunEncipherTool()
{
    std::string error;
    const std::unique_ptr<KeyScript> script = KeyScript::FromEnvironment(error);
    if (!error.empty()) {
        std::fprintf(stderr, "qelrun: %s\n", error.c_str());
        return 1;
    }
    TCryptoForm form;
    // A script that cannot go on closes the tool, its boxes first, so its test fails at once.
    if (script)
        script->SetOnFailure([&form] {
            // A box runs its own event loop on top of the form's, so it has to close before
            // form.exec() can return. The form is excluded here because reject() below ends it.
            if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != &form)
                box->close();
            form.reject();
        });
    form.exec();
    // The dialog's own result is not used: leaving by Exit or by closing the window gives 0 alike,
    // unless the script failed.
    return script && script->Failed() ? kExitKeyScriptFailed : 0;
}

}  // namespace qel
