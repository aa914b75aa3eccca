// Reads arbitrary bytes as a message a POP3 server handed over, the way EMAIL reads mail:
// parsed into sender, subject, date, text parts and attachments, and each attachment's name
// cut to the base name it may be saved under. Parsing must never fail or read outside the
// bytes, and no name that survives may hold a folder, a control byte or be "." or
// "..", since saving under it would write outside the attachment folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mail/attachment_files.h"
#include "platform/mail/mime_message.h"

namespace {

bool SafeToSaveUnder(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qel::mail::ReceivedMessage message = qel::mail::ParseMessage(bytes);
    for (const qel::mail::ReceivedAttachment& attachment : message.attachments) {
        const std::optional<std::string> name = qel::mail::SafeAttachmentName(attachment.fileName);
        if (name && !SafeToSaveUnder(*name)) std::abort();
    }
    for (const std::string& text : {message.from, message.subject}) {
        const std::string header = qel::mail::HeaderSafe(text);
        if (header.find_first_of("\r\n") != std::string::npos) std::abort();
    }
    return 0;
}
