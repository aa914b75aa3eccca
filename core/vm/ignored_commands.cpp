// Commands accepted and ignored: their statements run as no-ops, so old programs keep going.
#include "core/vm/ignored_commands.h"

namespace qel {

void CmdLIST() { }
void CmdDISPM() { }
void CmdINT() { }
void CmdAUTO_RUN() { }
void CmdMEM_PTR() { }
void CmdMEM_SPC() { }
void CmdPORT() { }

}  // namespace qel
