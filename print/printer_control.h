// The printer control codes: the runtime's table of named code strings, loaded from a
// printer control file (".CTL"), and sending a code or a list of code bytes to where the
// program's printing goes.
//
// Invariants:
//  - The table is shared by every program; a file fills it from entry 1 and leaves the
//    entries after the file's last record as they were.
//  - A file is read only up to the table's size, so no file, however long, reaches past it.
//  - An entry sends at most its 10 stored bytes, whatever count it claims.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/program/operand.h"

namespace qel {

class TPrgData;

inline constexpr std::size_t kPrinterCodeEntries = 100;
inline constexpr std::size_t kPrinterCodeEntrySize = 16;
inline constexpr std::size_t kPrinterCodeBytes = 10;
inline constexpr std::size_t kMaxCodeListBytes = 253;

using PrinterControlEntry = std::array<uint8_t, kPrinterCodeEntrySize>;
using PrinterControlTable = std::array<PrinterControlEntry, kPrinterCodeEntries>;

// The runtime's one table (empty at start).
PrinterControlTable& PrinterControls();

// Loads the control file of `name` (its extension becomes ".CTL"); warning 129 and false
// when there is none.
bool LoadPrinterControlFile(std::string_view name);

// The code bytes of the first entry named `name` (blanks around the stored name do not
// count; case does); nullopt for a name no entry has.
std::optional<std::string> FindPrinterCode(std::string_view name);

// A code list (when `list` is given) or the named code, to the program's destination.
void SendPrinterCode(TPrgData& program, Operand list, std::string_view name);

}  // namespace qel
