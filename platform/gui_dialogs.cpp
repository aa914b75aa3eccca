// Qt implementation of the dialog service. Every dialog is modal and on top, like the boxes
// it stands for. While one is open, its nested event loop is a wait inside a statement, so
// the posted-message gate is open for its duration. The window a dialog opens over may be
// freed while it is open; the dialog is kept from going with it (KeptFromItsWindow).
#include "platform/gui_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/gui_activation.h"
#include "platform/message_queue.h"

namespace qel {

namespace {

// A dialog is made over the active window, which may be a form that a timer's handler, or a
// form closing, frees while the dialog is open. A window frees its children with it, and a
// dialog on the stack must never be freed so: as its window goes, the dialog leaves it, which
// hides it and ends its exec() as though cancelled, and the caller reads a dialog that is
// still there. Made right after the dialog, on the stack beside it.
class KeptFromItsWindow {
public:
    // Qt emits destroyed just before a widget's children are deleted, so the dialog can still be
    // detached in time. Its window flags are passed along because reparenting would otherwise
    // reset them. A dialog without a parent needs no connection.
    explicit KeptFromItsWindow(QWidget& dialog)
    {
        if (QWidget* window = dialog.parentWidget())
            gone_ = QObject::connect(window, &QObject::destroyed, &dialog,
                                     [&dialog] { dialog.setParent(nullptr, dialog.windowFlags()); });
    }
    // The guard is declared after the dialog and so goes first, which ends the connection while
    // the dialog it refers to still exists. Disconnecting an empty connection does nothing.
    ~KeptFromItsWindow() { QObject::disconnect(gone_); }
    KeptFromItsWindow(const KeptFromItsWindow&) = delete;
    KeptFromItsWindow& operator=(const KeptFromItsWindow&) = delete;

private:
    QMetaObject::Connection gone_;
};

QMessageBox::Icon IconOf(uint32_t flags)
{
    // The mask leaves the icon bits alone, so the button set and default button in the same flags
    // do not disturb the match.
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The caller pairs the returned button with its answer, so a button's role and caption have no say
// in what the box returns. Answers that QMessageBox has no standard button for get a caption of
// their own.
QAbstractButton* AddButton(QMessageBox& box, int answer)
{
    switch (answer) {
    case IDOK:
        return box.addButton(QMessageBox::Ok);
    case IDCANCEL:
        return box.addButton(QMessageBox::Cancel);
    case IDABORT:
        return box.addButton(QMessageBox::Abort);
    case IDRETRY:
        return box.addButton(QMessageBox::Retry);
    case IDIGNORE:
        return box.addButton(QMessageBox::Ignore);
    case IDYES:
        return box.addButton(QMessageBox::Yes);
    case IDNO:
        return box.addButton(QMessageBox::No);
    case IDTRYAGAIN:
        return box.addButton(QMessageBox::tr("&Try Again"), QMessageBox::AcceptRole);
    case IDCONTINUE:
        return box.addButton(QMessageBox::tr("&Continue"), QMessageBox::AcceptRole);
    default: {
        // The name is a view, so its length is passed on instead of relying on a terminating NUL.
        const std::string_view name = BoxAnswerName(answer);
        return box.addButton(QString::fromLatin1(name.data(), qsizetype(name.size())),
                             QMessageBox::AcceptRole);
    }
    }
}

QString FromBytes(const std::string& text)
{
    return QStringFrom1252(text);
}

// A box's text as a Windows box shows it: CR LF, CR and LF alone break the line, and the
// other control characters (a vertical tab in a text meant for Windows) show nothing.
QString MessageText(const std::string& text)
{
    // This works on single bytes before decoding. "a\r\n\vb" becomes "a\nb": the pair gives one
    // break and the vertical tab is dropped, while "\r\r" gives two breaks.
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up, such as accented letters, would be negative
        // and fail the test against 0x20 below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c >= 0x20 || c == '\n' || c == '\t') {
            shown += static_cast<char>(c);
        }
    }
    return FromBytes(shown);
}

// Windows matches file patterns without regard to case; the desktop's own file dialogs do
// not, so the Qt dialog (which does) is used everywhere.
void Prepare(QFileDialog& dialog, const FileRequest& request)
{
    // This option goes first, since Qt wants it set before the dialog's other properties.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(FromBytes(request.title));
    // The folder is set before the file name, so that a bare name is selected inside it.
    if (!request.folder.empty()) dialog.setDirectory(FromBytes(request.folder));
    if (!request.fileName.empty()) dialog.selectFile(FromBytes(request.fileName));
    const std::string filter = QtNameFilter(request.filter);
    if (!filter.empty()) {
        const QStringList filters = FromBytes(filter).split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        // The index counts from one: 2 selects filters[1]. Zero or an index past the end leaves
        // the selection as setNameFilters made it.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
    }
    // Qt puts the dot in itself, so ".txt" and "txt" must both arrive as "txt". An empty extension
    // means that nothing is appended.
    QString suffix = FromBytes(request.defaultExt);
    while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
}

// The common end of the file and folder dialogs, which must be fully set up by then. Cancelling,
// or accepting with nothing selected, gives no value; otherwise the first path comes back as
// Windows-1252 bytes.
std::optional<std::string> Run(QFileDialog& dialog)
{
    // The active window is noted before exec() makes the dialog the active one. The two guards end
    // in reverse order: the gate goes back first, then the window gets its activation.
    ActivationKept active;
    GateOpened open;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return To1252(files.first());
}

}  // namespace

