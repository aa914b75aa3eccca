/*
 * Holds the one shared settings object, built on first use.
 */
#include "core/values/locale_settings.h"

namespace qel {

LocaleSettings& Locale()
{
    static LocaleSettings settings;
    return settings;
}

}  // namespace qel
