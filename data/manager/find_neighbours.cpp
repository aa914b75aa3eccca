// What a find calls of the layers beside it: the reads of related files (REL), and the
// reads of text files.
//
// This layer has no relations and no text-file reads of its own: no related file is read,
// and a text file's find fails with the general failure status, so nothing is ever taken
// for a record that was not read.
#include "core/program/program.h"
#include "data/manager/data_manager.h"

namespace qel::files {

void TBtrv::RunRelations(TPrgData&) { }

int32_t TBtrv::ReadTextRecord(int32_t, char)
{
    return kStatusFailure;
}

}  // namespace qel::files
