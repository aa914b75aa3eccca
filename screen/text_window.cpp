// The text window. See text_window.h.
#include "screen/text_window.h"

#include <QLineEdit>
#include <QPainter>
#include <algorithm>

#include "controls/base/colors.h"
#include "core/program/run_state.h"
#include "screen/screen_colors.h"

namespace qel::screen {

namespace {

// A bordered window of one column asks for 1 - 2 = -1 blanks; holding the count at 0 makes that an
// empty caption.
QByteArray Blanks(int count)
{
    return QByteArray(std::max(0, count), ' ');
}

QByteArray Repeated(uint8_t byte, int count)
{
    return QByteArray(std::max(0, count), static_cast<char>(byte));
}

}  // namespace

// Climbs from this panel to the first one with a colour of its own. The first ancestor that is not
// a window panel ends the search with its palette colour, so a window without a colour looks like
// what it lies on.
QColor WindowPanel::ShownColor() const
{
    for (const QWidget* w = this; w != nullptr; w = w->parentWidget()) {
        const auto* panel = dynamic_cast<const WindowPanel*>(w);
        if (panel == nullptr) return w->palette().color(QPalette::Window);
        if (panel->ownColor) return ui::ToQColor(panel->color);
    }
    return palette().color(QPalette::Window);
}

void WindowPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ShownColor());
    if (bevel <= 0) return;
    // A raised bevel: light on the top and left, dark on the bottom and right.
    const QColor light = palette().light().color();
    const QColor dark = palette().dark().color();
    const int w = width(), h = height();
    // The dark edges are painted after the light ones and so win the two corners where they meet.
    painter.fillRect(0, 0, w, bevel, light);
    painter.fillRect(0, 0, bevel, h, light);
    painter.fillRect(0, h - bevel, w, bevel, dark);
    painter.fillRect(w - bevel, 0, bevel, h, dark);
}

TextWindow::TextWindow(const ScreenMetrics& metrics, QWidget* parent, const ScreenState* state)
    : metrics_(metrics), panel_(new WindowPanel(parent)), state_(state)
{
    panel_->hide();
}

// The handle is released first, so that it cannot lead to a window that is gone. The panel may
// already have been deleted with its parent widget; the pointer is then null and the delete does
// nothing.
TextWindow::~TextWindow()
{
    if (handle_ != 0) Handles().release(handle_);
    delete panel_.data();
}

// Reads textColor_, so TakeColors() must run before any label is made. A text colour of 0 counts
// as not set and leaves the label to inherit one.
CellLabel* TextWindow::MakeLabel()
{
    auto* label = new CellLabel(panel_, metrics_.colPixels, metrics_.rowPixels);
    label->SetTextColor(textColor_ != 0 ? textColor_ : ui::clNone);
    label->show();
    return label;
}

// Appends labels to rows_ and places them by the border offsets in force at the time. Open()
// therefore sets the offsets to 0 before the call and insets the inner rows afterwards.
void TextWindow::CreateRows(int rows, int columns)
{
    if (!panel_) return;
    rows = std::clamp(rows, 0, kMaxWindowRows);
    columns = std::clamp(columns, 0, kMaxWindowColumns);
    const int rp = metrics_.rowPixels, cp = metrics_.colPixels;
    for (int i = 1; i <= rows; ++i) {
        CellLabel* label = MakeLabel();
        label->setGeometry(cp * borderColumnOffset_, (i + borderRowOffset_ - 1) * rp,
                           columns * cp, rp);
        label->SetCaption(Blanks(columns));
        rows_.push_back(label);
    }
}

// Places an extra label over a text cell without adding it to rows_. The left edge starts from the
// first text row, whose x already holds border and shadow; the top adds both itself. With cells of
// 8 x 17, a border and a shadow of 4, row 1 column 3 lies at x 16 + 12 = 28 and y 17 + 4 = 21.
CellLabel* TextWindow::AddLabel(int row, int column, int width)
{
    if (!panel_ || rows_.empty()) return nullptr;
    CellLabel* first = TextRowLabel(1);
    const int cp = metrics_.colPixels, rp = metrics_.rowPixels;
    CellLabel* label = MakeLabel();
    const int left = (column - 1) * cp + (first != nullptr ? first->x() : 0);
    label->setGeometry(left, (row + borderRowOffset_ - 1) * rp + shadowY_, width * cp, rp);
    label->SetCaption(Blanks(width));
    return label;
}

