// The lines and rectangles PBOX draws on a text window: a transparent layer over the
// window's panel that paints them above the text rows, so that text written later does not
// paint them out.
//
// Invariants:
//  - The layer covers the whole panel, follows its size and takes no mouse input.
//  - A box stays until Clear; equal x or equal y corners make a line, any others a rectangle
//    with no fill.
#pragma once

#include <QWidget>
#include <vector>

#include "core/output/visual_control.h"

namespace qel::screen {

class BoxLayer final : public QWidget {
public:
    explicit BoxLayer(QWidget* panel);
    void Add(const WindowBox& box);
    void Clear();
    const std::vector<WindowBox>& Boxes() const { return boxes_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<WindowBox> boxes_;
};

}  // namespace qel::screen
