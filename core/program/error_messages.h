// The numbered message texts of run-time reports. The texts live in the data dictionary's
// ERRMSG table, which the data-file manager reads; the core reaches them only through this
// interface, so the error routines do not depend on the data layer.
//
// Invariants: at most one source is installed at a time, as `Services().errorMessages`, and
// it is not owned there (the dictionary installs itself when it opens and puts back what it
// replaced when it closes). With none installed every number is missing, which the error
// routines report as such.
#pragma once

#include <optional>
#include <string>

namespace qel {

class ErrorMessageSource {
public:
    virtual ~ErrorMessageSource() = default;
    // The text of message `number` as stored (cp1252, line breaks as stored, trailing blanks
    // not yet removed); nothing when the table has no such record.
    virtual std::optional<std::string> Text(int number) = 0;
};

// The text of `number` from the installed source; nothing when no source is installed or it
// has no such record.
std::optional<std::string> ErrorMessageText(int number);

}  // namespace qel
