// The compiler's reader of report templates (#WINREPORT), on the reports layer's template
// reader: a template's bytes, in either stream form, into the data fields its data objects
// are bound to, for the compiler to register.
//
// Invariants:
//  - The bytes are read only through ReadReportTemplateBytes, so its bounds hold here, and
//    nothing read is kept past the call.
//  - The fields are the DataField of every DB text, DB barcode and DB image object, band by
//    band and object by object (a region's objects in its place), a sub-report whose Tag is
//    not 0 walked where it stands; texts as the template gives them, empty ones included.
#pragma once

#include "compiler/rt_compiler.h"

namespace qel {

class ReportFieldReader final : public CompilerReportReader {
public:
    std::optional<std::vector<std::string>> DataFields(std::span<const uint8_t> bytes) override;
};

}  // namespace qel