// Works in three steps: lay the parts out at normal size as plain numbers, let ScaleMessageDialog
// enlarge those numbers, then place the widgets by them. Each button ends the dialog with its
// answer, so exec() returns that answer. The caller owns the dialog, but the active window is its
// parent too, so the caller must guard it with KeptFromItsWindow while it is open.
std::unique_ptr<QDialog> MakeMessageDialog(const BoxRequest& request)
{
    // The parts' sizes before any enlargement, in pixels.
    constexpr int kMargin = 12, kIconSize = 32, kButtonWidth = 75, kButtonHeight = 25,
                  kMaxTextWidth = 480, kDefaultPoints = 9;
    auto dialog = std::make_unique<QDialog>(QApplication::activeWindow());
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setWindowTitle(FromBytes(request.caption));
    QFont font = dialog->font();
    // A font set in pixels reports a point size of -1, and the layout reckons in points.
    if (font.pointSize() <= 0) font.setPointSize(kDefaultPoints);

    // Without an icon the text starts at 12. With one it starts at 12 + 32 + 12 = 56, and the
    // icon's lower edge, 44, is the least the content can reach down to.
    int textLeft = kMargin;
    int bottom = kMargin;
    const QMessageBox::Icon icon = IconOf(request.flags);
    if (icon != QMessageBox::NoIcon) {
        auto* picture = new QLabel(dialog.get());
        const QStyle::StandardPixmap kind =
            icon == QMessageBox::Critical   ? QStyle::SP_MessageBoxCritical
            : icon == QMessageBox::Question ? QStyle::SP_MessageBoxQuestion
            : icon == QMessageBox::Warning  ? QStyle::SP_MessageBoxWarning
                                            : QStyle::SP_MessageBoxInformation;
        picture->setPixmap(dialog->style()->standardIcon(kind).pixmap(kIconSize, kIconSize));
        picture->setGeometry(kMargin, kMargin, kIconSize, kIconSize);
        textLeft += kIconSize + kMargin;
        bottom = kMargin + kIconSize;
    }
    auto* message = new QLabel(MessageText(request.text), dialog.get());
    message->setWordWrap(true);
    // The rectangle is far taller than any message needs, so the width alone decides where lines
    // wrap and how high the text becomes.
    const auto textHeight = [&](const QFont& f, int width) {
        return QFontMetrics(f)
            .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, message->text())
            .height();
    };
    MessageDialogLayout layout;
    // The extra pixel keeps a text at its natural width from wrapping. Longer texts are held to
    // 480 pixels and wrap; the height is filled in once the width is known.
    layout.message = {
        textLeft, kMargin,
        std::min(QFontMetrics(font).horizontalAdvance(message->text()) + 1, kMaxTextWidth), 0,
        font.pointSize()};
    layout.message.height = textHeight(font, layout.message.width);
    // From here on this is the top of the button row: the lower of the icon's and the text's edges
    // plus a margin. With an icon and a text 16 high, that is max(44, 28) + 12 = 56.
    bottom = std::max(bottom, kMargin + layout.message.height) + kMargin;

    const std::span<const int> answers = BoxButtons(request.flags);
    std::vector<QString> names;
    std::vector<int> widths;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::string_view name = BoxAnswerName(answers[i]);
        // Captions belong to buttons by position. A short list or an empty entry leaves a button
        // with its answer's name and the standard width; a caption of the request's own makes the
        // button as wide as its text plus 10.
        const bool captioned =
            i < request.buttonCaptions.size() && !request.buttonCaptions[i].empty();
        names.push_back(captioned ? FromBytes(request.buttonCaptions[i])
                                  : QString::fromLatin1(name.data(), qsizetype(name.size())));
        widths.push_back(captioned ? QFontMetrics(font).horizontalAdvance(names.back()) + 10
                                   : kButtonWidth);
    }
    // Starting one gap below zero leaves gaps only between buttons. Three of 75 with a gap of 10
    // give -10 + 3 * 85 = 245.
    int row = -request.buttonGap;
    for (int width : widths) row += width + request.buttonGap;
    // The wider of text and button row decides, with a margin at both sides. For a row of 245 and
    // a text ending at 156 the width is max(156, 257) + 12 = 269, and the row starts at (269 -
    // 245) / 2 = 12.
    layout.clientWidth = std::max(textLeft + layout.message.width, row + kMargin) + kMargin;
    layout.clientHeight = bottom + kButtonHeight + kMargin;
    int left = (layout.clientWidth - row) / 2;
    for (int width : widths) {
        layout.buttons.push_back({left, bottom, width, kButtonHeight, font.pointSize()});
        left += width + request.buttonGap;
    }
    // All numbers must be in the layout before this call, and widgets take theirs only after it; a
    // size set earlier would miss the enlargement.
    ScaleMessageDialog(layout, request.enlargePercent, request.buttonGap);

    QFont messageFont = font;
    // Qt refuses a point size of zero or less, which a strong reduction could produce.
    messageFont.setPointSize(std::max(layout.message.fontSize, 1));
    message->setFont(messageFont);
    // The message label sizes its height to its text, as an auto-sized label does.
    message->setGeometry(layout.message.left, layout.message.top, layout.message.width,
                         textHeight(messageFont, layout.message.width));
    const int defaultAnswer = BoxDefaultAnswer(request.flags);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const MessageDialogLayout::Part& part = layout.buttons[i];
        auto* button = new QPushButton(names[i], dialog.get());
        QFont buttonFont = font;
        buttonFont.setPointSize(std::max(part.fontSize, 1));
        button->setFont(buttonFont);
        button->setGeometry(part.left, part.top, part.width, part.height);
        button->setProperty("answer", answers[i]);
        // The default button answers Enter, and it gets the focus as well so that Space presses it
        // too.
        button->setDefault(answers[i] == defaultAnswer);
        if (answers[i] == defaultAnswer) button->setFocus();
        const int answer = answers[i];
        // The handler keeps the plain pointer, because the unique_ptr is a local that is gone once
        // the dialog has been returned. The button is the dialog's child, so no click can outlive
        // it.
        QDialog* owner = dialog.get();
        QObject::connect(button, &QPushButton::clicked, owner,
                         [owner, answer] { owner->done(answer); });
    }
    // The parts have fixed positions and no Qt layout manages them, so they would not follow a
    // change of size.
    dialog->setFixedSize(layout.clientWidth, layout.clientHeight);
    return dialog;
}

