// The bitmap button. See bit_button.h.
#include "controls/base/bit_button.h"

#include "controls/base/picture.h"

#include <QStyle>
#include <array>

namespace qel::ui {
namespace {

constexpr std::string_view kKindNames[] = {"bkCustom", "bkOK",    "bkCancel", "bkHelp",
                                           "bkYes",    "bkNo",    "bkClose",  "bkAbort",
                                           "bkRetry",  "bkIgnore", "bkAll"};

struct KindLook {
    const char* caption;
    QStyle::StandardPixmap icon;
};
// Indexed by kind, bkCustom first (which keeps what it has).
constexpr std::array<KindLook, 11> kLooks{{
    {"", QStyle::SP_CustomBase},
    {"OK", QStyle::SP_DialogOkButton},
    {"Cancel", QStyle::SP_DialogCancelButton},
    {"&Help", QStyle::SP_DialogHelpButton},
    {"&Yes", QStyle::SP_DialogYesButton},
    {"&No", QStyle::SP_DialogNoButton},
    {"&Close", QStyle::SP_DialogCloseButton},
    {"Abort", QStyle::SP_BrowserStop},
    {"&Retry", QStyle::SP_BrowserReload},
    {"&Ignore", QStyle::SP_DialogIgnoreButton},
    {"&All", QStyle::SP_DialogYesToAllButton},
}};

}  // namespace

const EnumInfo kBitBtnKindInfo{"TBitBtnKind", kKindNames};

namespace {

const PropertyInfo kBitBtnProperties[] = {
    prop::String<&BitBtn::Caption, &BitBtn::SetCaption>("Caption"),
    prop::Icon<&BitBtn::GlyphData, &BitBtn::SetGlyphData>("Glyph"),
    prop::Enum<&BitBtn::Kind, &BitBtn::SetKind>("Kind", kBitBtnKindInfo, 0),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
};

}  // namespace

const ClassInfo BitBtn::kClass{"TBitBtn", &Control::kClass, kBitBtnProperties, &BitBtn::Create};

Component* BitBtn::Create(Component* owner)
{
    return new BitBtn(owner);
}

BitBtn::BitBtn(Component* owner) : WidgetControl<QPushButton>(owner)
{
    SetTabStop(true);
    InitColor(clBtnFace);
}

void BitBtn::SetKind(BitBtnKind kind)
{
    kind_ = kind;
    if (kind == BitBtnKind::bkCustom) return;
    const KindLook& look = kLooks[static_cast<std::size_t>(kind)];
    setText(QString::fromLatin1(look.caption));
    setIcon(style()->standardIcon(look.icon));
}

void BitBtn::SetGlyphData(const QByteArray& data)
{
    glyphData_ = data;
    const QImage image = ImageFromBitmapData(data);
    SetGlyph(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void BitBtn::SetGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    setIcon(glyph.isNull() ? QIcon() : QIcon(glyph));
    update();
}

}  // namespace qel::ui
