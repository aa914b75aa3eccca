// Pictures, hot spots and LOAD_PICTURE. See pictures.h.
#include "screen/pictures.h"

#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/screen_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/values/value_order.h"
#include "core/values/value_services.h"
#include "core/vm/operands.h"
#include "platform/codepage.h"
#include "screen/character_screen.h"
#include "screen/screen_objects.h"

namespace qel::screen {
namespace {

// Puts clickable pictures and hot spots on the character screen and loads images into a designed
// form. The PICTURE and HOT_SPOT handlers first deal with removal, then create a widget, place it
// by cell coordinates, list it in the program's ScreenObjects and store its new number in the
// statement's operand. That number is what a later removal or reload looks up. Clicks go out
// through ClickKey with the key index given at creation. LOAD_PICTURE instead obtains a sink from
// the installed finder and hands it an image decoded from a file or a memo field.
constexpr const char* kNoImage = "You must supply a TImage object for the LOAD_PICTURE command.";
constexpr const char* kNoSource = "You must supply a file or Field name for the LOAD_PICTURE command.";
constexpr const char* kBothSources =
    "You must supply ether a file or Field name for the LOAD_PICTURE command. Not Both";

FormImageFinder& ImageFinder()
{
    // One finder serves the whole process. It is empty until SetFormImageFinder fills it, so
    // callers test it before the call.
    static FormImageFinder finder;
    return finder;
}

// A name the statement gives, without its trailing blanks; empty when it gives none.
std::string NameAt(TPrgData& p, std::size_t offset)
{
    return GetOperand(p, offset).type != 0 ? std::string(TrimmedEnd(OperandText(p, offset))) : "";
}

int32_t NumberIn(TPrgData& p, std::size_t offset)
{
    // A missing operand reads as 0, which removal takes as "all" and which matches no picture on a
    // reload, since numbers start at 1.
    const Operand num = GetOperand(p, offset);
    return num.type != 0 ? ValueInt(p, num) : 0;
}

// REMOVE of pictures and hot spots: number 0 frees them all.
template <class T>
void RemoveNumbered(std::vector<QPointer<T>>& list, int32_t number)
{
    // Entries whose widget is already gone are dropped as well, whatever the number; deleting
    // their null pointer has no effect. With numbers 3, 2, 1 in the list, removing 2 leaves 3 and
    // 1.
    std::erase_if(list, [number](const QPointer<T>& o) {
        if (o && number != 0 && o->Number() != number) return false;
        delete o.data();
        return true;
    });
}

template <class T>
T* FindNumbered(const std::vector<QPointer<T>>& list, int32_t number)
{
    for (const QPointer<T>& o : list)
        if (o && o->Number() == number) return o.data();
    return nullptr;
}

bool SetPicture(QLabel& image, const QImage& picture)
{
    // The null test comes before setPixmap, so a failed load keeps the old picture on the label.
    if (picture.isNull()) return false;
    image.setPixmap(QPixmap::fromImage(picture));
    return true;
}

QImage PictureFromFile(const QString& path)
{
    // A directory or a missing path gives a null image without reaching the decoder. Qt resource
    // paths starting with ":/" pass the same test.
    return QFileInfo(path).isFile() ? QImage(path) : QImage();
}

bool LoadPictureFile(QLabel& image, const QString& path)
{
    return SetPicture(image, PictureFromFile(path));
}

// A picture that cannot be read leaves the image as it was.
void Deliver(const PictureSink& sink, const QImage& picture)
{
    if (!picture.isNull()) sink(picture);
}

}  // namespace

// ---- TPictureImage, TKeyPicture, THotSpot --------------------------------------------------

TPictureImage::TPictureImage(QWidget* parent, int keyIndex) : QLabel(parent), keyIndex_(keyIndex)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool TPictureImage::LoadFile(std::string_view name, bool resource)
{
    const QString file = QStringFrom1252(name);
    if (!(resource ? LoadPictureFile(*this, ":/bitmaps/" + file) : LoadPictureFile(*this, file)))
        return false;
    // The label grows or shrinks to the picture's size; the surrounding scroll area does not
    // resize it and scrolls when it is larger than the view.
    adjustSize();
    return true;
}

void TPictureImage::mousePressEvent(QMouseEvent* event)
{
    // Accepting the event keeps it from travelling on to the parent widgets, for the other buttons
    // too. A picture reacts to the press, a hot spot to the release.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    ClickKey(keyIndex_, ClickTarget::Picture);
}

TKeyPicture::TKeyPicture(QWidget* parent, int keyIndex, int number)
    : QScrollArea(parent), image_(new TPictureImage(nullptr, keyIndex)), number_(number)
{
    // A click on the picture is a key, and must leave the focus where the entry has it.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(false);
    // The scroll area takes ownership of the label here, which is why it is created without a
    // parent and never deleted by hand.
    setWidget(image_);
}

THotSpot::THotSpot(QWidget* parent, int keyIndex, int number)
    : QWidget(parent), keyIndex_(keyIndex), number_(number)
{
}

// A click is a release over the spot, as a button's is.
void THotSpot::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A press that is dragged off the spot before the release sends no key.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    ClickKey(keyIndex_, ClickTarget::HotSpot);
}

