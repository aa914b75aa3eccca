// The report print dialog of the Qt dialog service: our own dialog, since Qt's print dialog
// cannot offer file device types nor run the caller's checks on OK. Every box the checks show
// and the save dialog of "..." are children of this dialog, so they stay above it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/gui_activation.h"
#include "platform/gui_dialogs.h"

namespace qel {
namespace {

// Two sets of pages 1 to 3 side by side: collated as 1 2 3 1 2 3, not collated as 1 1 2 2 3 3.
QPixmap CollationPicture(bool collated, const QPalette& palette)
{
    // The size is the same as the fixed size of the label that shows the picture in reportPrint;
    // change both together.
    QPixmap picture(102, 53);
    picture.fill(palette.color(QPalette::Button));
    QPainter p(&picture);
    QFont font = p.font();
    font.setPointSize(7);
    p.setFont(font);
    const int pages[2][3] = {{1, 2, 3}, {1, 1, 2}};
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < 3; ++i) {
            // Sheets start at x 4, 16, 28 in the first set and 56, 68, 80 in the second, each 8
            // pixels lower than the one before. Later sheets cover part of earlier ones, which is
            // why the number sits in the lower right corner.
            const QRect sheet(4 + set * 52 + i * 12, 4 + i * 8, 22, 28);
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(sheet);
            // Collated, both sets read row 0. Not collated, row 1 serves the first set (1 1 2) and
            // the formula the second: i = 0, 1, 2 gives 2 + 0, 2 + 1, 2 + 1, so 2 3 3.
            const int number = collated ? pages[0][i] : (set == 0 ? pages[1][i] : 2 + (i + 1) / 2);
            p.drawText(sheet.adjusted(0, 0, -3, -2), Qt::AlignRight | Qt::AlignBottom,
                       QString::number(number));
        }
    return picture;
}

}  // namespace

