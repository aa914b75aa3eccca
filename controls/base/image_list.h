// The image list: a non-visual component holding images of one size by index.
#pragma once

#include <QPixmap>
#include <vector>

#include "controls/base/non_visual.h"

namespace qel::ui {

class ImageList : public NonVisualComponent {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit ImageList(Component* owner = nullptr) : NonVisualComponent(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Count() const { return static_cast<int32_t>(images_.size()); }
    void Add(const QPixmap& image) { images_.push_back(image); }
    // The image at the index; a null pixmap for an index outside the list.
    QPixmap Image(int32_t index) const;

private:
    std::vector<QPixmap> images_;
};

}  // namespace qel::ui
