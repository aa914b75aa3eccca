// The encipher tool ("Encrypt Form and Source Files"), started by `qelrun --encipher-tool`: a
// developer enciphers a form (".DFM" into ".DCY", under a phrase of their own), a source
// (".SRC" into ".SCY") or a library (".LIB" into ".LCY") next to the file they name, through
// the runtime's cipher routines (core/runtime/cipher.h), which make every check and ask every
// question; the window only takes the name and the phrase and shows the progress.
//
// Invariants: the phrase is never shown (its edit shows a mark for each character) and never
// written anywhere; the file's name and the phrase stay in the window for the next file.
#pragma once

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qel {

class TCryptoForm : public QDialog {
public:
    explicit TCryptoForm(QWidget* parent = nullptr);

    // "Encrypt": the file enciphered, or the box that says why not.
    void EncGoBtnClick();

    QLineEdit* FileEdit() const { return file_; }
    QLineEdit* PhraseEdit() const { return phrase_; }
    QProgressBar* Progress() const { return progress_; }

private:
    void Browse();

    QLineEdit* file_ = nullptr;
    QToolButton* browse_ = nullptr;
    QLineEdit* phrase_ = nullptr;
    QPushButton* encrypt_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* exit_ = nullptr;
};

// `qelrun --encipher-tool`: the tool's window until it is closed, typed into by the key
// script when QELPRO_KEY_SCRIPT names one. The exit status: 0, or 1 when the script cannot be
// read.
int RunEncipherTool();

}  // namespace qel
