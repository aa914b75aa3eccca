// Reads arbitrary bytes as a rich-text memo and takes its plain text, as the rich memo does
// to show a stored document. The memo's bytes are code page 1252 text; an input whose first
// byte is odd is taken as UTF-8 instead, so that letters and digits outside ASCII reach the
// control words. No character of the document gives more than one of the text, so the
// text is never longer than the document. Every input must be read without a crash, a leak
// or a sanitizer report.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/base/rtf_text.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const auto n = static_cast<qsizetype>(size - 1);
    const QString memo = data[0] & 1 ? QString::fromUtf8(bytes, n)
                                     : qel::QStringFrom1252(std::string(bytes, size - 1));
    (void)qel::ui::IsRtf(memo);
    const QString text = qel::ui::PlainTextOfRtf(memo);
    if (text.size() > memo.size()) std::abort();
    return 0;
}
