// The bitmap button. See bit_button.h.
#include "controls/base/bit_button.h"

#include "controls/base/picture.h"

#include <QStyle>
#include <array>

namespace qel::ui {
namespace {

// Describes the bitmap button to the property system and turns a kind into a caption, icon, modal
// result and Default or Cancel role by a table lookup. The kind names and the rows of looks both
// follow the order of BitBtnKind. Kind and glyph write the same button icon, so whichever is set
// later shows.
constexpr std::string_view kKindNames[] = {"bkCustom", "bkOK",    "bkCancel", "bkHelp",
                                           "bkYes",    "bkNo",    "bkClose",  "bkAbort",
                                           "bkRetry",  "bkIgnore", "bkAll"};

// Captions are decoded as Latin-1, and an ampersand marks the shortcut letter.
struct KindLook {
    const char* caption;
    QStyle::StandardPixmap icon;
    int32_t modalResult;  // the standard results: 1 OK, 2 Cancel, 3 Abort ... 8 All
};
// Indexed by kind, bkCustom first (which keeps what it has).
constexpr std::array<KindLook, 11> kLooks{{
    {"", QStyle::SP_CustomBase, 0},
    {"OK", QStyle::SP_DialogOkButton, 1},
    {"Cancel", QStyle::SP_DialogCancelButton, 2},
    {"&Help", QStyle::SP_DialogHelpButton, 0},
    {"&Yes", QStyle::SP_DialogYesButton, 6},
    {"&No", QStyle::SP_DialogNoButton, 7},
    {"&Close", QStyle::SP_DialogCloseButton, 0},
    {"Abort", QStyle::SP_BrowserStop, 3},
    {"&Retry", QStyle::SP_BrowserReload, 4},
    {"&Ignore", QStyle::SP_DialogIgnoreButton, 5},
    {"&All", QStyle::SP_DialogYesToAllButton, 8},
}};

}  // namespace

const EnumInfo kBitBtnKindInfo{"TBitBtnKind", kKindNames};

namespace {

const PropertyInfo kBitBtnProperties[] = {
    prop::Icon<&BitBtn::GlyphData, &BitBtn::SetGlyphData>("Glyph"),
    prop::Enum<&BitBtn::Kind, &BitBtn::SetKind>("Kind", kBitBtnKindInfo, 0),
};

}  // namespace

const ClassInfo BitBtn::kClass{"TBitBtn", &TButton::kClass, kBitBtnProperties, &BitBtn::Create};

Component* BitBtn::Create(Component* owner)
{
    return new BitBtn(owner);
}

BitBtn::BitBtn(Component* owner) : TButton(owner)
{
    InitColor(clBtnFace);
}

void BitBtn::SetKind(BitBtnKind kind)
{
    kind_ = kind;
    // Going back to bkCustom leaves the caption, icon, result and roles of the previous kind in
    // place.
    if (kind == BitBtnKind::bkCustom) return;
    // The index is unchecked, so kind must be a declared enumerator. For example, bkYes is 4 and
    // gives "&Yes" with result 6.
    const KindLook& look = kLooks[static_cast<std::size_t>(kind)];
    setText(QString::fromLatin1(look.caption));
    setIcon(style()->standardIcon(look.icon));
    SetModalResult(look.modalResult);
    // Both roles are assigned every time, so changing from bkOK to bkCancel also drops Default.
    SetDefault(kind == BitBtnKind::bkOK || kind == BitBtnKind::bkYes);
    SetCancel(kind == BitBtnKind::bkCancel || kind == BitBtnKind::bkNo);
}

void BitBtn::SetGlyphData(const QByteArray& data)
{
    // The bytes are kept even when they decode to no image, in which case the glyph and icon
    // become empty.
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
