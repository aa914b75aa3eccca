// Form-file bytes of either form. See form_stream.h.
#include "forms/stream/form_stream.h"

#include "forms/stream/binary_form.h"
#include "forms/stream/text_form.h"

namespace qel::forms {

// Refuses by size before looking at a byte, then lets the leading bytes choose the reader; a
// damaged binary form ends in its error, without a second try as text.
bool ReadFormStream(std::span<const uint8_t> bytes, FormNode& root, QString& error)
{
    if (bytes.size() > kMaxFormFileSize) {
        error = QStringLiteral("the form is larger than %1 bytes").arg(kMaxFormFileSize);
        return false;
    }
    if (IsBinaryForm(bytes)) return ReadBinaryForm(bytes, root, error);
    return ReadTextForm(DecodeFormText(bytes), root, error);
}

}  // namespace qel::forms
