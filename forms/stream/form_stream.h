// A form file's bytes in either form: which form they are, and the tree they hold.
//
// Invariants: bytes that begin as a binary form are read as one and never as text; any
// other bytes are read as text. Nothing larger than kMaxFormFileSize is read.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "forms/stream/form_tree.h"

namespace qel::forms {

// False with the error when the bytes hold no form.
bool ReadFormStream(std::span<const uint8_t> bytes, FormNode& root, QString& error);

}  // namespace qel::forms
