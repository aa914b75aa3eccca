/*
 * One process-wide settings object, built on the first Locale() call.
 */
#include "core/locale_settings.h"

namespace qel {

LocaleSettings& Locale()
{
    static LocaleSettings settings;
    return settings;
}

}  // namespace qel