// Fills the controls from the request, runs the dialog modally and returns the choice only when OK
// passes the caller's check; Cancel or closing gives nullopt. The lambdas capture locals by
// reference, which works because exec() returns before those locals go out of scope.
std::optional<ReportPrintChoice> QtDialogs::reportPrint(const ReportPrintRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(&dialog);
    // This is a working copy that the handlers write into even before OK. It reaches the caller
    // through `answer` alone, so cancelling drops the edits.
    ReportPrintChoice choice = request.choice;

    auto* printerBox = new QGroupBox(QStringLiteral("Printer"), &dialog);
    auto* printerGrid = new QGridLayout(printerBox);
    auto* printers = new QComboBox(printerBox);
    for (const ReportPrinter& p : request.printers) printers->addItem(QStringFrom1252(p.name));
    auto* properties = new QPushButton(QStringLiteral("Properties"), printerBox);
    auto* type = new QLabel(printerBox);
    auto* where = new QLabel(printerBox);
    // Shares a grid cell with the printer list; exactly one of the two is made visible below,
    // depending on whether there are printers.
    auto* none = new QLabel(QStringFrom1252("There are no printers connected to your computer."),
                            printerBox);
    printerGrid->addWidget(new QLabel(QStringLiteral("Name:"), printerBox), 0, 0);
    printerGrid->addWidget(printers, 0, 1);
    printerGrid->addWidget(none, 0, 1);
    printerGrid->addWidget(properties, 0, 2);
    printerGrid->addWidget(new QLabel(QStringLiteral("Type:"), printerBox), 1, 0);
    printerGrid->addWidget(type, 1, 1);
    printerGrid->addWidget(new QLabel(QStringLiteral("Where:"), printerBox), 2, 0);
    printerGrid->addWidget(where, 2, 1);
    const bool anyPrinter = !request.printers.empty();
    printers->setVisible(anyPrinter);
    properties->setVisible(anyPrinter);
    none->setVisible(!anyPrinter);
    // Also keeps choice.printer in step with the list, since read() does not touch it. With an
    // empty list the index is -1: both labels go blank and the printer name from the request
    // stays.
    const auto showPrinter = [&] {
        const int i = printers->currentIndex();
        const bool valid = i >= 0 && static_cast<std::size_t>(i) < request.printers.size();
        type->setText(valid ? QStringFrom1252(request.printers[static_cast<std::size_t>(i)].type)
                            : QString());
        where->setText(valid
                           ? QStringFrom1252(request.printers[static_cast<std::size_t>(i)].location)
                           : QString());
        if (valid) choice.printer = request.printers[static_cast<std::size_t>(i)].name;
    };
    // A name that is not in the list leaves the first entry selected, and showPrinter then puts
    // that entry's name into the choice. The direct call is needed because the signal is connected
    // later and would not fire for an unchanged index anyway.
    printers->setCurrentText(QStringFrom1252(choice.printer));
    showPrinter();
    QObject::connect(printers, &QComboBox::currentIndexChanged, &dialog, showPrinter);
    QObject::connect(properties, &QPushButton::clicked, &dialog, [&] {
        if (request.properties) request.properties(choice.printer);
        // The labels are filled again from the request once the callback has returned.
        showPrinter();
    });
    layout->addWidget(printerBox);

    auto* middle = new QHBoxLayout;
    auto* rangeBox = new QGroupBox(QStringLiteral("Page Range"), &dialog);
    auto* rangeLayout = new QVBoxLayout(rangeBox);
    auto* all = new QRadioButton(QStringLiteral("&All"), rangeBox);
    auto* current = new QRadioButton(QStringLiteral("Curr&ent Page"), rangeBox);
    auto* pagesRow = new QHBoxLayout;
    auto* pagesChosen = new QRadioButton(QStringLiteral("Pa&ges:"), rangeBox);
    auto* pageText = new QLineEdit(QStringFrom1252(choice.pages), rangeBox);
    pagesRow->addWidget(pagesChosen);
    pagesRow->addWidget(pageText);
    auto* hint =
        new QLabel(QStringLiteral("Enter page numbers and/or page ranges separated by commas.  "
                                  "For example, 1,3,5-12."),
                   &dialog);
    hint->setWordWrap(true);
    rangeLayout->addWidget(all);
    rangeLayout->addWidget(current);
    // Any range other than Pages or CurrentPage falls back to All. The three buttons exclude each
    // other because they share the parent rangeBox, even though one sits in a nested row.
    rangeLayout->addLayout(pagesRow);
    (choice.range == ReportPageRange::Pages         ? pagesChosen
     : choice.range == ReportPageRange::CurrentPage ? current
                                                    : all)
        ->setChecked(true);
    // textEdited fires for the user's typing but not for clear() or setText(), so the clearing
    // done below does not switch the range back to Pages.
    QObject::connect(pageText, &QLineEdit::textEdited, &dialog,
                     [&] { pagesChosen->setChecked(true); });
    // This must be clicked, not toggled: typing a page list unchecks All or Current Page, and a
    // toggled handler would then erase the text just typed.
    for (QRadioButton* b : {all, current})
        QObject::connect(b, &QRadioButton::clicked, &dialog, [&] { pageText->clear(); });
    middle->addWidget(rangeBox);

    auto* copiesBox = new QGroupBox(QStringLiteral("Copies"), &dialog);
    auto* copiesLayout = new QGridLayout(copiesBox);
    auto* copies = new QLineEdit(QString::number(choice.copies), copiesBox);
    copies->setMaxLength(3);
    auto* up = new QToolButton(copiesBox);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(copiesBox);
    down->setArrowType(Qt::DownArrow);
    // Turns the field into a usable count: empty text or letters give 1, "0" and "-5" are raised
    // to 1, and "12" stays 12. The arrows, the end of editing and read() all go through it.
    const auto copiesValue = [&] {
        bool ok = false;
        const int n = copies->text().trimmed().toInt(&ok);
        return ok ? std::clamp(n, 1, 999) : 1;
    };
    QObject::connect(copies, &QLineEdit::editingFinished, &dialog,
                     [&] { copies->setText(QString::number(copiesValue())); });
    // Steps from the cleaned value, so an empty field goes to 2 on up and to 1 on down; the ends
    // hold at 999 and 1.
    QObject::connect(up, &QToolButton::clicked, &dialog,
                     [&] { copies->setText(QString::number(std::min(copiesValue() + 1, 999))); });
    QObject::connect(down, &QToolButton::clicked, &dialog,
                     [&] { copies->setText(QString::number(std::max(copiesValue() - 1, 1))); });
    auto* collate = new QCheckBox(QStringLiteral("Collate"), copiesBox);
    collate->setChecked(choice.collate);
    auto* picture = new QLabel(copiesBox);
    picture->setFixedSize(102, 53);
    const auto showCollation = [&] {
        picture->setPixmap(CollationPicture(collate->isChecked(), dialog.palette()));
    };
    // Draws the first picture by hand, since the check box was set before toggled was connected.
    showCollation();
    QObject::connect(collate, &QCheckBox::toggled, &dialog, showCollation);
    copiesLayout->addWidget(new QLabel(QStringLiteral("Number of copies:"), copiesBox), 0, 0);
    copiesLayout->addWidget(copies, 0, 1);
    copiesLayout->addWidget(up, 0, 2);
    copiesLayout->addWidget(down, 0, 3);
    copiesLayout->addWidget(picture, 1, 0);
    copiesLayout->addWidget(collate, 1, 1, 1, 3);
    middle->addWidget(copiesBox);
    layout->addLayout(middle);
    layout->addWidget(hint);

    auto* printWhat = new QComboBox(&dialog);
    printWhat->addItems({QStringLiteral("All pages in range"), QStringLiteral("Odd pages"),
                         QStringLiteral("Even pages")});
    // The list index is used as the ReportPageParity value here and cast back in read(), so the
    // items must stay in the order of that enum.
    printWhat->setCurrentIndex(static_cast<int>(choice.parity));
    layout->addWidget(printWhat);

    auto* fileBox = new QGroupBox(&dialog);
    auto* fileRow = new QHBoxLayout(fileBox);
    auto* toFile = new QCheckBox(QStringLiteral("Print to File"), fileBox);
    auto* types = new QComboBox(fileBox);
    // Each entry shows the description and carries the name as its data; the name is what is
    // looked up and returned. An unknown device type gives -1 from findData, which becomes the
    // first entry.
    for (const auto& [name, description] : request.deviceTypes)
        types->addItem(QStringFrom1252(description), QStringFrom1252(name));
    types->setCurrentIndex(std::max(0, types->findData(QStringFrom1252(choice.deviceType))));
    auto* fileName = new QLineEdit(QStringFrom1252(choice.fileName), fileBox);
    auto* browse = new QPushButton(QStringLiteral("..."), fileBox);
    toFile->setChecked(choice.toFile);
    for (QWidget* w : {static_cast<QWidget*>(toFile), static_cast<QWidget*>(types),
                       static_cast<QWidget*>(fileName), static_cast<QWidget*>(browse)})
        fileRow->addWidget(w);
    // Called once directly and then on each toggle, so the type, name and browse controls are
    // usable only while printing to a file is checked.
    const auto fileControls = [&] {
        for (QWidget* w : {static_cast<QWidget*>(types), static_cast<QWidget*>(fileName),
                           static_cast<QWidget*>(browse)})
            w->setEnabled(toFile->isChecked());
    };
    fileControls();
    QObject::connect(toFile, &QCheckBox::toggled, &dialog, fileControls);
    // Without device types the whole group is hidden, but the check box inside may still be
    // checked from the request; read() therefore tests the list as well.
    fileBox->setVisible(!request.deviceTypes.empty());
    layout->addWidget(fileBox);

    // What the controls say now.
    const auto read = [&] {
        choice.range = pagesChosen->isChecked() ? ReportPageRange::Pages
                       : current->isChecked()   ? ReportPageRange::CurrentPage
                                                : ReportPageRange::All;
        choice.pages = To1252(pageText->text());
        choice.copies = copiesValue();
        choice.collate = collate->isChecked();
        // An index of -1, meaning no selection, is read as the first parity.
        choice.parity = static_cast<ReportPageParity>(std::max(0, printWhat->currentIndex()));
        choice.toFile = toFile->isChecked() && !request.deviceTypes.empty();
        choice.deviceType = To1252(types->currentData().toString());
        choice.fileName = To1252(fileName->text());
    };
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        // The caller builds the save request from the choice, so it has to see the current type
        // and name. Without a fileRequest callback the button does nothing more.
        read();
        if (!request.fileRequest) return;
        const FileRequest file = request.fileRequest(choice);
        QFileDialog save(&dialog, QStringFrom1252(file.title), QStringFrom1252(file.folder),
                         QStringFrom1252(QtNameFilter(file.filter)));
        save.setAcceptMode(QFileDialog::AcceptSave);
        save.setDefaultSuffix(QStringFrom1252(file.defaultExt));
        if (!file.fileName.empty()) save.selectFile(QStringFrom1252(file.fileName));
        ActivationKept active;
        // Only the text field is changed; the next read() carries the name into the choice.
        // Cancelling the save dialog leaves the old name in place.
        if (save.exec() == QDialog::Accepted && !save.selectedFiles().isEmpty())
            fileName->setText(save.selectedFiles().front());
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Stays empty unless the OK handler sets it, so Cancel, Esc and the window's close button need
    // no code of their own.
    std::optional<ReportPrintChoice> answer;
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        read();
        // A refusal leaves the dialog open with its entries intact for another try; `answer` is
        // set only after the check has passed.
        if (request.accept && !request.accept(choice)) return;
        answer = choice;
        dialog.accept();
    });
    {
        ActivationKept active;
        dialog.exec();
    }
    return answer;
}

}  // namespace qel
