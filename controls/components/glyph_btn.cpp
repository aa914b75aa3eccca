// TGlyphBtn. See glyph_btn.h.
#include "controls/components/glyph_btn.h"

namespace qel::ui {
namespace {

// Shows one picture of an image list on a button: the property table feeds the setters, and
// SetImageIndex hands the chosen image to SetGlyph.
const PropertyInfo kGlyphBtnProperties[] = {
    prop::Enum<&TGlyphBtn::GlyphKind, &TGlyphBtn::SetGlyphKind>("GlyphKind", kBitBtnKindInfo, 0),
    prop::Reference<&TGlyphBtn::Imagelist, &TGlyphBtn::SetImagelist>("Imagelist"),
    prop::Integer<&TGlyphBtn::ImageIndex, &TGlyphBtn::SetImageIndex>("ImageIndex"),
};

}  // namespace

const ClassInfo TGlyphBtn::kClass{"TGlyphBtn", &BitBtn::kClass, kGlyphBtnProperties,
                                  &TGlyphBtn::Create};

Component* TGlyphBtn::Create(Component* owner)
{
    return new TGlyphBtn(owner);
}

void TGlyphBtn::SetImageIndex(int32_t index)
{
    if (!images_) return;
    // With three images an index of 2 is taken, while 3 leaves the old index, which is then drawn
    // again.
    if (index <= images_->Count() - 1) imageIndex_ = index;
    if (imageIndex_ != -1)
        SetGlyph(images_->Image(imageIndex_));
    else
        update();
}

}  // namespace qel::ui
