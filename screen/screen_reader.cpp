// The screen reader. See screen_reader.h.
#include "screen/screen_reader.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "controls/base/colors.h"
#include "controls/base/control.h"
#include "platform/codepage.h"
#include "screen/box_glyphs.h"
#include "screen/cell_label.h"
#include "screen/field_marks.h"
#include "screen/message_panel.h"
#include "screen/screen_form.h"
#include "screen/text_window.h"

namespace qel::screen {

namespace {

// Walks the form's widget tree depth first and paints what it meets into the image, so a widget
// visited later overwrites the cells of one before it. The colours travel down as arguments: a
// child that sets none takes those of the nearest ancestor that does. Form and image are held by
// reference and must outlive the reader.
class Reader {
public:
    Reader(const TForm2& form, ScreenImage& image)
        : form_(form), image_(image), m_(form.Metrics())
    {
    }

    // The order of the casts matters: Object() takes whatever has an object name for a panel, so
    // labels, window panels and the message panel must be picked out before it is asked.
    void Widget(QWidget& w, TColor text, TColor back)
    {
        // Visibility is asked relative to the form, so a form that is not itself shown can still
        // be read.
        if (!w.isVisibleTo(&form_)) return;
        const QPoint at = w.mapTo(&form_, QPoint());
        if (auto* label = dynamic_cast<CellLabel*>(&w)) {
            Label(*label, at, text, back);
            return;
        }
        if (auto* panel = dynamic_cast<WindowPanel*>(&w)) {
            // A panel without a colour of its own fills nothing and passes on the colour it was
            // given. The bevel is left out of the fill: a panel at x 4 with a bevel of 4 starts
            // filling at pixel 8, the second column of 8-pixel cells.
            if (panel->ownColor) {
                back = panel->color;
                const QRect inner(at.x() + panel->bevel, at.y() + panel->bevel,
                                  panel->width() - 2 * panel->bevel, panel->height() - 2 * panel->bevel);
                Fill(inner, back);
            }
            Children(w, text, back);
            return;
        }
        if (auto* panel = dynamic_cast<MessagePanelWidget*>(&w)) {
            Overlay(*panel, at);
            return;
        }
        // True means the widget is complete in itself. Its children are then skipped, or the line
        // edit inside a combo box would be listed as a second entry.
        if (Object(w, at)) return;
        Children(w, text, back);
    }

    // Qt keeps children in stacking order and raise() moves one to the end, so going forward
    // through the list reads from back to front.
    void Children(QWidget& parent, TColor text, TColor back)
    {
        for (QObject* child : parent.children())
            if (auto* w = qobject_cast<QWidget*>(child)) Widget(*w, text, back);
    }

private:
    ScreenCell* Cell(int x, int y)
    {
        // Negative pixels must go before the division, which rounds towards zero: -3 / 8 is 0 and
        // would land in the first column.
        if (x < 0 || y < 0) return nullptr;
        const int column = x / m_.colPixels, row = y / m_.rowPixels;
        if (column >= image_.columns || row >= image_.rows) return nullptr;
        return &image_.cells[static_cast<std::size_t>(row * image_.columns + column)];
    }

    void Fill(const QRect& r, TColor back)
    {
        for (int y = r.top(); y < r.top() + r.height(); y += m_.rowPixels)
            for (int x = r.left(); x < r.left() + r.width(); x += m_.colPixels)
                if (ScreenCell* c = Cell(x + m_.colPixels / 2, y + m_.rowPixels / 2)) c->back = back;
    }

    void Label(const CellLabel& label, QPoint at, TColor text, TColor back)
    {
        // clNone marks a colour the label does not set, so the inherited one stays.
        if (label.TextColor() != ui::clNone) text = label.TextColor();
        if (label.BackColor() != ui::clNone) back = label.BackColor();
        const QByteArray& caption = label.Caption();
        const std::vector<bool>& lines = label.Lines();
        // Cells are found by their centres: a shadow moves labels by whole pixels only.
        for (int i = 0; i < caption.size(); ++i) {
            const int x = at.x() + (label.Vertical() ? 0 : i * m_.colPixels) + m_.colPixels / 2;
            const int y = at.y() + (label.Vertical() ? i * m_.rowPixels : 0) + m_.rowPixels / 2;
            // A caption may be longer than its label, and the rest is not shown. A side border of
            // 5 rows of 17 pixels is 85 high but has 6 bytes; the centre of the sixth is at 93, so
            // it is dropped.
            if (x >= at.x() + label.width() || y >= at.y() + label.height()) break;
            if (ScreenCell* c = Cell(x, y))
                *c = {static_cast<uint8_t>(caption[i]), text, back, lines[static_cast<std::size_t>(i)]};
        }
    }

    // The panel covers the cells under it with white and shows only its message.
    void Overlay(const MessagePanelWidget& panel, QPoint at)
    {
        // The cells are replaced whole, which also resets their line flag, so nothing of a border
        // underneath shows through.
        for (int y = at.y(); y < at.y() + panel.height(); y += m_.rowPixels)
            for (int x = at.x(); x < at.x() + panel.width(); x += m_.colPixels)
                if (ScreenCell* c = Cell(x + m_.colPixels / 2, y + m_.rowPixels / 2))
                    *c = {' ', c->text, clWhite};
        ScreenObject o;
        o.kind = ScreenObject::Kind::Overlay;
        o.name = panel.objectName().toStdString();
        o.text = panel.Message();
        Place(o, panel, at);
        image_.objects.push_back(std::move(o));
    }

