// The key script. See key_script.h.
#include "app/key_script.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "controls/grid/string_grid.h"
#include "core/vm/key_names.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/input_waits.h"
#include "platform/qt_keys.h"
#include "screen/character_screen.h"
#include "screen/screen_reader.h"

namespace qel {

namespace {

const QEvent::Type kTick = static_cast<QEvent::Type>(QEvent::registerEventType());
// Far more keys than any run types.
constexpr uint64_t kMaxScriptSize = uint64_t{1} << 20;

std::optional<TypedKey> NamedKey(const std::string& name)
{
    if (name == "ENTER") return KeyOf(Qt::Key_Return);
    if (name == "BKSP") return KeyOf(Qt::Key_Backspace);
    if (name == "SPACE") return KeyOf(Qt::Key_Space);
    if (name == "BCK_TAB") return KeyOf(Qt::Key_Backtab, Qt::ShiftModifier);
    // The language names no F12, but a form's navigator takes it as EDIT.
    if (name == "F12") return KeyOf(Qt::Key_F12);
    for (const KeyName& k : KeyNameTable()) {
        if (k.name != name) continue;
        ShiftState shift = 0;
        if (k.shiftState & kShiftShift) shift |= ssShift;
        if (k.shiftState & kShiftAlt) shift |= ssAlt;
        if (k.shiftState & kShiftCtrl) shift |= ssCtrl;
        const QtKeyStroke stroke = QtKeyFromVirtualKey(static_cast<uint16_t>(k.virtualKey), shift);
        return KeyOf(static_cast<Qt::Key>(stroke.key), stroke.modifiers);
    }
    return std::nullopt;
}

// The key that types `c` as a keyboard of the person's language gives it: ASCII as a US
// keyboard types it, any other letter or sign (é, ß, €) with the key code that Qt gives the
// key of that character on such a keyboard (its capital's code) and the character as text.
TypedKey KeyOfTyped(char32_t c)
{
    if (c < 0x80) return KeyOfCharacter(static_cast<char>(c));
    TypedKey key;
    const QString text = QString::fromUcs4(&c, 1);
    if (text.isEmpty() || !text.at(0).isPrint()) return key;
    key.text = text;
    key.key = static_cast<Qt::Key>(text.toUpper().toUcs4().value(0, c));
    return key;
}

// An item of one kind; the fields its kind does not use keep their defaults.
ScriptItem Item(ScriptItem::Kind kind, TypedKey key = {})
{
    ScriptItem item;
    item.kind = kind;
    item.key = key;
    return item;
}

std::string Hex(TColor colour)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(colour));
    return text;
}

}  // namespace

