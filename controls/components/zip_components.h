// TQELzip and TQELUnZip: a program adds files to an archive, or extracts them, by writing
// a file mask to AddToZipFile or ExtractFromZip after FileName.
//
// The four error properties tell the last failure and keep it until the next one: nothing
// clears them, so a later success leaves them. A failure of one item, an archive that
// cannot be opened and an operation without a file name are reported there only; any other
// failure of the archive throws ZipError to the writer of the property. An unzipper
// extracts into the archive's own folder and never outside it.
#pragma once

#include <filesystem>

#include "controls/base/non_visual.h"
#include "controls/components/zip_archive.h"

namespace qel::ui {

class ZipComponent : public NonVisualComponent {
public:
    static const ClassInfo kClass;

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& name);
    int32_t ErrCode() const { return errCode_; }
    QString ErrItem() const { return errItem_; }
    QString ErrType() const { return errType_; }
    QString ErrClass() const { return errClass_; }
    // What the command properties read as.
    QString RuntimeOnly() const { return QStringLiteral("Runtime Only Property"); }

protected:
    ZipComponent(Component* owner, bool creates, const char* noNameText);

    // The archive to open now, from the kept name; empty (after reporting) when there is none.
    std::filesystem::path ArchiveToOpen();
    void ItemFailed(const ZipItemFailure& failure);

private:
    void SetError(int32_t code, const QString& item, const QString& type, const QString& cls);
    std::filesystem::path Resolved() const;

    QString fileName_;
    bool creates_;
    const char* noNameText_;
    int32_t errCode_ = 0;
    QString errItem_, errType_, errClass_;
};

class TQELzip : public ZipComponent {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELzip(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    void SetAddToZipFile(const QString& mask);
};

class TQELUnZip : public ZipComponent {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELUnZip(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    void SetExtractFromZip(const QString& mask);
};

}  // namespace qel::ui
