// The cell label. See cell_label.h.
#include "screen/cell_label.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

#include "controls/base/colors.h"
#include "screen/box_glyphs.h"

namespace qel::screen {

// Paints a row of bytes into fixed cells, each as strokes or as a font character. The caption
// setters and WriteOver end in Relined, which rebuilds the line flags that paintEvent indexes by
// byte position, so code that changes the caption or border marks must call it before the next
// paint. Colours and the underline affect painting alone.
CellLabel::CellLabel(QWidget* parent, int colPixels, int rowPixels)
    : QWidget(parent),
      textColor_(ui::clNone),
      backColor_(ui::clNone),
      colPixels_(std::max(1, colPixels)),
      rowPixels_(std::max(1, rowPixels))
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    // Three pixels under the row height but at least 6: a 16-pixel row gives a 13-pixel font, an
    // 8-pixel row gives 6.
    font.setPixelSize(std::max(6, rowPixels_ - 3));
    setFont(font);
}

void CellLabel::SetCaption(QByteArray caption)
{
    caption_ = std::move(caption);
    border_.clear();
    Relined();
}

void CellLabel::SetBorderCaption(QByteArray caption)
{
    caption_ = std::move(caption);
    border_.assign(static_cast<std::size_t>(caption_.size()), true);
    Relined();
}

void CellLabel::WriteOver(int index, const QByteArray& bytes)
{
    // A negative index writes nothing, while a long write is cut: 3 bytes at index 4 of a 5-byte
    // caption change byte 4 alone.
    if (index < 0) return;
    for (int i = 0; i < bytes.size() && index + i < caption_.size(); ++i) {
        caption_[index + i] = bytes[i];
        // An overwritten byte loses its border mark, so RowLines judges it by its neighbours;
        // border_ is empty after SetCaption, hence the bound.
        if (static_cast<std::size_t>(index + i) < border_.size())
            border_[static_cast<std::size_t>(index + i)] = false;
    }
    Relined();
}

void CellLabel::Relined()
{
    lines_ = RowLines(std::string_view(caption_.constData(), static_cast<std::size_t>(caption_.size())),
                      border_);
    update();
}

void CellLabel::SetTextColor(TColor color)
{
    textColor_ = color;
    update();
}

void CellLabel::SetBackColor(TColor color)
{
    backColor_ = color;
    update();
}

void CellLabel::SetUnderlined(int index)
{
    underlined_ = index;
    update();
}

void CellLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (backColor_ != ui::clNone) painter.fillRect(rect(), ui::ToQColor(backColor_));
    QColor pen = textColor_ != ui::clNone ? ui::ToQColor(textColor_) : palette().windowText().color();
    if (!isEnabled()) pen = palette().color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(pen);
    for (int i = 0; i < caption_.size(); ++i) {
        const uint8_t byte = static_cast<uint8_t>(caption_[i]);
        if (byte == ' ' || byte == 0) continue;
        const QRect cell = vertical_ ? QRect(0, i * rowPixels_, colPixels_, rowPixels_)
                                     : QRect(i * colPixels_, 0, colPixels_, rowPixels_);
        const bool line = lines_[static_cast<std::size_t>(i)];
        // Shades 176..178 can be flagged as lines, but DrawBoxGlyph refuses them, so they are
        // drawn as text from 437.
        if (!line || !DrawBoxGlyph(painter, byte, cell))
            painter.drawText(cell, Qt::AlignCenter, QString(QChar(CellCharacter(byte, line))));
        if (i == underlined_ && !vertical_)
            painter.drawLine(cell.left() + 1, cell.bottom() - 1, cell.right() - 1, cell.bottom() - 1);
    }
}

}  // namespace qel::screen