// Enlarged boxes and boxes with captions of their own use MakeMessageDialog; the rest use
// QMessageBox. Both ways end alike: the answer of the button pressed or, failing that, what
// closed() gives.
int QtDialogs::messageBox(const BoxRequest& request)
{
    const std::span<const int> answers = BoxButtons(request.flags);
    const int defaultAnswer = BoxDefaultAnswer(request.flags);
    // Closed without a button, or gone with its window: what Esc means on Windows.
    const auto closed = [&] {
        // Yes, No and Cancel give Cancel when closed; Yes and No alone give the default answer.
        for (int answer : answers)
            if (answer == IDCANCEL) return IDCANCEL;
        return defaultAnswer;
    };
    if (request.enlargePercent != 0 || !request.buttonCaptions.empty()) {
        const std::unique_ptr<QDialog> dialog = MakeMessageDialog(request);
        // Without this guard a window that goes while the box is open would delete the dialog, and
        // the unique_ptr would delete it again.
        const KeptFromItsWindow kept(*dialog);
        int result = 0;
        {
            // The inner scope hands the activation back and ends the gate's opening before the
            // result is judged.
            ActivationKept active;
            GateOpened open;
            result = dialog->exec();
        }
        // Esc, the close box and a lost window end exec() with QDialog::Rejected, which is 0 and
        // belongs to no button, so they fall through to closed().
        if (std::find(answers.begin(), answers.end(), result) != answers.end()) return result;
        return closed();
    }
    QMessageBox box(QApplication::activeWindow());
    const KeptFromItsWindow kept(box);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowTitle(FromBytes(request.caption));
    box.setText(MessageText(request.text));
    box.setIcon(IconOf(request.flags));

    std::vector<std::pair<QAbstractButton*, int>> buttons;
    // The box owns the buttons. This list keeps their order and ties each to its answer, for the
    // defaults, the copied text and the result.
    for (int answer : answers) buttons.emplace_back(AddButton(box, answer), answer);
    for (const auto& [button, answer] : buttons) {
        if (answer == defaultAnswer) box.setDefaultButton(qobject_cast<QPushButton*>(button));
        // Esc and the close box mean Cancel when there is one, as on Windows.
        if (answer == IDCANCEL) box.setEscapeButton(button);
    }

    // Ctrl+C beeps and copies the box, as a Windows box does.
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    // Capturing locals by reference works because the shortcut can fire only while exec() below is
    // running, when they all still exist.
    QObject::connect(copy, &QShortcut::activated, &box, [&] {
        std::vector<std::string> captions;
        // The captions are read from the buttons themselves, because Qt words the standard ones
        // and they may differ from the answers' names.
        for (const auto& [button, answer] : buttons) captions.push_back(To1252(button->text()));
        QApplication::beep();
        QGuiApplication::clipboard()->setText(
            FromBytes(BoxCopyText(request.caption, request.text, captions)));
    });

    {
        ActivationKept active;
        GateOpened open;
        // The return value is not used: for buttons added with a text of their own it does not
        // name the answer. The clicked button is compared instead.
        box.exec();
    }
    // Esc counts as a click on Cancel where that was made the escape button. When no button was
    // involved, clickedButton() is null and matches none.
    for (const auto& [button, answer] : buttons)
        if (button == box.clickedButton()) return answer;
    return closed();
}