void TextWindow::OpenBase(int column, int row, int rows, int columns, TColor windowColor,
                          TColor textColor)
{
    if (!panel_) return;
    TakeColors(windowColor, textColor, ScreenColor::NormalBkg);
    rows = std::clamp(rows, 1, kMaxWindowRows);
    columns = std::clamp(columns, 1, kMaxWindowColumns);
    textRows_ = totalRows_ = rows;
    textColumns_ = totalColumns_ = columns;
    originColumn_ = column;
    originRow_ = row;
    rightColumn_ = column + columns - 1;
    bottomRow_ = row + rows - 1;
    panel_->setGeometry((column - 1) * metrics_.colPixels, (row - 1) * metrics_.rowPixels,
                        columns * metrics_.colPixels, rows * metrics_.rowPixels);
    CreateRows(rows, columns);
}

// A colour of 0 means not given. Readability is judged on the pair as it would show, with the
// form's colours standing in for a 0, and an unreadable pair is replaced whole by the role's own.
// A readable pair is stored as given, so a 0 stays 0 and the panel goes on showing its parent's
// colour. The caller must have checked that the panel exists.
void TextWindow::TakeColors(TColor windowColor, TColor textColor, ScreenColor role)
{
    const ColorPair shown{windowColor != 0 ? windowColor : metrics_.formColor,
                          textColor != 0 ? textColor : metrics_.formTextColor};
    if (!Readable(shown)) {
        const ColorPair own = ScreenPair(role);
        windowColor = own.back;
        textColor = own.text;
    }
    windowColor_ = windowColor;
    textColor_ = textColor;
    panel_->ownColor = windowColor != 0;
    panel_->color = windowColor;
}

// Builds the window in a fixed order: geometry, colours, row labels, border, title, shadow. Each
// step uses what the one before has set, and the panel stays hidden until Show().
void TextWindow::Open(const WindowOpen& o)
{
    if (!panel_) return;
    panel_->hide();
    const int rp = metrics_.rowPixels, cp = metrics_.colPixels, w = metrics_.shadowWidth;
    const int n = std::clamp(o.rows, 1, kMaxWindowRows);
    const int m = std::clamp(o.columns, 1, kMaxWindowColumns);
    textRows_ = totalRows_ = n;
    textColumns_ = totalColumns_ = m;
    originColumn_ = o.column;
    originRow_ = o.row;
    rightColumn_ = o.column + m - 1;
    bottomRow_ = o.row + n - 1;

    // Cells count from the screen's corner; the panel sits on a parent that may itself be a
    // window somewhere on the screen.
    QPoint parentCorner;
    // Example: with 8-pixel columns and a parent at x 32, a window for screen column 10 goes to 72
    // - 32 = 40 inside that parent.
    if (QWidget* parent = panel_->parentWidget()) parentCorner = parent->mapTo(parent->window(), QPoint());
    int top = (o.row - 1) * rp - parentCorner.y();
    int left = (o.column - 1) * cp - parentCorner.x();
    int height = n * rp;
    int width = m * cp;
    const bool shadow = o.shadow == 'L' || o.shadow == 'R';
    if (shadow) {
        // DrawShadow() later moves the panel back by the shadow width and does nothing for one at
        // 0, so a window at the edge is first moved in by that width.
        if (top == 0) top = w;
        if (left == 0) left = w;
        // A window as tall as the screen gives up room for both bevels. With 30 rows of 17 pixels
        // and a shadow of 4, 510 becomes 502, which holds 29 whole rows; DrawShadow() then brings
        // the panel back to 510.
        if (n == metrics_.rows) {
            height -= 2 * w;
            textRows_ = totalRows_ = std::max(0, height / rp);
        }
        if (m == metrics_.columns) {
            width -= 2 * w;
            textColumns_ = totalColumns_ = std::max(0, width / cp);
        }
    }
    panel_->setGeometry(left, top, width, height);
    cursorColumn_ = cursorRow_ = 1;

    TakeColors(ScreenColorOr(o.windowColor, ScreenColor::WindowBkg),
               ScreenColorOr(o.textColor, ScreenColor::WindowText), ScreenColor::WindowBkg);

    borderColumnOffset_ = borderRowOffset_ = 0;
    shadowX_ = shadowY_ = 0;
    CreateRows(totalRows_, totalColumns_);

    if (o.box == 'C' || o.box == 'D' || o.box == 'S') {
        // The first and last labels keep their full width because they carry the border's top and
        // bottom lines. Those between move in by one cell and lose two, leaving the outer columns
        // to the side labels.
        for (int i = 2; i + 1 <= static_cast<int>(rows_.size()); ++i) {
            CellLabel* label = rows_[i - 1];
            label->setGeometry(label->x() + cp, label->y(), label->width() - 2 * cp, rp);
            label->SetCaption(Blanks(totalColumns_ - 2));
        }
        DrawBorder(o.box, windowColor_, false, textColor_);
        // Only after the border is drawn do the text size and offsets change, so that text row 1
        // means the second label from here on.
        textRows_ = std::max(0, textRows_ - 2);
        textColumns_ = std::max(0, textColumns_ - 2);
        borderColumnOffset_ = borderRowOffset_ = 1;
    }

    if ((o.titlePlace == 'C' || o.titlePlace == 'L' || o.titlePlace == 'R') && !rows_.empty()) {
        // Without a border the title takes the first row away from the text; with one it is
        // written over the top line, which is no text row anyway.
        if (!borderDrawn_) {
            textRows_ = std::max(0, textRows_ - 1);
            borderRowOffset_ = 1;
        }
        QByteArray title = QByteArray::fromStdString(o.title) + ' ';
        title.truncate(kMaxWindowColumns);
        const int k = std::min<int>(title.size(), textColumns_);
        title.truncate(k);
        // In a bordered window 80 wide, textColumns_ is 78. A title of 5 bytes with its blank
        // starts at character (78 - 5) / 2 + 2 = 38 when centred and at 78 - 5 + 2 = 75 on the
        // right, where it ends just before the corner.
        int start = 2;  // 1-based character of the caption
        if (o.titlePlace == 'C') start = (textColumns_ - k) / 2 + 2;
        if (o.titlePlace == 'R') start = textColumns_ - k + 2;
        rows_.front()->WriteOver(start - 1, title);
    }

    // Comes last because it moves the row and side labels that exist by then.
    if (shadow) DrawShadow();
    enabledLook_ = true;
}

