// Property lines of a form file's text. See form_text.h.
#include "controls/base/form_text.h"

#include "forms/stream/text_form.h"

namespace qel::ui {

QString WriteFormProperties(const Persistent& object, int indent)
{
    return forms::WriteTextProperties(CollectFormProperties(object), indent);
}

FormReadResult ReadFormProperties(Persistent& object, QStringView text)
{
    std::vector<forms::FormProperty> lines;
    QString textError;
    const bool whole = forms::ReadTextProperties(text, lines, textError);
    // The lines before a text error are set, as a reader that sets each line as it goes.
    FormApplyResult applied;
    ApplyFormProperties(object, lines, false, applied);
    FormReadResult result;
    result.error = applied.error.isEmpty() && !whole ? textError : applied.error;
    result.references = std::move(applied.references);
    return result;
}

}  // namespace qel::ui
