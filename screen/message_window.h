// The message window at the bottom of the character screen and the F1 help of a field entry.
//
// Invariants:
//  - Message text is wrapped by characters (the screen font is fixed-pitch): lines break at
//    blanks, a word longer than a line is cut, and no line passes 58 characters.
//  - The message window always lies on the screen, whatever the number of lines; when it
//    waits (for a key or a time) the screen is restored to what it was before it.
//  - The field help never reports an error: with nothing defined it says so in a box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel {
class TPrgData;
}

namespace qel::screen {

inline constexpr int kMessageWrapWidth = 58;
inline constexpr std::string_view kNoHelpText = "No help available for this field.";
inline constexpr std::string_view kHelpCaption = "Help";

std::vector<std::string> WrapMessageText(std::string_view text, int width = kMessageWrapWidth);

// Shows `text` in a bordered, shadowed window centred at the screen's bottom: until a key
// with `waitForKey`, else for `milliseconds` when above 0, else it stays.
void ShowMessageWindow(TPrgData& program, std::string_view text, bool waitForKey,
                       int milliseconds);

// F1 during an entry: the running ENTER's HELP text, expression or label, the F1 gosub trap,
// or the box that says no help is defined.
void ShowFieldHelp(TPrgData& program);

}  // namespace qel::screen