void TextWindow::DrawBorder(char box, TColor color, bool erase, TColor textColor)
{
    if (!panel_ || rows_.empty()) return;
    // Erasing empties the four border labels but keeps them, and borderDrawn_ stays set, so a
    // later draw reuses the side labels instead of making new ones.
    if (erase) {
        if (!borderDrawn_) return;
        for (CellLabel* side : {leftBorder_, rows_.back(), rightBorder_, rows_.front()}) {
            if (side == nullptr) continue;
            side->SetCaption({});
            side->SetBackColor(ui::clNone);
        }
        return;
    }
    const auto ch = [&](int index) { return BoxChar(metrics_, index, box); };
    // An unknown box letter gives no character and draws nothing. For a known letter the indexes 1
    // to 8 all have one, so testing the first covers the dereferences below.
    if (!ch(1)) return;
    const int rp = metrics_.rowPixels, cp = metrics_.colPixels;
    const int sideRows = std::max(0, totalRows_ - 2);
    if (!borderDrawn_) {
        leftBorder_ = MakeLabel();
        leftBorder_->setGeometry(0, rp, cp, sideRows * rp);
        leftBorder_->SetVertical(true);
        rightBorder_ = MakeLabel();
        rightBorder_->setGeometry((totalColumns_ - 1) * cp, rp, cp, sideRows * rp);
        rightBorder_->SetVertical(true);
    }
    for (CellLabel* side : {leftBorder_, rows_.back(), rightBorder_, rows_.front()}) {
        if (color != 0) side->SetBackColor(color);
        if (textColor != 0) side->SetTextColor(textColor);
    }
    const int inner = std::max(0, totalColumns_ - 2);
    // The box characters run anticlockwise from the top left corner: 1 corner, 2 left, 3 corner, 4
    // bottom, 5 corner, 6 right, 7 corner, 8 top.
    leftBorder_->SetBorderCaption(Repeated(*ch(2), sideRows) + ' ');
    rightBorder_->SetBorderCaption(Repeated(*ch(6), sideRows) + ' ');
    // In a window of one row the first and last label are the same, and it shows the top line
    // only.
    if (rows_.size() > 1)
        rows_.back()->SetBorderCaption(Repeated(*ch(3), 1) + Repeated(*ch(4), inner) +
                                       Repeated(*ch(5), 1));
    rows_.front()->SetBorderCaption(Repeated(*ch(1), 1) + Repeated(*ch(8), inner) +
                                    Repeated(*ch(7), 1));
    borderDrawn_ = true;
}

// Grows the panel by the shadow width on each side and moves its labels in by as much, so the text
// keeps its place on the screen while the bevel fills the new edge.
void TextWindow::DrawShadow()
{
    const int w = metrics_.shadowWidth;
    if (!panel_ || panel_->y() == 0 || panel_->x() == 0 || w == 0) return;
    panel_->setGeometry(panel_->x() - w, panel_->y() - w, panel_->width() + 2 * w,
                        panel_->height() + 2 * w);
    panel_->bevel = w;
    for (CellLabel* label : rows_) label->move(label->x() + w, label->y() + w);
    if (borderDrawn_) {
        leftBorder_->move(leftBorder_->x() + w, leftBorder_->y() + w);
        rightBorder_->move(rightBorder_->x() + w, rightBorder_->y() + w);
    }
    shadowX_ = shadowY_ = w;
}

