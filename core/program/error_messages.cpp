// The install point of the numbered message texts.
#include "core/program/error_messages.h"

namespace qel {
namespace {

ErrorMessageSource* installed = nullptr;

}  // namespace

ErrorMessageSource* InstallErrorMessages(ErrorMessageSource* source) noexcept
{
    ErrorMessageSource* previous = installed;
    installed = source;
    return previous;
}

ErrorMessageSource* InstalledErrorMessages() noexcept
{
    return installed;
}

std::optional<std::string> ErrorMessageText(int number)
{
    if (!installed) return std::nullopt;
    return installed->Text(number);
}

}  // namespace qel
