// Form and report binding at compile time: the designed forms and report templates a source
// names (#WINFORM, #WINREPORT) are read only to register the fields their controls and
// data-aware objects are bound to, so that those fields exist (from the dictionary or as new
// fields) and go through the field allocation, and to compile the forms' valid expressions,
// so that a bad one is reported at the directive's line.
//
// Invariants:
//  - A form file is read through the form-file stream (forms/stream/) into its tree and
//    walked there; nothing is made of it, so a compile needs no screen. A report template is
//    read by the reader the reports layer gives (CompilerReportReader); without one its
//    fields are not registered.
//  - Nothing read is kept. A valid expression's code goes into the program like any other,
//    but nothing refers to it: the form a run loads compiles its own.
//  - A form or template that cannot be read or deciphered registers nothing and leaves
//    FORCERWN as it was; only a file that was read sets it.
//  - In file-manager mode a form is taken from the table's entry of its own name.
#include <algorithm>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "forms/stream/form_stream.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

// The entry-control classes whose valid expression is compiled here.
constexpr std::string_view kValidExprClasses[] = {
    "TQELNumEnter", "TQELENTER",    "TQELComboBox", "TQELComboEnter",
    "TQELDateEdit", "TQELCalcEdit", "TQELTimeEdit",
};

bool HasValidExpr(const QString& className)
{
    const std::string name = To1252(className);
    return std::any_of(std::begin(kValidExprClasses), std::end(kValidExprClasses),
                       [&](std::string_view c) { return EqualNoCase1252(name, c); });
}

// A text property of the object, or of a collection item; empty when it has none.
std::string TextProperty(const std::vector<forms::FormProperty>& properties, const char* name)
{
    for (const forms::FormProperty& p : properties)
        if (p.value.kind == forms::ValueKind::String &&
            p.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return To1252(p.value.text);
    return {};
}

const forms::FormValue* CollectionProperty(const forms::FormNode& node, const char* name)
{
    for (const forms::FormProperty& p : node.properties)
        if (p.value.kind == forms::ValueKind::Collection &&
            p.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &p.value;
    return nullptr;
}

}  // namespace

std::optional<std::vector<uint8_t>> TRTCompilerFull::ReadBoundFile(const std::string& fileName,
                                                                   bool fromFileManager)
{
    if (fromFileManager && Settings().fileMgrInUse) {
        std::optional<ProgramStream> stream = Services().programs->FindProgramStream(fileName);
        if (!stream) return std::nullopt;
        return std::move(stream->bytes);
    }
    // A name without a folder is looked for in the source path, which is the current folder.
    const std::optional<std::filesystem::path> path = ResolvePath(fileName);
    if (!path) return std::nullopt;
    std::string why;
    return ReadInputFile(*path, forms::kMaxFormFileSize, why);
}

void TRTCompilerFull::BindFormFile(std::string_view name)
{
    const std::string trimmed = TrimBlanks(name);
    std::string fileName;
    if (formsEncrypted)
        fileName = ChangeFileExt(trimmed, ".DCY");
    else
        fileName =
            UpperCase1252(trimmed).find(".DFM") == std::string::npos ? trimmed + ".DFM" : trimmed;

    std::optional<std::vector<uint8_t>> bytes = ReadBoundFile(fileName, true);
    if (bytes && formsEncrypted && !DecipherFormStream(*bytes, formsPhrase)) {
        if (std::string problem = CipherKeysProblem(); !problem.empty()) RunWarning(problem);
        bytes.reset();
    }
    forms::FormNode root;
    QString error;
    if (!bytes || !forms::ReadFormStream(*bytes, root, error)) {
        ReportError("Unable to load form: ", fileName);
        return;
    }
    BindFormComponents(root.children);
    forcerwn = true;
}

void TRTCompilerFull::BindFormComponents(const std::vector<forms::FormNode>& components)
{
    // Component order is stream order: a component before the ones placed in it.
    for (const forms::FormNode& node : components) {
        if (abort) return;
        RegisterScreenField(TextProperty(node.properties, "FieldName"));
        if (HasValidExpr(node.className))
            CompileValidExpr(TextProperty(node.properties, "ValidExpr"));
        if (node.className.compare(QLatin1String("TQELDataGrid"), Qt::CaseInsensitive) == 0) {
            if (const forms::FormValue* columns = CollectionProperty(node, "Columns")) {
                for (const forms::FormItem& column : columns->items) {
                    RegisterScreenField(TextProperty(column.properties, "FieldName"));
                    CompileValidExpr(TextProperty(column.properties, "ValidExpr"));
                }
            }
        }
        BindFormComponents(node.children);
    }
}

void TRTCompilerFull::CompileValidExpr(std::string_view text)
{
    if (text.empty()) return;
    const std::string upper = UpperCase1252(text);
    if (CompileExpr(upper).type == 0)
        ReportError("Error while compiling Valid Expression: ", upper);
}

void TRTCompilerFull::RegisterScreenField(std::string_view text)
{
    const std::string whole = UpperCase1252(TrimBlanks(text));
    if (whole.empty() || whole == "NONE") return;
    const std::size_t open = whole.find('[');
    const std::string field = open == std::string::npos ? whole : whole.substr(0, open);
    const std::string element = open == std::string::npos || whole.size() < open + 2
                                    ? std::string()
                                    : whole.substr(open + 1, whole.size() - open - 2);

    if (field.empty()) return;
    const int32_t index = FieldNumber(field, 0);
    if (element.empty()) return;
    if (element[0] < '1' || element[0] > '9') {
        FieldNumber(element, 0);
        return;
    }
    int64_t number = 0;
    for (const char c : element) {
        if (c < '0' || c > '9' || number > INT32_MAX) {
            ReportError("If you specify a numeric value as the array specifier in a screen field "
                        "it must be a legal integer value: ",
                        whole);
            return;
        }
        number = number * 10 + (c - '0');
    }
    TFieldEntry entry;
    if (index >= 0 && program != nullptr && program->GetFieldEntryAt(index, entry) &&
        entry.type != 0 && entry.elemCount < number)
        ReportError("The array element specified in a screen field is greater than the maximum "
                    "number of elements for the field: ",
                    whole);
}

void TRTCompilerFull::BindReportFile(std::string_view name)
{
    const std::string fileName = ChangeFileExt(TrimBlanks(name), ".RTM");
    const std::optional<std::vector<uint8_t>> bytes = ReadBoundFile(fileName, false);
    std::optional<std::vector<std::string>> fields;
    if (bytes)
        fields = reportReader_ != nullptr ? reportReader_->DataFields(*bytes)
                                          : std::vector<std::string>();
    if (!fields) {
        ReportError("The Report File Name could not be found: ", fileName);
        return;
    }
    for (const std::string& dataField : *fields) {
        if (abort) return;
        std::string upper = UpperCase1252(dataField);
        // A display format in braces follows the field's name.
        if (const std::size_t brace = upper.find('{'); brace != std::string::npos) {
            upper.resize(brace);
            while (!upper.empty() && upper.back() == ' ') upper.pop_back();
        }
        RegisterScreenField(upper);
    }
    forcerwn = true;
}

}  // namespace qel
