// A form's placement in the settings store. See form_placement.h.
#include "forms/form_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/settings_store.h"

namespace qel::forms {
namespace {

// Stores a form's bounds under a key built from its program's and its own name, and puts them back
// when the form asks for it. Saving and restoring share that key and the same eight-byte form of
// RememberSizeDate, which works as a stamp: bounds saved under another date are refused. Accepted
// bounds are fitted to a screen before the form gets them.
constexpr std::string_view kPlacementRoot = "Software\\Dunvale\\QEL Pro\\Form Loc Size Storage\\";

std::array<uint8_t, 8> DateTimeBytes(double value)
{
    std::array<uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), &value, bytes.size());
    return bytes;
}

// The bounds moved and cut so that the whole form lies in the screen's available area.
QRect OnScreen(QRect bounds)
{
    // The form's centre picks the screen. A centre on no screen falls back to the primary one, and
    // with no screen at all the bounds stay unchanged.
    const QScreen* screen = QGuiApplication::screenAt(bounds.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return bounds;
    const QRect area = screen->availableGeometry();
    bounds.setWidth(std::min(bounds.width(), area.width()));
    bounds.setHeight(std::min(bounds.height(), area.height()));
    // The size is cut first because std::clamp needs a lower limit not above the upper one.
    // QRect's right edge is left + width - 1, hence the + 1: in an area from 0 to 1919, a form 800
    // wide can start at 1120 at most.
    bounds.moveLeft(std::clamp(bounds.left(), area.left(), area.right() - bounds.width() + 1));
    bounds.moveTop(std::clamp(bounds.top(), area.top(), area.bottom() - bounds.height() + 1));
    return bounds;
}

}  // namespace

std::string FormPlacementKey(const TQELForm& form)
{
    return std::string(kPlacementRoot) + To1252(form.ProgramName()) + "-" + To1252(form.FormName()) +
           "\\";
}

void SaveFormPlacement(const TQELForm& form)
{
    SettingsStore store;
    const std::string key = FormPlacementKey(form);
    store.createKey(key);
    store.writeInteger(key, "Top", form.Top());
    store.writeInteger(key, "Left", form.Left());
    store.writeInteger(key, "Width", form.Width());
    store.writeInteger(key, "Height", form.Height());
    store.writeBinary(key, "DateTime", DateTimeBytes(form.RememberSizeDate()));
}

bool RestoreFormPlacement(TQELForm& form)
{
    bool restored = false;
    if (form.RememberSize()) {
        const SettingsStore store;
        const std::string key = FormPlacementKey(form);
        const std::optional<int32_t> top = store.readDword(key, "Top");
        const std::optional<int32_t> left = store.readDword(key, "Left");
        const std::optional<int32_t> width = store.readDword(key, "Width");
        const std::optional<int32_t> height = store.readDword(key, "Height");
        const std::optional<std::vector<uint8_t>> saved = store.readBinary(key, "DateTime");
        const std::array<uint8_t, 8> date = DateTimeBytes(form.RememberSizeDate());
        // The four-iterator std::equal also rejects a stored date of another length.
        if (!top || !left || !width || !height || !saved ||
            !std::equal(saved->begin(), saved->end(), date.begin(), date.end()))
            return false;
        const QRect bounds = OnScreen(QRect(*left, *top, std::max(*width, 1), std::max(*height, 1)));
        form.SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
        restored = true;
    }
    if (form.AutoReSize()) form.SetResizerActive(true);
    return restored;
}

}  // namespace qel::forms
