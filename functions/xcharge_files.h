// The files through which the runtime talks to the card-payment software: one-line requests
// that it drops into the transaction folder, and the answer files the software writes back
// beside them. Internal to functions/.
//
// Invariants:
//  - A request is made under a fresh temporary name "QEL" + six hexadecimal digits + ".TMP",
//    created exclusively and readable by its owner only, and carries its ".REQ" name only
//    once it is whole (written, synced, closed, then renamed, which is atomic). No request
//    takes a name whose ".REQ" or ".ANS" is already there, so a stale answer never answers a
//    new request.
//  - A temporary file that could not be written or renamed is removed.
//  - A line never holds a value that could shift its fields: a field with a double quote,
//    CR or LF is refused before anything is written.
//  - Nothing here writes requests, answers or their names to a log or the trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// True when every field can stand between double quotes without ending them or the line.
bool RequestFieldsFit(std::span<const std::string> fields);

// The request line: the code and each field in double quotes, commas between, CR LF.
std::string RequestLine(std::string_view code, std::span<const std::string> fields);

struct RequestFile {
    std::filesystem::path temporary;  // the "QEL….TMP" name taken; empty when none was
    bool delivered = false;           // renamed to ".REQ"
};

// Writes the line as a new request in `folder`.
RequestFile WriteRequestFile(const std::filesystem::path& folder, std::string_view line);

// The answer file of a request: its temporary name with the extension ".ANS".
std::filesystem::path AnswerFileOf(const std::filesystem::path& request);

// The bytes of the answer file, nothing when there is none or it cannot be read.
std::optional<std::string> ReadAnswerFile(const std::filesystem::path& answer);

}  // namespace qel