ParsedScript ParseKeyScript(const std::string& text, const std::filesystem::path& folder)
{
    ParsedScript parsed;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        bool ok = !rest.empty();
        if (ok && word == "type") {
            const QString typed =
                QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
            ok = typed.toUtf8().toStdString() == rest;  // no broken UTF-8
            for (const char32_t c : typed.toUcs4()) {
                const TypedKey key = KeyOfTyped(c);
                ok = ok && key.key != Qt::Key_unknown;
                parsed.items.push_back(Item(ScriptItem::Kind::Key, key));
            }
        } else if (ok && word == "key") {
            const std::optional<TypedKey> key = NamedKey(rest);
            ok = key.has_value();
            if (ok) parsed.items.push_back(Item(ScriptItem::Kind::Key, *key));
        } else if (ok && word == "click" && std::isdigit(static_cast<unsigned char>(rest[0]))) {
            ScriptItem item = Item(ScriptItem::Kind::Click);
            char comma = 0, extra = 0;
            std::istringstream cell(rest);
            // No screen has a thousand cells a row, and the cell's pixel must stay in range.
            ok = (cell >> item.column >> comma >> item.row) && comma == ',' && !(cell >> extra) &&
                 item.column > 0 && item.row > 0 && item.column < 1000 && item.row < 1000;
            parsed.items.push_back(item);
        } else if (ok && word == "click") {
            ScriptItem item = Item(ScriptItem::Kind::Click);
            item.control = rest.substr(0, rest.find(' '));
            if (item.control.size() < rest.size()) {
                // A grid's cell: its column and row as the grid counts them, from 0.
                char comma = 0, extra = 0;
                std::istringstream cell(rest.substr(item.control.size() + 1));
                ok = (cell >> item.column >> comma >> item.row) && comma == ',' &&
                     !(cell >> extra) && item.column >= 0 && item.row >= 0 &&
                     item.column < 1000 && item.row < 1000;
            }
            parsed.items.push_back(std::move(item));
        } else if (ok && word == "wait") {
            ScriptItem item = Item(ScriptItem::Kind::Pause);
            char extra = 0;
            std::istringstream time(rest);
            // A minute is far longer than any timer a run waits for.
            ok = (time >> item.milliseconds) && !(time >> extra) && item.milliseconds > 0 &&
                 item.milliseconds <= 60000;
            parsed.items.push_back(item);
        } else if (ok && word == "snap") {
            ok = rest.find('/') == std::string::npos;
            ScriptItem item = Item(ScriptItem::Kind::Snapshot);
            item.snapshot = folder / rest;
            parsed.items.push_back(std::move(item));
        } else {
            ok = false;
        }
        if (!ok) {
            parsed.error = "line " + std::to_string(number) + " of the key script means nothing: " + line;
            parsed.items.clear();
            return parsed;
        }
    }
    return parsed;
}

std::unique_ptr<KeyScript> KeyScript::FromEnvironment(std::string& error)
{
    const char* name = std::getenv("QELPRO_KEY_SCRIPT");
    if (name == nullptr || *name == '\0') return nullptr;
    const std::filesystem::path path(name);
    std::string why;
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(path, kMaxScriptSize, why);
    if (!bytes) {
        error = "the key script " + path.string() + " cannot be read: " + why;
        return nullptr;
    }
    ParsedScript parsed =
        ParseKeyScript(std::string(bytes->begin(), bytes->end()), path.parent_path());
    if (!parsed.error.empty()) {
        error = parsed.error;
        return nullptr;
    }
    return std::make_unique<KeyScript>(std::move(parsed.items));
}

KeyScript::KeyScript(std::deque<ScriptItem> items) : items_(std::move(items))
{
    QCoreApplication::instance()->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { AboutToBlock(); });
}

KeyScript::~KeyScript()
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KeyScript::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != kTick) ++delivered_;
    return false;
}

void KeyScript::AboutToBlock()
{
    if (items_.empty() || tickPosted_ || !WaitsForInput()) return;
    // A pause's own timer wakes the loop when it ends.
    if (pauseEnds_ && std::chrono::steady_clock::now() < *pauseEnds_) return;
    confirming_ = false;
    PostTick();
}

void KeyScript::PostTick()
{
    tickPosted_ = true;
    // Below every other posted event: it arrives once the pass has delivered the rest.
    QCoreApplication::postEvent(this, new QEvent(kTick), Qt::LowEventPriority);
}

bool KeyScript::event(QEvent* event)
{
    if (event->type() != kTick) return QObject::event(event);
    tickPosted_ = false;
    if (!WaitsForInput()) {
        confirming_ = false;  // the next wait starts over
        return true;
    }
    // Quiet only when a whole pass between two ticks delivered nothing else.
    if (!confirming_ || delivered_ != seen_) {
        confirming_ = true;
        seen_ = delivered_;
        PostTick();
        return true;
    }
    confirming_ = false;
    TakeItems();
    return true;
}

