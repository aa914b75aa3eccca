// What a find calls of the layers beside it: the auto-save check of the saving layer and the
// reads of related files (REL).
//
// This layer has no auto-save and no relations of its own: the check saves nothing and no
// related file is read.
#include "core/program/program.h"
#include "data/manager/data_manager.h"

namespace qel::files {

void TBtrv::AutoSaveCheck(int32_t) { }

void TBtrv::RunRelations(TPrgData&) { }

}  // namespace qel::files
