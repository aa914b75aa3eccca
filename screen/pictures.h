// Pictures and hot spots on the character screen: a scrollable picture (PICTURE) and an
// invisible area (HOT_SPOT), numbered per program, each sending its key when clicked; and
// LOAD_PICTURE, which puts a picture file or a memo's bytes into an image of the current
// designed form.
//
// Invariants:
//  - Numbers go from 1 up and are never given twice in a program; REMOVE of a number that no
//    live picture or hot spot has does nothing.
//  - A picture that cannot be read (a missing file, bytes of no known image format) leaves
//    the image as it was, without a message; the format of memo bytes is found from the
//    bytes themselves.
//
// Limits: only a regular file is read; its pixels are decoded by Qt's image reader, which
// refuses a picture larger than its allocation limit before it allocates it, and memo bytes
// beyond 2^31 - 1 are not read.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <functional>
#include <string>
#include <string_view>

#include "core/program/fld_desc.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

class TPictureImage final : public QLabel {
public:
    TPictureImage(QWidget* parent, int keyIndex);
    // The picture of a file, or of a runtime bitmap resource with `resource`; false (the
    // image unchanged) when there is none to read.
    bool LoadFile(std::string_view name, bool resource);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int keyIndex_;
};

class TKeyPicture final : public QScrollArea {
public:
    TKeyPicture(QWidget* parent, int keyIndex, int number);
    TPictureImage& Image() const { return *image_; }
    int Number() const { return number_; }

private:
    TPictureImage* image_;
    int number_;
};

class THotSpot final : public QWidget {
public:
    THotSpot(QWidget* parent, int keyIndex, int number);
    int Number() const { return number_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int keyIndex_;
    int number_;
};

// What takes LOAD_PICTURE's picture: an image of the program's current designed form.
using PictureSink = std::function<void(const QImage& picture)>;
// The sink of the image named `name` on the program's current designed form; an empty one
// when the form has no image of that name. The runtime installs it for its designed forms;
// until then no form has one.
using FormImageFinder = std::function<PictureSink(TPrgData& program, std::string_view name)>;
void SetFormImageFinder(FormImageFinder finder);

// The picture that `bytes` hold, in whatever image format they are; a null image when they
// hold none.
QImage PictureFromBytes(std::string_view bytes);

// Sets `image` to the picture that `bytes` hold, in whatever image format they are; false
// when they hold none.
bool LoadPictureBytes(QLabel& image, std::string_view bytes);
// The bytes a memo field holds, every one: a picture's trailing zeros and blanks are part of
// it, so none of the text rules that trim a memo's end apply.
std::string MemoBytes(const TFldDesc& memo);

void CmdPICTURE(TPrgData& program);       // 222
void CmdHOT_SPOT(TPrgData& program);      // 196
void CmdLOAD_PICTURE(TPrgData& program);  // 190

}  // namespace qel::screen
