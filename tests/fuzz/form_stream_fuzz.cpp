// Reads arbitrary bytes as a form file the way the form loader does, in whichever form they
// begin as (binary, with or without the resource header, or text). Form files come from
// outside, so every input must be read to its end or refused, within the stream's limits.
// A tree that is read must write in the text form and read back equal, and, where the
// binary form can hold it, the same through the binary form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "forms/stream/binary_form.h"
#include "forms/stream/form_stream.h"
#include "forms/stream/text_form.h"

namespace fm = qel::forms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fm::FormNode tree;
    QString error;
    if (!fm::ReadFormStream(std::span(data, size), tree, error)) {
        if (error.isEmpty()) std::abort();
        return 0;
    }
    fm::FormNode back;
    if (!fm::ReadTextForm(fm::WriteTextForm(tree), back, error) || !(back == tree)) std::abort();
    if (const auto bytes = fm::WriteBinaryForm(tree, error)) {
        fm::FormNode again;
        if (!fm::ReadBinaryForm(*bytes, again, error) || !(again == tree)) std::abort();
    }
    return 0;
}