// Maps a text row to its label, past a border or title row. In a bordered window of 10 rows, text
// rows 1 to 8 are rows_[1] to rows_[8]; other rows give nullptr.
CellLabel* TextWindow::TextRowLabel(int row) const
{
    const int index = row + borderRowOffset_;
    if (row < 1 || row > textRows_ || index > static_cast<int>(rows_.size())) return nullptr;
    return rows_[index - 1];
}

// Blanks the text rows only, so border and title stay, as do the boxes, which ClearBoxes()
// removes.
void TextWindow::ClearText()
{
    cursorColumn_ = cursorRow_ = 1;
    if (!panel_) return;
    for (int row = 1; row <= textRows_; ++row)
        if (CellLabel* label = TextRowLabel(row)) label->SetCaption(Blanks(textColumns_));
    panel_->update();
}

void TextWindow::ScrollUp()
{
    if (!panel_) return;
    // Runs from the top down, so each caption is copied up before it is overwritten itself.
    for (int row = 2; row <= textRows_; ++row) {
        CellLabel* above = TextRowLabel(row - 1);
        CellLabel* label = TextRowLabel(row);
        if (above != nullptr && label != nullptr) above->SetCaption(label->Caption());
    }
    if (CellLabel* last = TextRowLabel(textRows_)) last->SetCaption(Blanks(textColumns_));
    // The cursor moves up with the line it was on.
    --cursorRow_;
}

void TextWindow::DrawBox(const WindowBox& box)
{
    if (!panel_) return;
    if (!boxes_) boxes_ = new BoxLayer(panel_);
    boxes_->Add(box);
}

void TextWindow::ClearBoxes()
{
    if (boxes_) boxes_->Clear();
}

void TextWindow::WriteText(int column, int row, const QByteArray& bytes)
{
    if (!panel_ || column < 1) return;
    if (CellLabel* label = TextRowLabel(row)) label->WriteOver(column - 1, bytes);
}

// Counts labels, not text rows: in a window with a border or title, label 1 is that top line,
// which WriteText() cannot reach.
void TextWindow::WriteRowLabel(int labelRow, int column, std::string_view bytes)
{
    if (!panel_ || column < 1 || labelRow < 1 || labelRow > static_cast<int>(rows_.size()))
        return;
    rows_[labelRow - 1]->WriteOver(column - 1,
                                   QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

CellLabel* TextWindow::RowLabel(int labelRow) const
{
    if (!panel_ || labelRow < 1 || labelRow > static_cast<int>(rows_.size())) return nullptr;
    return rows_[labelRow - 1];
}

// The window is registered on the first request only and keeps the same handle until the
// destructor releases it.
uint32_t TextWindow::Handle()
{
    if (handle_ == 0) handle_ = Handles().add(this);
    return handle_;
}

// A missing label and an empty caption both give an empty string; RowLabel() tells them apart.
std::string TextWindow::RowLabelText(int labelRow) const
{
    const CellLabel* label = RowLabel(labelRow);
    if (label == nullptr) return {};
    const QByteArray& caption = label->Caption();
    return {caption.constData(), static_cast<std::size_t>(caption.size())};
}

int32_t TextWindow::ShownBackRGB() const
{
    return static_cast<int32_t>(ui::ColorToRGB(ShownBackColor()));
}

int32_t TextWindow::ShownTextRGB() const
{
    return static_cast<int32_t>(ui::ColorToRGB(ShownTextColor()));
}

QByteArray TextWindow::RowText(int row) const
{
    if (!panel_) return {};
    CellLabel* label = TextRowLabel(row);
    return label != nullptr ? label->Caption() : QByteArray();
}

// Greys by disabling the labels and line edits directly on the panel; child windows and other
// controls are left alone. When greying is not allowed or is switched off, enabledLook_ keeps its
// value too.
void TextWindow::SetActiveLook(bool active)
{
    if (!panel_ || !metrics_.allowGray || (state_ != nullptr && state_->greyOff)) return;
    for (QWidget* child : panel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (dynamic_cast<CellLabel*>(child) != nullptr || dynamic_cast<QLineEdit*>(child) != nullptr)
            child->setEnabled(active);
    enabledLook_ = active;
}

void TextWindow::BringToFront()
{
    if (panel_) panel_->raise();
}

void TextWindow::Show(bool shown)
{
    if (!panel_) return;
    // Records what the caller asked for; the hide() in Open() does not touch this flag.
    hidden = !shown;
    panel_->setVisible(shown);
}

}  // namespace qel::screen
