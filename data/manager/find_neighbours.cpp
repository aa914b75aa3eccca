// What a find calls of the layers beside it: the auto-save check of the saving layer and
// the reads of text files (the reads of related files are in relations.cpp).
//
// This layer has no saving and no text-file reads of its own: the check saves nothing, and
// a text file's find fails with the general failure status, so nothing is ever taken for a
// record that was not read.
#include "core/program/program.h"
#include "data/manager/data_manager.h"

namespace qel::files {

void TBtrv::AutoSaveCheck(int32_t) { }

int32_t TBtrv::ReadTextRecord(int32_t, char)
{
    return kStatusFailure;
}

}  // namespace qel::files
