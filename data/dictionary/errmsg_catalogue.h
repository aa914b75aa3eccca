// The default texts of the ERRMSG table: one for every message number the runtime reports
// (warnings, fatal errors, the data-file manager's questions and the month names), written
// into a new dictionary by the builder. An installation may change any text in its own
// dictionary; the numbers are fixed.
//
// Conventions of the texts: "@" marks where a name goes (a named warning drops the "@" and
// the character after it, so a mark that ends a sentence comes last in its text); "\n" (the
// two characters) stands for a line break. No text is longer than an ERRMSG record holds.
#pragma once

#include <span>
#include <string_view>

namespace qel::dict {

struct CatalogueMessage {
    int number;
    std::string_view text;
};

// In ascending order of number, each number once.
std::span<const CatalogueMessage> DefaultMessages();

}  // namespace qel::dict