namespace {

bool WriteWindowOf(QWidget& window, const std::filesystem::path& base);
void ReportUnwritten(const std::filesystem::path& base);
QWidget* ActiveWindow();

// The window in front of the character screen: the active window, or the one a box over it
// belongs to, when that is not the screen; nullptr when the screen is in front.
QWidget* FormOverScreen(const QWidget* screen)
{
    QWidget* window = QApplication::activeWindow();
    if (const QWidget* modal = QApplication::activeModalWidget())
        window = modal->parentWidget() != nullptr ? modal->parentWidget()->window() : nullptr;
    return window == screen ? nullptr : window;
}

}  // namespace

void KeyScript::TakeItems()
{
    while (!items_.empty() && items_.front().kind == ScriptItem::Kind::Snapshot) {
        const std::filesystem::path base = items_.front().snapshot;
        items_.pop_front();
        screen::TForm2* form = screen::TheScreenForm();
        if (form == nullptr || !form->isVisible()) {
            // Without the character screen: a tool's dialog (the encipher tool's) alone, else
            // the active window (a designed form).
            if (!WriteDialogSnapshot(base)) {
                if (QWidget* window = ActiveWindow(); window == nullptr)
                    std::fprintf(stderr, "qelrun: no window for the snapshot %s\n", base.c_str());
                else if (!WriteWindowOf(*window, base))
                    ReportUnwritten(base);
            }
            WriteMenuSnapshot(base);
            continue;
        }
        // A designed form over the character screen (a form program it started) is what
        // the person looks at, with the box over it, if any.
        if (QWidget* window = FormOverScreen(form)) {
            if (!WriteWindowOf(*window, base)) ReportUnwritten(base);
            WriteDialogSnapshot(base);
            WriteMenuSnapshot(base);
            continue;
        }
        const bool text = WriteScreenSnapshot(std::filesystem::path(base).concat(".txt"));
        const bool picture = form->grab().save(
            QString::fromStdString(std::filesystem::path(base).concat(".png").string()));
        if (!text || !picture) ReportUnwritten(base);
        WriteDialogSnapshot(base);
    }
    if (items_.empty()) return;
    ScriptItem& front = items_.front();
    if (front.kind == ScriptItem::Kind::Pause) {
        if (!pauseEnds_) {
            pauseEnds_ = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(front.milliseconds);
            QTimer::singleShot(front.milliseconds, Qt::PreciseTimer, this, [] { });
            return;
        }
        if (std::chrono::steady_clock::now() < *pauseEnds_) return;
        pauseEnds_.reset();
        items_.pop_front();
        return;
    }
    if (front.kind == ScriptItem::Kind::Click) {
        // No such control (or screen) yet: the click waits for a later wait.
        const std::optional<ClickPoint> point =
            front.control.empty() ? CellPoint(front.column, front.row)
                                  : ControlPoint(front.control, front.column, front.row);
        if (point && !point->enabled) {
            std::fprintf(stderr, "qelrun: the key script's click on %s finds it disabled\n",
                         front.control.c_str());
            items_.clear();
            failed_ = true;
            if (onFailure_) onFailure_();
            return;
        }
        if (point) {
            PressOnWindow(*point->window, point->at);
            front.kind = ScriptItem::Kind::Release;
            front.window = point->window;
            front.at = point->at;
        }
        return;
    }
    if (front.kind == ScriptItem::Kind::Release) {
        if (front.window != nullptr) ReleaseOnWindow(*front.window, front.at);
        items_.pop_front();
        return;
    }
    screen::TForm2* form = screen::TheScreenForm();
    // No window to type on yet: the key waits for a later wait.
    if (TypeOnFocusWindow(items_.front().key, form != nullptr ? form->windowHandle() : nullptr))
        items_.pop_front();
}