    // Turns pixels into cells counted from 1. The position is rounded down and the size up: with
    // 8-pixel columns, x 16 and width 20 give column 3 and (20 + 7) / 8 = 3 columns.
    void Place(ScreenObject& o, const QWidget& w, QPoint at) const
    {
        o.column = at.x() / m_.colPixels + 1;
        o.row = at.y() / m_.rowPixels + 1;
        o.columns = (w.width() + m_.colPixels - 1) / m_.colPixels;
        o.rows = (w.height() + m_.rowPixels - 1) / m_.rowPixels;
        o.enabled = w.isEnabled();
    }

    // Needs the object's kind already set, because a widget that is no ui::Control takes its
    // colours from the button roles or the text field roles of the palette by kind.
    static void Colors(ScreenObject& o, QWidget& w)
    {
        if (const ui::Control* control = ui::Control::Of(&w)) {
            o.backColor = control->Color();
            o.textColor = control->GetFont().Color();
            return;
        }
        const bool button = o.kind == ScreenObject::Kind::Button;
        const QPalette& look = w.palette();
        o.backColor = ui::FromQColor(look.color(button ? QPalette::Button : QPalette::Base));
        o.textColor = ui::FromQColor(look.color(button ? QPalette::ButtonText : QPalette::Text));
    }

    // Records the widget if it is a known control or has a name, and returns whether the walk
    // should stop there. An unnamed widget of another type leaves no record and returns false, so
    // its children are still visited.
    bool Object(QWidget& w, QPoint at)
    {
        ScreenObject o;
        // A check box is a QAbstractButton too, so it must be tested first to count as an entry.
        if (dynamic_cast<QCheckBox*>(&w) != nullptr) {
            o.kind = ScreenObject::Kind::Entry;
            o.text = Ansi(static_cast<QAbstractButton&>(w).text());
        } else if (auto* button = dynamic_cast<QAbstractButton*>(&w)) {
            o.kind = ScreenObject::Kind::Button;
            o.text = Ansi(button->text());
        } else if (auto* edit = dynamic_cast<QLineEdit*>(&w)) {
            o.kind = ScreenObject::Kind::Entry;
            o.text = Ansi(edit->text());
        } else if (auto* spin = dynamic_cast<QAbstractSpinBox*>(&w)) {
            o.kind = ScreenObject::Kind::Entry;
            o.text = Ansi(spin->text());
        } else if (auto* combo = dynamic_cast<QComboBox*>(&w)) {
            o.kind = ScreenObject::Kind::Entry;
            o.text = Ansi(combo->currentText());
        } else if (auto* memo = dynamic_cast<QPlainTextEdit*>(&w)) {
            o.kind = ScreenObject::Kind::Entry;
            o.text = Ansi(memo->toPlainText());
        } else if (auto* rich = dynamic_cast<QTextEdit*>(&w)) {
            o.kind = ScreenObject::Kind::Entry;
            o.text = Ansi(rich->toPlainText());
        } else if (!w.objectName().isEmpty()) {
            o.kind = ScreenObject::Kind::Panel;
        } else {
            return false;
        }
        o.name = w.objectName().toStdString();
        Place(o, w, at);
        Colors(o, w);
        // A panel's controls are on the screen too.
        const bool leaf = o.kind != ScreenObject::Kind::Panel;
        image_.objects.push_back(std::move(o));
        return leaf;
    }

    // Gives one byte for each UTF-16 unit, so the text keeps its length in units.
    static std::string Ansi(const QString& text)
    {
        std::string out;
        for (QChar c : text) out += static_cast<char>(UnicodeTo1252(c.unicode()));
        return out;
    }

    const TForm2& form_;
    ScreenImage& image_;
    const ScreenMetrics& m_;
};

}  // namespace

std::string ScreenImage::Row(int row) const
{
    return Text(1, row, columns);
}

// Stops at the right edge: on 80 columns, Text(78, 1, 5) gives the 3 bytes of columns 78 to 80.
// Column and row must be at least 1 and the row on the screen, since At() does not check them.
std::string ScreenImage::Text(int column, int row, int length) const
{
    std::string out;
    for (int c = column; c < column + length && c <= columns; ++c)
        out += static_cast<char>(At(c, row).byte);
    return out;
}

// The line flag picks the character set for each byte. The result can hold more bytes than the
// screen has columns, as a box character takes several in UTF-8.
std::string ScreenImage::Shown(int row) const
{
    QString text;
    for (int c = 1; c <= columns; ++c)
        text += QChar(CellCharacter(At(c, row).byte, At(c, row).line));
    return text.toStdString();
}

ScreenImage ReadScreen(const TForm2& form)
{
    // What is read is what a paint would show now.
    RedisplayMarkedFields();
    ScreenImage image;
    const ScreenMetrics& m = form.Metrics();
    image.rows = m.rows;
    image.columns = m.columns;
    // Cells that no window covers keep this blank in the form's colours.
    image.cells.assign(static_cast<std::size_t>(m.rows * m.columns),
                       ScreenCell{' ', m.formTextColor, m.formColor});
    Reader reader(form, image);
    // The walk starts at the form's children, so the form is not listed as a panel of its own
    // screen.
    reader.Children(const_cast<TForm2&>(form), m.formTextColor, m.formColor);
    return image;
}

}  // namespace qel::screen