// The kind of beep makes no difference: each one rings the same bell.
void QtDialogs::beep(uint32_t)
{
    QApplication::beep();
}

// The bell has no pitch, but the wait keeps the tone's length: programs time a run of tones
// by it, as they did with the speaker.
void QtDialogs::tone(int, int milliseconds)
{
    QApplication::beep();
    // The test also keeps a negative length from turning into an enormous unsigned one. The
    // calling thread sleeps, so no events are handled meanwhile.
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

std::optional<std::string> QtDialogs::openFileName(const FileRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    const KeptFromItsWindow kept(dialog);
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog accepts only a file that exists, so a mistyped name keeps it open.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Run(dialog);
}

std::optional<std::string> QtDialogs::saveFileName(const FileRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    const KeptFromItsWindow kept(dialog);
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name that does not exist yet is allowed here. With a default extension of "txt", typing
    // "report" yields "report.txt".
    dialog.setFileMode(QFileDialog::AnyFile);
    // The save dialog the programs were written against does not ask before replacing a
    // file; a program that cares asks itself, and would otherwise ask twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return Run(dialog);
}

// Prepare is not used, since filters, a file name and an extension have no meaning for a folder;
// the Qt dialog is chosen here directly.
std::optional<std::string> QtDialogs::chooseFolder(const FolderRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    const KeptFromItsWindow kept(dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(FromBytes(request.title));
    if (!request.folder.empty()) dialog.setDirectory(FromBytes(request.folder));
    dialog.setFileMode(QFileDialog::Directory);
    // Qt heeds this option only in Directory mode, which the line before sets.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return Run(dialog);
}

// The list of entries over an edit box. OK goes through the request's accept, which may ask
// its own questions; the dialog stays open until it agrees.
std::optional<std::string> QtDialogs::pickName(const NamePickRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    const KeptFromItsWindow kept(dialog);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(FromBytes(request.caption));
    dialog.setFont(QFont(QStringLiteral("Arial")));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(FromBytes(request.listCaption), &dialog));
    auto* list = new QListWidget(&dialog);
    for (const std::string& entry : request.entries) list->addItem(FromBytes(entry));
    layout->addWidget(list);
    layout->addWidget(new QLabel(FromBytes(request.nameCaption), &dialog));
    auto* edit = new QLineEdit(&dialog);
    // A length of zero means no limit from the request, and the edit box keeps its own.
    if (request.maxLength > 0) edit->setMaxLength(static_cast<int>(request.maxLength));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);

    // textEdited comes from the person's typing and not from setText, so the handler does not call
    // itself, and a name taken from the list keeps its case.
    if (request.upperCase)
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            // setText moves the cursor to the end, which would make typing in the middle of a name
            // impossible, so the position is put back.
            const int at = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(at);
        });
    std::string chosen;
    // The one way to accept, shared by the OK button and a double click, so neither can skip the
    // request's check. A refusal just returns, leaving the dialog open with the name still there
    // to correct. Without a check any name is taken, even an empty one.
    const auto ok = [&] {
        const std::string name = To1252(edit->text());
        if (request.accept && !request.accept(name)) return;
        // The approved name is stored at once, so what is returned is exactly what accept saw.
        chosen = name;
        dialog.accept();
    };
    QObject::connect(list, &QListWidget::itemClicked, edit,
                     [edit](QListWidgetItem* item) { edit->setText(item->text()); });
    // The text is set here as well, so that ok() reads the entry double-clicked whatever the edit
    // box held before.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&](QListWidgetItem* item) {
        edit->setText(item->text());
        ok();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, ok);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    ActivationKept active;
    GateOpened open;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // An empty string here is a name that was accepted; cancelling gives no value at all.
    return chosen;
}