namespace {

QWidget* ActiveWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

// What a control shows, as a line of the snapshot; empty for what shows nothing.
std::string ControlLine(const QWidget& part)
{
    std::string kind, text;
    if (const auto* label = qobject_cast<const QLabel*>(&part)) {
        kind = "text";
        text = label->text().toStdString();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&part)) {
        kind = "button";
        text = button->text().toStdString();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&part)) {
        kind = "edit";
        // What it shows: a password edit's marks, not its text.
        text = edit->displayText().toStdString();
    } else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&part)) {
        kind = "page";
        text = memo->toPlainText().toStdString();
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(&part)) {
        kind = "page";
        text = rich->toPlainText().toStdString();
    } else if (const auto* grid = dynamic_cast<const ui::StringGrid*>(&part)) {
        // Its cells row by row (cells parted by "|", rows by "/", trailing blanks cut), then
        // the current cell's row and column as "@row,col".
        kind = "grid";
        const ui::StringGridModel& cells = grid->model();
        for (int row = 0; row < cells.RowCount(); ++row) {
            if (row > 0) text += "/";
            for (int col = 0; col < cells.ColCount(); ++col) {
                if (col > 0) text += "|";
                text += To1252(cells.Cell(col, row).trimmed());
            }
        }
        text += " @" + std::to_string(cells.Row()) + "," + std::to_string(cells.Col());
    }
    if (kind.empty() || text.empty()) return {};
    return kind + " \"" + text + "\"";
}

}  // namespace

std::optional<ClickPoint> ControlPoint(const std::string& name, int column, int row)
{
    const QString wanted = QString::fromStdString(name);
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions())
            if (action->objectName().compare(wanted, Qt::CaseInsensitive) == 0 &&
                menu->windowHandle() != nullptr)
                return ClickPoint{menu->windowHandle(), menu->actionGeometry(action).center(),
                                  action->isEnabled()};
        return std::nullopt;
    }
    QWidget* window = ActiveWindow();
    if (window == nullptr || window->windowHandle() == nullptr) return std::nullopt;
    for (QWidget* part : window->findChildren<QWidget*>()) {
        if (part->objectName().compare(wanted, Qt::CaseInsensitive) != 0) continue;
        if (!part->isVisible()) return std::nullopt;
        if (column >= 0) {
            const auto* grid = dynamic_cast<const ui::StringGrid*>(part);
            if (grid == nullptr) return std::nullopt;
            const ui::CellRect cell = grid->model().CellRectOf(column, row);
            // A cell scrolled out of sight or past the grid's end takes no click yet.
            if (cell.empty()) return std::nullopt;
            const QPoint middle(cell.left + cell.width / 2, cell.top + cell.height / 2);
            return ClickPoint{window->windowHandle(), grid->viewport()->mapTo(window, middle),
                              part->isEnabled()};
        }
        return ClickPoint{window->windowHandle(), part->mapTo(window, part->rect().center()),
                          part->isEnabled()};
    }
    return std::nullopt;
}

std::optional<ClickPoint> CellPoint(int column, int row)
{
    screen::TForm2* form = screen::TheScreenForm();
    if (form == nullptr || !form->isVisible() || form->windowHandle() == nullptr)
        return std::nullopt;
    const screen::ScreenMetrics& m = form->Metrics();
    return ClickPoint{form->windowHandle(), QPoint((column - 1) * m.colPixels + m.colPixels / 2,
                                                   (row - 1) * m.rowPixels + m.rowPixels / 2)};
}

namespace {

// Whether a snapshot's text reached its file: the text is buffered, so only the flush at
// the close finds a full disk.
bool Written(std::ofstream& out)
{
    out.close();
    return !out.fail();
}

void ReportUnwritten(const std::filesystem::path& base)
{
    std::fprintf(stderr, "qelrun: the snapshot %s cannot be written\n", base.c_str());
}

bool WriteWindowOf(QWidget& window, const std::filesystem::path& base)
{
    std::ofstream out(std::filesystem::path(base).concat(".txt"), std::ios::binary);
    out << "window \"" << window.windowTitle().toStdString() << "\"\n";
    for (const QWidget* part : window.findChildren<QWidget*>()) {
        if (!part->isVisibleTo(&window)) continue;
        const std::string line = ControlLine(*part);
        if (line.empty()) continue;
        out << part->objectName().toStdString() << " " << line
            << (part->isEnabled() ? "" : " disabled") << "\n";
    }
    const bool picture = window.grab().save(
        QString::fromStdString(std::filesystem::path(base).concat(".png").string()));
    return Written(out) && picture;
}

}  // namespace

