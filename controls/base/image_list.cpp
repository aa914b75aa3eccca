// The image list. See image_list.h.
#include "controls/base/image_list.h"

namespace qel::ui {

// Gives the image list its class record, with a factory and no properties of its own, and looks
// images up by index.
const ClassInfo ImageList::kClass{"TImageList", &Component::kClass, {}, &ImageList::Create};

Component* ImageList::Create(Component* owner)
{
    return new ImageList(owner);
}

QPixmap ImageList::Image(int32_t index) const
{
    // The sign is tested before the cast, as -1 would turn into a huge std::size_t.
    return index >= 0 && index < Count() ? images_[static_cast<std::size_t>(index)] : QPixmap();
}

}  // namespace qel::ui
