// File-name helpers on Windows-style names, and the few that touch the file system.
//
// Names are cp1252 byte strings in the Windows form that programs use ("C:\DATA\X.TXT");
// "\" and "/" are both separators, as everywhere in the runtime. The routines that touch a
// file resolve the name through the platform path layer first, so case and separators never
// decide whether a file is found.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

// The path with a trailing "\" (kept when it already ends in a separator); "" stays "".
std::string AddBackslash(std::string_view path);

// The folder that stands for the Windows system folder, with a trailing separator: the
// environment variable QELPRO_SYSTEM_DIR when set and not empty, else "/etc/qelpro".
std::string SystemDirPath();

// What FileDateTime answers for a file that does not exist.
inline constexpr double kNoFileDateTime = 2147483647.0;

// The file's last-modified local date-time (days since 30 December 1899, whole seconds);
// kNoFileDateTime when the name resolves to no file.
double FileDateTime(std::string_view fileName);

// A name "<base without trailing blanks><random run>.<ext>" whose file did not exist and has
// now been created, empty, by this call: the run grows by one random character from 0..9 and
// A..Z each time the name is taken. Because the file is created exclusively, two callers
// never get the same name. "" when no file can be created there (a missing folder, no right
// to write).
std::string UniqueFileName(std::string_view base, std::string_view ext);

// The name made absolute, as a program means it: a relative name is taken against the data
// folder, which is the runtime's current folder ("\X" and "C:X" stay as they are, since the
// path layer gives them their drive). Never cut: a name is used whole or not at all.
std::string AbsoluteFileName(std::string_view name);

// The part after the last ":" or separator up to the first "." after it.
std::string FileBaseName(std::string_view fileName);
// The text after the last "." when that "." follows the last ":" or separator; else "".
std::string FileExtOnly(std::string_view fileName);

// Appends "\" unless the path is empty, already ends in "\" or has reached `maximum`
// characters (the size of the field it lives in).
void AppendPathDelim(std::string& path, std::size_t maximum);

// "NAME[12]": the text between the first "[" and the last character ("12"); "" without "[".
std::string ArrayIndexText(std::string_view name);
// "NAME[12]": the text before the first "[" ("NAME"); the whole name without "[".
std::string ArrayBaseName(std::string_view name);

// The runtime's own file-name match, kept as programs know it. Both are walked from the
// start: equal characters and "?" match one character; at the first difference the answer
// is whether the pattern has "*" there; when one runs out, whether both ran out together.
// So "*" stands for any non-empty rest rather than for any run: "A*" matches "AB" and even
// "AXYZ" for "A*B", but not "A"; "*" does not match ""; and characters after a deciding
// "*" are never looked at. Case counts.
bool WildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace qel