bool WriteWindowSnapshot(const std::filesystem::path& base)
{
    QWidget* window = ActiveWindow();
    return window != nullptr && WriteWindowOf(*window, base);
}

bool WriteMenuSnapshot(const std::filesystem::path& base)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return false;
    std::ofstream out(std::filesystem::path(base).concat("-menu.txt"), std::ios::binary);
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            out << "-\n";
        else
            out << action->objectName().toStdString() << " \"" << action->text().toStdString()
                << "\"" << (action->isEnabled() ? "" : " disabled") << "\n";
    }
    const bool picture = menu->grab().save(
        QString::fromStdString(std::filesystem::path(base).concat("-menu.png").string()));
    if (!Written(out) || !picture) ReportUnwritten(std::filesystem::path(base).concat("-menu"));
    return true;
}

bool WriteDialogSnapshot(const std::filesystem::path& base)
{
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || dialog == screen::TheScreenForm()) return false;
    std::ofstream out(std::filesystem::path(base).concat("-dialog.txt"), std::ios::binary);
    out << "dialog \"" << dialog->windowTitle().toStdString() << "\"\n";
    // What it says, in the order its parts were made: texts, buttons, what can be typed.
    for (const QWidget* part : dialog->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(dialog)) continue;
        const std::string line = ControlLine(*part);
        if (!line.empty()) out << line << "\n";
    }
    const bool picture = dialog->grab().save(
        QString::fromStdString(std::filesystem::path(base).concat("-dialog.png").string()));
    if (!Written(out) || !picture) ReportUnwritten(std::filesystem::path(base).concat("-dialog"));
    return true;
}

bool WriteScreenSnapshot(const std::filesystem::path& path)
{
    const screen::TForm2* form = screen::TheScreenForm();
    if (form == nullptr) return false;
    const screen::ScreenImage image = screen::ReadScreen(*form);
    std::ofstream out(path, std::ios::binary);
    out << "screen " << image.columns << "x" << image.rows << "\n";
    for (int row = 1; row <= image.rows; ++row) out << image.Shown(row) << "\n";
    // Each pair of text and back colour gets a letter, in the order the cells show them.
    out << "colours\n";
    std::map<std::pair<TColor, TColor>, char> letters;
    std::string legend;
    for (int row = 1; row <= image.rows; ++row) {
        std::string line;
        for (int column = 1; column <= image.columns; ++column) {
            const screen::ScreenCell& cell = image.At(column, row);
            const auto pair = std::make_pair(cell.text, cell.back);
            auto it = letters.find(pair);
            if (it == letters.end()) {
                const char letter = letters.size() < 26 ? static_cast<char>('a' + letters.size())
                                                        : '?';
                it = letters.emplace(pair, letter).first;
                legend += std::string(1, letter) + " text " + Hex(cell.text) + " back " +
                          Hex(cell.back) + "\n";
            }
            line += it->second;
        }
        out << line << "\n";
    }
    out << legend;
    out << "objects\n";
    static constexpr const char* kKinds[] = {"entry", "button", "panel", "overlay"};
    for (const screen::ScreenObject& o : image.objects)
        out << kKinds[static_cast<int>(o.kind)] << " " << o.name << " at " << o.column << ","
            << o.row << " size " << o.columns << "x" << o.rows << (o.enabled ? "" : " disabled")
            << " \"" << Utf8From1252(o.text) << "\"\n";
    return Written(out);
}

}  // namespace qel
