// Fonts with the original fields: name, size and height, colour, style, character set and
// pitch, drawn with the Liberation fonts that stand in for the original faces.
//
// Invariants:
//  - Height is what the font keeps; Size is derived at 96 pixels per inch, as the original
//    did (Size 8 is Height -11). A negative height is the character height in pixels, a
//    positive one the cell height including the internal leading.
//  - Copying or Assign() copies the values, never the change callback; a setter that
//    changes nothing calls no callback, and Assign() calls it once.
//  - Face names are kept as given; only drawing substitutes the stand-in face.
#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

#include "controls/base/component.h"
#include "core/values/color_names.h"
#include "platform/font_faces.h"

namespace qel::ui {

enum class FontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
extern const EnumInfo kFontPitchInfo;

using FontStyles = uint8_t;
inline constexpr FontStyles fsBold = 0x01;
inline constexpr FontStyles fsItalic = 0x02;
inline constexpr FontStyles fsUnderline = 0x04;
inline constexpr FontStyles fsStrikeOut = 0x08;
extern const EnumInfo kFontStyleInfo;

inline constexpr int32_t DEFAULT_CHARSET = 1;
inline constexpr int32_t OEM_CHARSET = 255;

// MulDiv of the original: a * b / c rounded to the nearest, halves away from zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

class Font : public Persistent {
public:
    static const ClassInfo kClass;

    Font() = default;  // "MS Sans Serif", size 8, window-text colour, the default set
    Font(const Font& other);
    Font& operator=(const Font& other);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Name() const { return name_; }
    void SetName(const QString& name);
    int32_t Height() const { return height_; }
    void SetHeight(int32_t height);
    int32_t Size() const;
    void SetSize(int32_t size);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    FontStyles Style() const { return style_; }
    void SetStyle(FontStyles style);
    int32_t Charset() const { return charset_; }
    void SetCharset(int32_t charset);
    FontPitch Pitch() const { return pitch_; }
    void SetPitch(FontPitch pitch);

    void Assign(const Font& other);
    bool operator==(const Font& other) const;

    // Called after every change; the control that owns the font redraws.
    std::function<void()> onChange;

    QFont toQFont() const;

private:
    void Changed();

    QString name_ = QStringLiteral("MS Sans Serif");
    int32_t height_ = -11;
    TColor color_ = clWindowText;
    FontStyles style_ = 0;
    int32_t charset_ = DEFAULT_CHARSET;
    FontPitch pitch_ = FontPitch::fpDefault;
};

}  // namespace qel::ui
