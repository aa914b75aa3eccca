// The spelling dialogs of the Qt dialog service: the word, its line, "Change to" and the
// suggestions, with Replace (the default button), Ignore, Add and Cancel; and the options,
// which choose the dictionary. The parts carry object names so that a script can click
// them by name.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/gui_activation.h"
#include "platform/gui_dialogs.h"
#include "platform/message_queue.h"

namespace qel {

// Shows one word and returns the chosen action with the text of "Change to", or nullopt for Cancel
// or a closed dialog. Text crosses between code page 1252 and Qt's strings at the edges, in both
// directions.
std::optional<SpellAnswer> QtDialogs::checkSpelling(const SpellRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Spelling"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* context = new QLabel(QStringFrom1252(request.context), &dialog);
    context->setObjectName(QStringLiteral("lblContext"));
    context->setWordWrap(true);
    layout->addWidget(context);

    auto* fields = new QFormLayout;
    layout->addLayout(fields);
    auto* word = new QLineEdit(QStringFrom1252(request.word), &dialog);
    word->setObjectName(QStringLiteral("edtWord"));
    word->setReadOnly(true);
    fields->addRow(QStringLiteral("Not in dictionary:"), word);
    auto* changeTo = new QLineEdit(&dialog);
    changeTo->setObjectName(QStringLiteral("edtChangeTo"));
    // Starts with the first suggestion, matching the row selected below, or with the word itself
    // when there are none, so that the user can correct it by hand.
    changeTo->setText(QStringFrom1252(request.suggestions.empty() ? request.word
                                                                  : request.suggestions.front()));
    fields->addRow(QStringLiteral("Change to:"), changeTo);

    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto* suggestions = new QListWidget(&dialog);
    suggestions->setObjectName(QStringLiteral("lstSuggestions"));
    for (const std::string& s : request.suggestions) suggestions->addItem(QStringFrom1252(s));
    if (suggestions->count() > 0) suggestions->setCurrentRow(0);
    row->addWidget(suggestions);
    auto* buttons = new QVBoxLayout;
    row->addLayout(buttons);

    std::optional<SpellAnswer> answer;
    // Makes a button that closes the dialog with its action; nullopt marks Cancel. The click
    // handler copies `action` because that parameter is gone once this helper returns, while the
    // other captures are locals of checkSpelling and outlive exec().
    auto button = [&](const char* name, const char* caption, std::optional<SpellAction> action) {
        auto* b = new QPushButton(QString::fromLatin1(caption), &dialog);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, &dialog, [&, action] {
            // Ignore and Add carry the text of "Change to" as well, so a caller must look at the
            // action before using the text.
            if (action) answer = SpellAnswer{*action, To1252(changeTo->text())};
            dialog.done(action ? QDialog::Accepted : QDialog::Rejected);
        });
        return b;
    };
    QPushButton* replace = button("btnReplace", "&Replace", SpellAction::Replace);
    button("btnIgnore", "&Ignore", SpellAction::Ignore);
    button("btnAdd", "&Add", SpellAction::Add);
    button("btnCancel", "Cancel", std::nullopt);
    buttons->addStretch();
    // Lets Enter in the "Change to" field press Replace.
    replace->setDefault(true);

    // Moving to another suggestion overwrites whatever was typed in the field.
    QObject::connect(suggestions, &QListWidget::currentTextChanged, changeTo, &QLineEdit::setText);
    // Goes through the button's own click, so a double click builds its answer in the same handler
    // as Replace.
    QObject::connect(suggestions, &QListWidget::itemDoubleClicked, replace, &QPushButton::click);
    changeTo->setFocus();
    changeTo->selectAll();
    // Both guards are declared before exec() and last until the function returns, so they span the
    // whole modal loop.
    ActivationKept active;
    GateOpened open;
    dialog.exec();
    return answer;
}

// Returns the dictionary picked, or nullopt when cancelled. Unlike checkSpelling, the strings here
// are converted as UTF-8, not code page 1252, in both directions.
std::optional<std::string> QtDialogs::spellOptions(const SpellOptionsRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Spelling Options"));
    auto* layout = new QFormLayout(&dialog);
    auto* languages = new QComboBox(&dialog);
    languages->setObjectName(QStringLiteral("cmbLanguage"));
    for (const std::string& l : request.languages) languages->addItem(QString::fromStdString(l));
    // A language missing from the list leaves the first entry selected, and OK would then return
    // that one.
    languages->setCurrentText(QString::fromStdString(request.language));
    layout->addRow(QStringLiteral("Dictionary:"), languages);
    layout->addRow(QStringLiteral("Dictionary folder:"),
                   new QLabel(QString::fromStdString(request.folder), &dialog));
    layout->addRow(QStringLiteral("Your own words:"),
                   new QLabel(QString::fromStdString(request.userWords), &dialog));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(box);
    ActivationKept active;
    GateOpened open;
    // With no languages the index is -1, so even OK gives nullopt instead of an empty name.
    if (dialog.exec() != QDialog::Accepted || languages->currentIndex() < 0) return std::nullopt;
    return languages->currentText().toStdString();
}

}  // namespace qel
