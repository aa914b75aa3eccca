// The bitmap button: a push button with a glyph; a kind other than bkCustom gives it the
// standard caption and icon of that kind.
#pragma once

#include <QPixmap>
#include <QPushButton>

#include "controls/base/control_widget.h"

namespace qel::ui {

enum class BitBtnKind : uint8_t {
    bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll
};
extern const EnumInfo kBitBtnKindInfo;

class BitBtn : public WidgetControl<QPushButton> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit BitBtn(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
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