// Qt gives red, green and blue; programs keep a colour with red in the low byte.
std::optional<uint32_t> QtDialogs::chooseColor()
{
    QColorDialog dialog(QApplication::activeWindow());
    const KeptFromItsWindow kept(dialog);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    ActivationKept active;
    GateOpened open;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QColor color = dialog.selectedColor();
    // Red 255, green 128 and blue 0 give 0xFF | 0x8000 = 0x80FF. The alpha value is left out.
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16;
}

namespace {

// The label and list are made without a parent. They get one, which then owns them, through the
// row, so the row must belong to a dialog's layout.
QListWidget* AddListColumn(QHBoxLayout& row, const std::string& caption,
                           const std::vector<std::string>& items)
{
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(QStringFrom1252(caption)));
    auto* list = new QListWidget;
    // Several entries can be selected at once, with Ctrl or Shift, and moved together.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const std::string& item : items) list->addItem(QStringFrom1252(item));
    column->addWidget(list);
    row.addLayout(column);
    return list;
}

// Moved entries go to the end of the other list in their old order. takeItem gives up ownership of
// the entry and addItem hands it to the new list, so nothing is copied or freed.
void MoveItems(QListWidget* from, QListWidget* to, bool all)
{
    // Taking an entry shifts the next one into its place, so the index advances only past entries
    // that stay. With A and B of A, B, C selected, both are taken at index 0 and C is then passed
    // over.
    for (int i = 0; i < from->count();) {
        if (all || from->item(i)->isSelected()) {
            to->addItem(from->takeItem(i));
        } else {
            ++i;
        }
    }
}

// Reads the entries from top to bottom, which is the order the caller gets them in.
std::vector<std::string> ItemsOf(const QListWidget* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(To1252(list->item(i)->text()));
    return items;
}

}  // namespace

