// The bitmap button: a push button with a glyph; a kind other than bkCustom gives it the
// standard caption, icon and modal result of that kind, and makes OK and Yes the Default
// button and Cancel and No the Cancel one.
#pragma once

#include <QPixmap>
#include <QPushButton>

#include "controls/base/buttons.h"

namespace qel::ui {

enum class BitBtnKind : uint8_t {
    bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll
};
extern const EnumInfo kBitBtnKindInfo;

class BitBtn : public TButton {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit BitBtn(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    BitBtnKind Kind() const { return kind_; }
    void SetKind(BitBtnKind kind);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    // The glyph as form files hold it ("Glyph.Data"), kept as given.
    QByteArray GlyphData() const { return glyphData_; }
    void SetGlyphData(const QByteArray& data);

private:
    BitBtnKind kind_ = BitBtnKind::bkCustom;
    QPixmap glyph_;
    QByteArray glyphData_;
};

}  // namespace qel::ui
