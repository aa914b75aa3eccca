// TQELzip and TQELUnZip. See zip_components.h.
#include "controls/components/zip_components.h"

#include <array>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::ui {
namespace {

using ZC = ZipComponent;
// Exposes the archive functions as properties, where writing a mask to a command property runs the
// operation at once. ZipComponent keeps the file name and the four error values; its two
// descendants differ in their command and in whether the archive may be new. A command first asks
// ArchiveToOpen for the path, stops if it is empty, and otherwise passes ItemFailed as the
// callback. FileName has to be set before a command is written.
const PropertyInfo kZipProperties[] = {
    prop::String<&ZC::FileName, &ZC::SetFileName>("FileName"),
    prop::Integer<&ZC::ErrCode>("ErrCode").notStored(),
    prop::String<&ZC::ErrItem>("ErrItem").notStored(),
    prop::String<&ZC::ErrType>("ErrType").notStored(),
    prop::String<&ZC::ErrClass>("ErrClass").notStored(),
};
// The getter supplies only a fixed text, since the property exists for the effect of writing it.
const PropertyInfo kZipperProperties[] = {
    prop::String<&ZC::RuntimeOnly, &TQELzip::SetAddToZipFile>("AddToZipFile").notStored(),
};
const PropertyInfo kUnzipperProperties[] = {
    prop::String<&ZC::RuntimeOnly, &TQELUnZip::SetExtractFromZip>("ExtractFromZip").notStored(),
};

// Indexed by the value of ZipOperation, so the order must follow the enum: Extract is 2 and gives
// "EXTRACT". The class texts below depend on ZipErrorClass in the same way.
constexpr std::array<const char*, 5> kOperationTexts{"ADD", "DELETE", "EXTRACT", "FRESHEN",
                                                     "MOVE"};
// "I/0" with a zero, as programs compare it.
constexpr std::array<const char*, 6> kClassTexts{"INTERNAL",          "I/0 Error",
                                                 "FILER ERROR",       "FILE CREATE ERROR",
                                                 "OPEN ERROR",        "UNKNOWN"};

}  // namespace

// The null creator fits a base whose constructor is protected; only the descendants supply a
// Create function.
const ClassInfo ZipComponent::kClass{"TZipComponent", &Component::kClass, kZipProperties,
                                     nullptr};
const ClassInfo TQELzip::kClass{"TQELzip", &ZipComponent::kClass, kZipperProperties,
                                &TQELzip::Create};
const ClassInfo TQELUnZip::kClass{"TQELUnZip", &ZipComponent::kClass, kUnzipperProperties,
                                  &TQELUnZip::Create};

ZipComponent::ZipComponent(Component* owner, bool creates, const char* noNameText)
    : NonVisualComponent(owner), creates_(creates), noNameText_(noNameText)
{
}

// A zipper may name an archive that does not exist yet, so it resolves through ResolveNewPath. A
// name that cannot be resolved gives an empty path, which both callers test for.
std::filesystem::path ZipComponent::Resolved() const
{
    const std::string name = To1252(fileName_);
    return (creates_ ? ResolveNewPath(name) : ResolvePath(name)).value_or(std::filesystem::path());
}

// The name is kept even when the check fails: the failure only sets the error properties, and a
// later command resolves the name afresh.
void ZipComponent::SetFileName(const QString& name)
{
    fileName_ = name;
    const std::filesystem::path path = Resolved();
    if (path.empty() || !CanOpenZip(path, creates_))
        SetError(-2, {}, QStringLiteral("OPENING"), QStringLiteral("ZIP FILE NAME"));
}

// The two failures differ: with no name set, -1 is recorded and the empty result makes the command
// do nothing, while a name that does not resolve throws ZipError with -2.
std::filesystem::path ZipComponent::ArchiveToOpen()
{
    if (fileName_.isEmpty()) {
        SetError(-1, {}, QStringLiteral("OPENING"), QString::fromLatin1(noNameText_));
        return {};
    }
    const std::filesystem::path path = Resolved();
    if (path.empty()) throw ZipError("Cannot open " + To1252(fileName_), -2);
    return path;
}

// Runs once for each failed item and overwrites all four values, so after several failures in one
// command the last one remains.
void ZipComponent::ItemFailed(const ZipItemFailure& failure)
{
    errCode_ = failure.code;
    errItem_ = QStringFrom1252(failure.item);
    errType_ = QString::fromLatin1(kOperationTexts[static_cast<std::size_t>(failure.operation)]);
    errClass_ = QString::fromLatin1(kClassTexts[static_cast<std::size_t>(failure.errorClass)]);
}

void ZipComponent::SetError(int32_t code, const QString& item, const QString& type,
                            const QString& cls)
{
    errCode_ = code;
    errItem_ = item;
    errType_ = type;
    errClass_ = cls;
}

Component* TQELzip::Create(Component* owner)
{
    return new TQELzip(owner);
}

TQELzip::TQELzip(Component* owner) : ZipComponent(owner, true, "NO ZIP FILE NAME") { }

void TQELzip::SetAddToZipFile(const QString& mask)
{
    const std::filesystem::path archive = ArchiveToOpen();
    if (archive.empty()) return;
    // The callback may capture this because AddToZip calls it only while running and does not keep
    // it.
    AddToZip(archive, To1252(mask), [this](const ZipItemFailure& f) { ItemFailed(f); });
}

Component* TQELUnZip::Create(Component* owner)
{
    return new TQELUnZip(owner);
}

TQELUnZip::TQELUnZip(Component* owner) : ZipComponent(owner, false, "NO ZIP FILENAME") { }

void TQELUnZip::SetExtractFromZip(const QString& mask)
{
    const std::filesystem::path archive = ArchiveToOpen();
    if (archive.empty()) return;
    // The target is the folder part of the resolved archive path, so any folder written in the
    // mask has no influence on where files go.
    ExtractFromZip(archive, To1252(mask), archive.parent_path(),
                   [this](const ZipItemFailure& f) { ItemFailed(f); });
}

}  // namespace qel::ui
