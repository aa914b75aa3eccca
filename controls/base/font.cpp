// Fonts and their stand-in faces. See font.h.
#include "controls/base/font.h"

#include <QFontMetrics>

namespace qel::ui {
namespace {

// Keeps the values of a font and reports real changes through onChange, which the setters reach by
// comparing, storing and then calling Changed(). Size has no field of its own: it is converted to
// and from Height by MulDiv. Drawing does not touch the stored values; toQFont builds a new QFont
// from them on every call.
constexpr std::string_view kPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
// Listed in the order of the style bits, from fsBold at 0x01 to fsStrikeOut at 0x08.
constexpr std::string_view kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

constexpr int kPixelsPerInch = 96;

// Size is marked not stored because Height already determines it.
const PropertyInfo kFontProperties[] = {
    prop::Integer<&Font::Charset, &Font::SetCharset>("Charset"),
    prop::Integer<&Font::Color, &Font::SetColor>("Color"),
    prop::Integer<&Font::Height, &Font::SetHeight>("Height"),
    prop::String<&Font::Name, &Font::SetName>("Name"),
    prop::Enum<&Font::Pitch, &Font::SetPitch>("Pitch", kFontPitchInfo, 0),
    prop::Integer<&Font::Size, &Font::SetSize>("Size").notStored(),
    prop::SetOf<&Font::Style, &Font::SetStyle>("Style", kFontStyleInfo),
};

}  // namespace

const EnumInfo kFontPitchInfo{"TFontPitch", kPitchNames};
const EnumInfo kFontStyleInfo{"TFontStyle", kStyleNames};
const ClassInfo Font::kClass{"TFont", nullptr, kFontProperties, nullptr};

// The product is taken in 64 bits so it cannot overflow before the division, and half the divisor
// is added away from zero: 8 * 96 / 72 is (768 + 36) / 72 = 11. A zero divisor gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0) return -1;
    int64_t p = int64_t{a} * b;
    if (c < 0) {
        p = -p;
        c = -c;
    }
    return static_cast<int32_t>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// Written out so that the copy starts with no callback; a defaulted constructor would copy
// onChange and report to the other font's owner.
Font::Font(const Font& other)
    : Persistent(),
      name_(other.name_),
      height_(other.height_),
      color_(other.color_),
      style_(other.style_),
      charset_(other.charset_),
      pitch_(other.pitch_)
{
}

Font& Font::operator=(const Font& other)
{
    Assign(other);
    return *this;
}

void Font::Changed()
{
    if (onChange) onChange();
}

void Font::SetName(const QString& name)
{
    // An empty name is ignored and the old face stays.
    if (name == name_ || name.isEmpty()) return;
    name_ = name;
    Changed();
}

void Font::SetHeight(int32_t height)
{
    if (height == height_) return;
    height_ = height;
    Changed();
}

int32_t Font::Size() const
{
    // The minus turns a character height into a positive size: Height -11 gives 8. A positive cell
    // height gives a negative size, 16 giving -12.
    return -MulDiv(height_, 72, kPixelsPerInch);
}

void Font::SetSize(int32_t size)
{
    // Size 10 gives 960 / 72, rounded to 13, so Height -13, which reads back as 10.
    SetHeight(-MulDiv(size, kPixelsPerInch, 72));
}

void Font::SetColor(TColor color)
{
    if (color == color_) return;
    color_ = color;
    Changed();
}

void Font::SetStyle(FontStyles style)
{
    if (style == style_) return;
    style_ = style;
    Changed();
}

void Font::SetCharset(int32_t charset)
{
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

void Font::SetPitch(FontPitch pitch)
{
    if (pitch == pitch_) return;
    pitch_ = pitch;
    Changed();
}

void Font::Assign(const Font& other)
{
    // Also covers assigning a font to itself. Further down the fields are all set before the
    // single Changed(), so the callback never sees a half-copied font.
    if (*this == other) return;
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    style_ = other.style_;
    charset_ = other.charset_;
    pitch_ = other.pitch_;
    Changed();
}

bool Font::operator==(const Font& other) const
{
    return name_ == other.name_ && height_ == other.height_ && color_ == other.color_ &&
           style_ == other.style_ && charset_ == other.charset_ && pitch_ == other.pitch_;
}

QFont Font::toQFont() const
{
    QFont font(FontFamilyFor(name_));
    font.setBold((style_ & fsBold) != 0);
    font.setItalic((style_ & fsItalic) != 0);
    font.setUnderline((style_ & fsUnderline) != 0);
    font.setStrikeOut((style_ & fsStrikeOut) != 0);
    // Only fpFixed affects drawing; fpVariable and fpDefault look the same.
    if (pitch_ == FontPitch::fpFixed) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    }
    if (height_ < 0) {
        // Set in pixels, so the result does not depend on the screen's resolution.
        font.setPixelSize(-height_);
    } else if (height_ > 0) {
        // The cell height: the largest character height whose cell still fits.
        int pixels = height_;
        // Starts from the full height and goes down one pixel at a time, measuring again each
        // time; it stops at 1 because Qt takes no pixel size of 0.
        font.setPixelSize(pixels);
        while (pixels > 1 && QFontMetrics(font).height() > height_) font.setPixelSize(--pixels);
    } else {
        // Height 0 draws at 11 pixels, the same as the default Height of -11.
        font.setPixelSize(11);
    }
    return font;
}

}  // namespace qel::ui
