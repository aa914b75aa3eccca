// The process-wide runtime settings record.
#include "core/shared/runtime_settings.h"

namespace qel {

RuntimeSettings& Settings()
{
    static RuntimeSettings settings;
    return settings;
}

}  // namespace qel