// The entries live in the two list widgets while the dialog is open, and the request is never
// changed. OK returns both lists in full, moved or not; Cancel drops every move.
std::optional<DualListAnswer> QtDialogs::dualList(const DualListRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    const KeptFromItsWindow kept(dialog);
    dialog.setWindowTitle(QStringFrom1252(request.title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    // The row joins the dialog's layout before it is filled, so the widgets added to it become the
    // dialog's children.
    layout->addLayout(row);
    QListWidget* left = AddListColumn(*row, request.caption1, request.list1);
    auto* moves = new QVBoxLayout;
    row->addLayout(moves);
    QListWidget* right = AddListColumn(*row, request.caption2, request.list2);
    // Each entry gives a button's caption, the list it takes from, the list it adds to, and
    // whether it moves everything or just the selection.
    const struct {
        const char* caption;
        QListWidget *from, *to;
        bool all;
    } buttons[] = {{">", left, right, false}, {">>", left, right, true},
                   {"<", right, left, false}, {"<<", right, left, true}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption));
        // The handler copies the two pointers and the flag, so it does not depend on this table.
        QObject::connect(button, &QPushButton::clicked,
                         [from = b.from, to = b.to, all = b.all] { MoveItems(from, to, all); });
        moves->addWidget(button);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    ActivationKept active;
    GateOpened open;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return DualListAnswer{ItemsOf(left), ItemsOf(right)};
}

// The row of main buttons; Printer and Disk open their box below it, whose Cancel brings
// the main buttons back. The box's Ok and List close only when the request agrees.
PrintWhereAnswer QtDialogs::printWhere(const PrintWhereRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    const KeptFromItsWindow kept(dialog);
    dialog.setWindowTitle(QStringLiteral("Print Where?"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Where do you want to print? "), &dialog));
    auto* mainRow = new QHBoxLayout;
    auto* list = new QPushButton(QStringLiteral("&List"), &dialog);
    auto* printer = new QPushButton(QStringLiteral("&Printer"), &dialog);
    auto* disk = new QPushButton(QStringLiteral("&Disk"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
    for (QPushButton* b : {list, printer, disk, cancel}) mainRow->addWidget(b);
    // In report mode there is no disk choice, and List and Printer close the dialog at once
    // without a further question.
    disk->setVisible(!request.reportMode);
    layout->addLayout(mainRow);

    auto* printerBox = new QGroupBox(QStringLiteral(" Print to Printer "), &dialog);
    auto* printerRow = new QHBoxLayout(printerBox);
    auto* printerName = new QLabel(FromBytes(request.printerName), printerBox);
    auto* printerOk = new QPushButton(QStringLiteral("&Ok"), printerBox);
    auto* printerSelect = new QPushButton(QStringLiteral("&Select"), printerBox);
    auto* printerCancel = new QPushButton(QStringLiteral("&Cancel"), printerBox);
    printerRow->addWidget(printerName);
    for (QPushButton* b : {printerOk, printerSelect, printerCancel}) printerRow->addWidget(b);
    // Both boxes start hidden; their buttons can be reached only after Printer or Disk has shown
    // them.
    printerBox->hide();
    layout->addWidget(printerBox);

    auto* diskBox = new QGroupBox(QStringLiteral(" Print to Disk File Name "), &dialog);
    auto* diskRow = new QHBoxLayout(diskBox);
    auto* fileName = new QLineEdit(diskBox);
    auto* diskOk = new QPushButton(QStringLiteral("&Ok"), diskBox);
    auto* diskSearch = new QPushButton(QStringLiteral("&Search"), diskBox);
    auto* diskCancel = new QPushButton(QStringLiteral("&Cancel"), diskBox);
    diskRow->addWidget(fileName);
    for (QPushButton* b : {diskOk, diskSearch, diskCancel}) diskRow->addWidget(b);
    diskBox->hide();
    layout->addWidget(diskBox);

    PrintWhereAnswer answer;
    // The main buttons are off while a box is open, so the two boxes are never open together.
    const auto mainButtons = [&](bool on) {
        for (QPushButton* b : {list, printer, disk, cancel}) b->setEnabled(on);
    };
    // Every successful end comes through here, so an accepted dialog always has its choice set.
    const auto close = [&](PrintWhereChoice choice) {
        answer.choice = choice;
        dialog.accept();
    };
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(list, &QPushButton::clicked, &dialog, [&] {
        // The order of the tests matters: report mode never calls acceptList, and a request
        // without that function agrees by default. A refusal leaves the dialog open.
        if (request.reportMode || !request.acceptList || request.acceptList())
            close(PrintWhereChoice::List);
    });
    QObject::connect(printer, &QPushButton::clicked, &dialog, [&] {
        if (request.reportMode) return close(PrintWhereChoice::Printer);
        mainButtons(false);
        printerBox->show();
        // Enter now presses the box's own Ok instead of a main button.
        printerOk->setDefault(true);
    });
    QObject::connect(printerOk, &QPushButton::clicked, &dialog,
                     [&] { close(PrintWhereChoice::Printer); });
    QObject::connect(printerSelect, &QPushButton::clicked, &dialog, [&] {
        // The name returned is only shown in the label; the answer carries no printer name, and
        // the box stays open for Ok.
        if (request.selectPrinter) printerName->setText(FromBytes(request.selectPrinter()));
    });
    QObject::connect(disk, &QPushButton::clicked, &dialog, [&] {
        mainButtons(false);
        diskBox->show();
        diskOk->setDefault(true);
        fileName->setFocus();
    });
    QObject::connect(diskOk, &QPushButton::clicked, &dialog, [&] {
        const std::string name = To1252(fileName->text());
        // A refused name leaves the box open with the text unchanged. The answer gets the name
        // only after it has been accepted.
        if (request.acceptFile && !request.acceptFile(name)) return;
        answer.fileName = name;
        close(PrintWhereChoice::Disk);
    });
    QObject::connect(diskSearch, &QPushButton::clicked, &dialog, [&] {
        // The file found only fills the edit box and still has to pass acceptFile through Ok. A
        // cancelled search returns an empty name, and what was typed stays.
        const QString chosen =
            QFileDialog::getOpenFileName(&dialog, QStringLiteral("Choose File/Path"), QString(),
                                         QStringLiteral("Text Files (*.TXT);;All Files (*.*)"));
        if (!chosen.isEmpty()) fileName->setText(chosen);
    });
    // One handler serves both Cancel buttons, as hiding a box that is already hidden does no harm.
    // A file name typed so far is kept for the next time Disk is pressed.
    for (QPushButton* boxCancel : {printerCancel, diskCancel})
        QObject::connect(boxCancel, &QPushButton::clicked, &dialog, [&] {
            printerBox->hide();
            diskBox->hide();
            mainButtons(true);
        });

    ActivationKept active;
    GateOpened open;
    // Cancelling returns a default answer, with whatever choice PrintWhereAnswer starts with.
    if (dialog.exec() != QDialog::Accepted) return {};
    return answer;
}

bool InstallQtDialogs()
{
    // Widgets need a QApplication; a plain QCoreApplication, or none at all, fails the cast. The
    // dialog service is then left as it was, and false tells the caller so.
    if (HeadlessDialogsRequested() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    SetDialogs(std::make_unique<QtDialogs>());
    return true;
}

namespace {

// A modeless window without border icons, centred on the screen, that repaints at every
// change so the job under it needs no event loop of its own.
class QtProgressWindow final : public ProgressWindow {
public:
    // Builds, centres and shows the window at once. It stays up as long as this object lives,
    // since the dialog is a member.
    explicit QtProgressWindow(const ProgressRequest& request)
    {
        dialog_.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        dialog_.setWindowTitle(FromBytes(request.caption));
        auto* layout = new QVBoxLayout(&dialog_);
        auto* form = new QFormLayout;
        for (const std::string& label : request.labels) {
            auto* value = new QLabel(&dialog_);
            values_.push_back(value);
            form->addRow(FromBytes(label), value);
        }
        layout->addLayout(form);
        bar_ = new QProgressBar(&dialog_);
        layout->addWidget(bar_);
        // The size must be settled before centring. On a screen centred at (960, 540), a window of
        // 300 by 100 has its own centre at (149, 49) and so moves to (811, 491).
        dialog_.adjustSize();
        if (QScreen* screen = QApplication::primaryScreen())
            dialog_.move(screen->availableGeometry().center() - dialog_.rect().center());
        dialog_.show();
        Repaint();
    }
    void setValueText(std::size_t line, std::string_view text) override
    {
        // A line number beyond the labels is ignored.
        if (line < values_.size()) values_[line]->setText(FromBytes(std::string(text)));
        Repaint();
    }
    void setBar(long value, long maximum) override
    {
        // The maximum is set before the value, because a progress bar ignores a value outside its
        // current range.
        bar_->setMaximum(static_cast<int>(std::min<long>(maximum, INT32_MAX)));
        // A value past the maximum shows a full bar: 12 of 10 is shown as 10.
        bar_->setValue(static_cast<int>(std::min(value, maximum)));
        Repaint();
    }

private:
    // Keys and clicks are held back, not lost, so the person cannot start anything from inside the
    // job. Timers and other events do run here, which is how the window underneath can go while
    // this one is up.
    void Repaint() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

    // The order of these members matters: kept_ refers to dialog_, so it must be made after it and
    // go before it.
    QDialog dialog_{QApplication::activeWindow()};
    KeptFromItsWindow kept_{dialog_};
    // The labels and the bar are children of dialog_, which frees them; these pointers only refer
    // to them.
    std::vector<QLabel*> values_;
    QProgressBar* bar_ = nullptr;
};

}  // namespace

// Unlike the modal dialogs this returns at once, and the caller takes the window down by letting
// go of the object.
std::unique_ptr<ProgressWindow> QtDialogs::openProgress(const ProgressRequest& request)
{
    return std::make_unique<QtProgressWindow>(request);
}

}  // namespace qel
