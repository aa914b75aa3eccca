// Pictures as form files hold them, and the image control that shows one.
//
// "Picture.Data" holds the graphic's class name (a length byte and the name, "TBitmap",
// "TJPEGImage", "TIcon" ...) and then the graphic's data; "Glyph.Data" holds a bitmap's data
// alone. A bitmap's data is its 32-bit size followed by a BMP file; a JPEG image's is its
// 32-bit size followed by the JPEG file; other graphics are their file's bytes. What Qt
// cannot read (metafiles) decodes to no image: the bytes are kept and written back.
//
// Invariants: decoding never reads outside the data, whatever it holds; the control keeps
// the bytes it was given, so a form written again holds them unchanged.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>

#include "controls/base/control_widget.h"

namespace qel::ui {

QImage ImageFromPictureData(const QByteArray& data);
QImage ImageFromBitmapData(const QByteArray& data);

class TImage : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TImage(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QByteArray PictureData() const { return data_; }
    void SetPictureData(const QByteArray& data);
    // A picture read at run time (LOAD_PICTURE): it shows, and the stored Picture is dropped.
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return image_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { SetAndRepaint(stretch_, v); }
    bool Center() const { return center_; }
    void SetCenter(bool v) { SetAndRepaint(center_, v); }
    bool Proportional() const { return proportional_; }
    void SetProportional(bool v) { SetAndRepaint(proportional_, v); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QByteArray data_;
    QImage image_;
    bool stretch_ = false, center_ = false, proportional_ = false, transparent_ = false,
         autoSize_ = false;
};

}  // namespace qel::ui
