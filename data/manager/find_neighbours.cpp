// What a find calls of the saving layer beside it: the auto-save check (the reads of
// related files are in relations.cpp, text files in text_files.cpp).
//
// This layer has no auto-save of its own: the check saves nothing.
#include "core/program/program.h"
#include "data/manager/data_manager.h"

namespace qel::files {

void TBtrv::AutoSaveCheck(int32_t) { }

}  // namespace qel::files
