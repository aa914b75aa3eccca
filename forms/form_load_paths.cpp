// Form files from the file-manager table or disk, their attached source, their position.
#include "forms/form_load_paths.h"

#include <optional>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/runtime/cipher.h"
#include "core/runtime/path_utils.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/date_time_format.h"
#include "core/vm/operands.h"
#include "forms/form_loader.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::forms {

namespace {

constexpr std::size_t kMarkerNameWidth = 14;
constexpr std::size_t kLabelNameMax = 32;

// A phrase number of 0 means the program has none and gives an empty phrase.
std::string FormPhrase(TPrgData& program)
{
    if (program.header.formPhrase == 0) return {};
    return ValueText(program, Operand{'C', program.header.formPhrase});
}

// The bytes of the form file kept in the file-manager table, deciphered when they must be.
std::optional<std::vector<uint8_t>> ReadStoredForm(std::string_view fileName, bool enciphered,
                                                   std::string_view phrase, QString& why)
{
    std::optional<ProgramStream> stored = Services().programs->FindProgramStream(fileName);
    if (!stored) {
        why = QStringLiteral("it is not in the file-manager table");
        return std::nullopt;
    }
    // Deciphering works in place on the stored bytes; a plain form goes through untouched.
    if (enciphered && !DecipherFormStream(stored->bytes, phrase)) {
        why = QStringLiteral("it cannot be deciphered");
        return std::nullopt;
    }
    return std::move(stored->bytes);
}

// The source the form carries, compiled into the program unless this version of the file
// already was.
bool CompileAttachedSource(TPrgData& program, TQELForm& form, const std::string& fileName)
{
    // Stored forms get one fixed date, so with the file manager in use the marker differs by file
    // name alone.
    const double date = Settings().fileMgrInUse ? kNoFileDateTime : FileDateTime(fileName);
    const std::string marker = FormFileMarkerName(fileName, date);
    // A marker tells that a compile was started, so true here does not promise that it succeeded.
    if (program.LabelNumber(marker) != 0) return true;
    LabelEntry entry;
    entry.name = marker;
    entry.position = 0;
    program.AddLabel(entry);
    TRTCompilerFull* compiler = Services().compiler;
    // The marker is already in the label table at this point, so a later load of the same form
    // returns true above even though no compiler was there.
    if (compiler == nullptr) return false;
    compiler->SourceList = SplitSourceLines(To1252(form.AttachedSourceCode()));
    return compiler->Compile(fileName);
}

}  // namespace

std::string FormFileMarkerName(std::string_view fileName, double fileDate)
{
    std::string name = UpperCase1252(FileBaseName(fileName));
    // Padding puts the date at a fixed column for short names: a base name of 10 characters gets 4
    // spaces, the date starts after 14, and 18 characters of it fit before the cut at 32. A base
    // name longer than 14 is not shortened here and leaves less room for the date.
    if (name.size() < kMarkerNameWidth) name.resize(kMarkerNameWidth, ' ');
    name += FormatDateTime("c", fileDate);
    if (name.size() > kLabelNameMax) name.resize(kLabelNameMax);
    return name;
}

// False has two meanings for the caller: the form could not be read or built, which has been
// reported in a box, or the form is loaded but its attached source did not compile.
bool LoadFormFile(std::string_view name, TQELForm& form)
{
    if (name.empty()) return true;
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return false;
    const bool enciphered = program->header.formsEnciphered != 0;
    const std::string phrase = FormPhrase(*program);
    std::string fileName;
    if (Settings().fileMgrInUse) {
        // The same extension rule as in ReadFormFile, applied here because the table is searched
        // by the finished name.
        fileName = ChangeFileExt(name, enciphered ? ".DCY" : ".DFM");
        QString why;
        const std::optional<std::vector<uint8_t>> bytes =
            ReadStoredForm(fileName, enciphered, phrase, why);
        if (!bytes) {
            ReportUnloadableForm(fileName, why);
            return false;
        }
        if (!LoadFormBytes(*bytes, fileName, form)) return false;
    } else {
        std::string why;
        const std::optional<std::vector<uint8_t>> bytes =
            ReadFormFile(name, enciphered, phrase, fileName, why);
        if (!bytes) {
            ReportUnloadableForm(fileName, QString::fromStdString(why));
            return false;
        }
        if (!LoadFormBytes(*bytes, fileName, form)) return false;
    }
    // Asked only after the load, when the form's properties have been set from the file.
    if (!form.SourceAttached()) return true;
    return CompileAttachedSource(*program, form, fileName);
}

TPosition PositionFromScreenPos(TQELForm& form)
{
    switch (form.ScreenPos()) {
    case TQELPos::tpDesigned: return TPosition::poDesigned;
    case TQELPos::tpScreenCenter: return TPosition::poScreenCenter;
    case TQELPos::tpDesktopCenter: return TPosition::poDesktopCenter;
    case TQELPos::tpMainFormCenter: return TPosition::poMainFormCenter;
    case TQELPos::tpSpecified:
        // The one case with a side effect: the form is moved here, and poDesigned then leaves it
        // where it was put.
        form.SetTop(form.SpecifiedTop());
        form.SetLeft(form.SpecifiedLeft());
        return TPosition::poDesigned;
    }
    // Reached only by a value outside the enumerators; it is treated as designed.
    return TPosition::poDesigned;
}

}  // namespace qel::forms
