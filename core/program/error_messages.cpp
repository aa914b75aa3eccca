// The numbered message texts, read from the source installed in the services.
#include "core/program/error_messages.h"

#include "core/shared/runtime_services.h"

namespace qel {

std::optional<std::string> ErrorMessageText(int number)
{
    ErrorMessageSource* const source = Services().errorMessages;
    if (source == nullptr) return std::nullopt;
    return source->Text(number);
}

}  // namespace qel
