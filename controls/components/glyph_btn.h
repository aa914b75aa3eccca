// TGlyphBtn: the bitmap button that takes its glyph from an image list by index.
//
// ImageIndex: without an image list a write changes nothing. Otherwise the index takes the
// new value when it is not past the list's last image, and the glyph is drawn again from
// the (possibly unchanged) index: an index of an image draws it, -1 keeps the glyph, and
// any other negative index empties it without reaching the list.
#pragma once

#include <QPointer>

#include "controls/base/bit_button.h"
#include "controls/base/image_list.h"

namespace qel::ui {

class TGlyphBtn : public BitBtn {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TGlyphBtn(Component* owner = nullptr) : BitBtn(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }

    BitBtnKind GlyphKind() const { return Kind(); }
    void SetGlyphKind(BitBtnKind kind) { SetKind(kind); }
    ImageList* Imagelist() const { return images_.data(); }
    void SetImagelist(ImageList* list) { images_ = list; }
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t index);

private:
    QPointer<ImageList> images_;
    int32_t imageIndex_ = -1;
};

}  // namespace qel::ui