void SetFormImageFinder(FormImageFinder finder)
{
    ImageFinder() = std::move(finder);
}

QImage PictureFromBytes(std::string_view bytes)
{
    QImage picture;
    // No format name is passed, so Qt finds it from the data. The size is capped before the cast
    // because a larger value would not fit the int. Data that cannot be decoded leaves the image
    // null.
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                         static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
    return picture;
}

bool LoadPictureBytes(QLabel& image, std::string_view bytes)
{
    return SetPicture(image, PictureFromBytes(bytes));
}

std::string MemoBytes(const TFldDesc& memo)
{
    ValueServices& values = *Services().values;
    // A memo is reached in two ways: directly, or as a table field whose real type is memo. Any
    // other type gives no bytes, hence a null picture that Deliver drops.
    if (memo.type == kTypeMemo) return values.ReadMemo(memo);
    if (memo.type == kTypeTableField && memo.realType == kTypeMemo)
        return values.TableMemoText(memo.data);
    return {};
}

// ---- Statements ----------------------------------------------------------------------------

void CmdPICTURE(TPrgData& p)
{
    ScreenObjects& objects = ScreenObjectsOf(p);
    if (OperandIsY(p, PictureRecord::kRemove)) {
        // The number operand is read here and on a reload, but written when a picture is created.
        RemoveNumbered(objects.pictures, NumberIn(p, PictureRecord::kNumber));
        return;
    }
    const bool resource = OperandIsY(p, PictureRecord::kUseResource);
    if (OperandIsY(p, PictureRecord::kLoad)) {
        if (TKeyPicture* shown =
                FindNumbered(objects.pictures, NumberIn(p, PictureRecord::kNumber)))
            shown->Image().LoadFile(NameAt(p, PictureRecord::kFile), resource);
        return;
    }
    TForm2* form = TheScreenForm();
    QWidget* parent = ObjectParent(p);
    if (form == nullptr || parent == nullptr) return;
    // The number is taken only after the form and parent are known to exist, so a statement that
    // does nothing uses none up. Removal does not turn the counter back.
    const int number = objects.nextPicture++;
    auto* box = new TKeyPicture(parent, KeyIndexOf(OperandText(p, PictureRecord::kKey)), number);
    box->setGeometry(CellRect(
        form->Metrics(), OperandInt(p, PictureRecord::kColumn), OperandInt(p, PictureRecord::kRow),
        OperandInt(p, PictureRecord::kRows), OperandInt(p, PictureRecord::kColumns)));
    if (OperandIsY(p, PictureRecord::kNoBorder)) box->setFrameShape(QFrame::NoFrame);
    // The image starts 2 pixels smaller than the box each way, and never negative for a tiny box.
    // A picture that loads then replaces this size with its own.
    box->Image().resize(std::max(box->width() - 2, 0), std::max(box->height() - 2, 0));
    // The parent widget owns the box; the list holds a QPointer that turns null if the parent is
    // destroyed first.
    objects.pictures.insert(objects.pictures.begin(), box);
    StoreWhole(p, GetOperand(p, PictureRecord::kNumber), number);
    // The box stays, with its number stored, even if the file cannot be read.
    if (const std::string file = NameAt(p, PictureRecord::kFile); !file.empty())
        box->Image().LoadFile(file, resource);
    // Qt does not show a child added to a parent that is already visible until it is told to;
    // raising it puts it above its siblings.
    box->show();
    box->raise();
}

