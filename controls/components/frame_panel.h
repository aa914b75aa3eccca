// TSMFramePanel and TQELFramePanel: a panel with a grabber bar along one side, an optional
// icon and a close box, moved by dragging the bar when Moveable.
//
// Zones, for a grabber on top (gpBottom behaves the same): close x > width - 15, caption
// y < 15; for one at the side: close y < 15, caption x < 15. Both together are the close
// box. A press in the caption zone only raises OnCaptionClick and may start a move; a
// press and release in the close box closes the panel. The move is done by hand on the
// mouse moves that follow, and ends with the release.
#pragma once

#include <QPixmap>

#include "controls/base/panel.h"

namespace qel::ui {

enum class GrabberPlace : uint8_t { gpTop, gpLeft, gpBottom, gpRight };
extern const EnumInfo kGrabberPlaceInfo;

class TSMFramePanel : public Panel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TSMFramePanel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t GrabberSize() const { return grabberSize_; }
    void SetGrabberSize(int32_t size);
    ui::GrabberPlace GetGrabberPlace() const { return place_; }
    void SetGrabberPlace(ui::GrabberPlace place);
    bool Moveable() const { return moveable_; }
    void SetMoveable(bool on) { moveable_ = on; }
    const QPixmap& Icon() const { return icon_; }
    // The icon as its file's bytes, kept as given so that a form file writes back what it
    // read; bytes that are no image show no icon.
    QByteArray IconData() const { return iconData_; }
    void SetIconData(const QByteArray& data);

    NotifyEvent OnCaptionClick;
    NotifyEvent OnClose;

    bool InCloseZone(QPoint at) const;
    bool InCaptionZone(QPoint at) const;

    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;

protected:
    // The close box was clicked.
    virtual void Close();
    void paintEvent(QPaintEvent* e) override;

private:
    bool SideGrabber() const
    {
        return place_ == ui::GrabberPlace::gpLeft || place_ == ui::GrabberPlace::gpRight;
    }
    void ApplyMargins();

    int32_t grabberSize_ = 12;
    ui::GrabberPlace place_ = ui::GrabberPlace::gpTop;
    bool moveable_ = false;
    QPixmap icon_;
    QByteArray iconData_;
    bool pressClose_ = false;
    bool pressCaption_ = false;
    bool moving_ = false;
    QPoint grip_;  // where the press was, in the panel
};

enum class CloseAction : uint8_t { caNone, caHide, caFree, caMinimize };

class TQELFramePanel : public TSMFramePanel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    using TSMFramePanel::TSMFramePanel;

    const ClassInfo& classInfo() const override { return kClass; }

    std::function<void(Component* sender, CloseAction& action)> OnCloseAction;

protected:
    // Hides the panel unless the handler answers caNone.
    void Close() override;
};

}  // namespace qel::ui
