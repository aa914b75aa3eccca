// Pictures of form files and the image control. See picture.h.
#include "controls/base/picture.h"

#include <QPainter>

#include "platform/bytes.h"

namespace qel::ui {
namespace {

// The graphic's file bytes, after a 32-bit size that counts the rest of the data.
QByteArray AfterSize(const QByteArray& data)
{
    // Too short to hold a size, so the bytes are passed on as they are.
    if (data.size() < 4) return data;
    const auto size = loadLE<uint32_t>(reinterpret_cast<const uint8_t*>(data.constData()));
    // A size is dropped only if it fits exactly: 104 bytes that begin with the number 100 lose
    // their first four. Data without a size, such as an icon's, is kept whole.
    if (size == static_cast<uint32_t>(data.size() - 4)) return data.mid(4);
    return data;
}

const PropertyInfo kImageProperties[] = {
    prop::Boolean<&TImage::AutoSize, &TImage::SetAutoSize>("AutoSize", false),
    prop::Boolean<&TImage::Center, &TImage::SetCenter>("Center", false),
    prop::Icon<&TImage::PictureData, &TImage::SetPictureData>("Picture"),
    prop::Boolean<&TImage::Proportional, &TImage::SetProportional>("Proportional", false),
    prop::Boolean<&TImage::Stretch, &TImage::SetStretch>("Stretch", false),
    prop::Boolean<&TImage::Transparent, &TImage::SetTransparent>("Transparent", false),
};

}  // namespace

QImage ImageFromBitmapData(const QByteArray& data)
{
    QImage image;
    image.loadFromData(AfterSize(data));
    return image;
}

QImage ImageFromPictureData(const QByteArray& data)
{
    if (data.isEmpty()) return {};
    // Through uint8_t, since a plain char may be signed and a length above 127 would turn
    // negative.
    const auto nameLength = static_cast<uint8_t>(data[0]);
    // For "TBitmap" the length is 7 and the graphic starts at byte 8. The name itself is not used:
    // Qt tells the format from the data.
    if (1 + nameLength > data.size()) return {};
    QImage image;
    image.loadFromData(AfterSize(data.mid(1 + nameLength)));
    return image;
}

const ClassInfo TImage::kClass{"TImage", &Control::kClass, kImageProperties, &TImage::Create};

Component* TImage::Create(Component* owner)
{
    return new TImage(owner);
}

TImage::TImage(Component* owner) : WidgetControl<QWidget>(owner)
{
    resize(105, 105);
}

void TImage::SetPicture(const QImage& picture)
{
    // PictureData() is empty from here on, so the old picture is not written with the form.
    data_.clear();
    image_ = picture;
    if (autoSize_ && !image_.isNull()) resize(image_.size());
    update();
}

void TImage::SetPictureData(const QByteArray& data)
{
    // Kept even when decoding fails and image_ is null.
    data_ = data;
    image_ = ImageFromPictureData(data);
    if (autoSize_ && !image_.isNull()) resize(image_.size());
    update();
}

void TImage::SetAutoSize(bool v)
{
    autoSize_ = v;
    if (autoSize_ && !image_.isNull()) resize(image_.size());
}

void TImage::paintEvent(QPaintEvent*)
{
    if (image_.isNull()) return;
    QPainter painter(this);
    QSize size = image_.size();
    // Proportional matters only together with Stretch: a 200 x 100 picture in a 105 x 105 control
    // is drawn 105 x 52, and Center then puts it 26 pixels down.
    if (stretch_)
        size = proportional_ ? size.scaled(this->size(), Qt::KeepAspectRatio) : this->size();
    const QPoint at = center_ ? QPoint((width() - size.width()) / 2, (height() - size.height()) / 2)
                              : QPoint(0, 0);
    painter.drawImage(QRect(at, size), image_);
}

}  // namespace qel::ui