void CmdHOT_SPOT(TPrgData& p)
{
    ScreenObjects& objects = ScreenObjectsOf(p);
    if (OperandIsY(p, HotSpotRecord::kRemove)) {
        RemoveNumbered(objects.hotSpots, NumberIn(p, HotSpotRecord::kNumber));
        return;
    }
    TForm2* form = TheScreenForm();
    QWidget* parent = ObjectParent(p);
    if (form == nullptr || parent == nullptr) return;
    // Hot spots count separately from pictures, so a picture and a hot spot can have the same
    // number.
    const int number = objects.nextHotSpot++;
    auto* spot = new THotSpot(parent, KeyIndexOf(OperandText(p, HotSpotRecord::kKey)), number);
    spot->setGeometry(CellRect(
        form->Metrics(), OperandInt(p, HotSpotRecord::kColumn), OperandInt(p, HotSpotRecord::kRow),
        OperandInt(p, HotSpotRecord::kRows), OperandInt(p, HotSpotRecord::kColumns)));
    objects.hotSpots.insert(objects.hotSpots.begin(), spot);
    StoreWhole(p, GetOperand(p, HotSpotRecord::kNumber), number);
    spot->show();
    spot->raise();
}

void CmdLOAD_PICTURE(TPrgData& p)
{
    // Programs of the older format compiled PICTURE to this opcode.
    if (p.qel32) {
        CmdPICTURE(p);
        return;
    }
    const std::string name = NameAt(p, LoadPictureRecord::kImage);
    // The target image is settled before the sources are looked at, so a statement wrong in both
    // respects warns only about the image.
    const PictureSink image = ImageFinder() ? ImageFinder()(p, name) : PictureSink();
    if (!image) {
        RunWarning(kNoImage);
        return;
    }
    const std::string file = NameAt(p, LoadPictureRecord::kFile);
    const Operand named = GetOperand(p, LoadPictureRecord::kField);
    const std::string fieldName =
        named.type != 0 ? std::string(TrimmedEnd(ValueText(p, named))) : "";
    // The two tests agree when neither source or both are given. An empty file name then means
    // that both are empty.
    if (file.empty() == fieldName.empty()) {
        RunWarning(file.empty() ? kNoSource : kBothSources);
        return;
    }
    if (!file.empty()) {
        Deliver(image, PictureFromFile(QStringFrom1252(file)));
        return;
    }
    TFieldEntry entry;
    GridFieldRecord record;
    // Either lookup failing gives -1, so the cast to unsigned further down sees only valid
    // references.
    const int32_t ref = FindFieldEntry(p, fieldName, entry)
                            ? LookupField(p, UpperCase1252(fieldName), record)
                            : -1;
    if (ref < 0) {
        RunWarning("unable to find field: " + fieldName);
        return;
    }
    if (entry.type != kTypeMemo) {
        RunWarning("not a memo field: " + fieldName);
        return;
    }
    Deliver(image, PictureFromBytes(MemoBytes(Resolve(p, {'F', static_cast<uint32_t>(ref)}))));
}

}  // namespace qel::screen
