// Every window-message number the runtime posts or handles, in one place.
//
// Stored programs, designed forms and the other runtimes on a data folder depend on these
// exact values, so an entry never changes. The posted-message queue carries them
// (platform/message_queue.h); the components' own messages reach their targets through
// platform/component_messages.h.
#pragma once

#include <cstdint>

namespace qel {

// ---- The system's messages -------------------------------------------------------------

inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_KEYFIRST = 0x0100;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_KEYLAST = 0x0108;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
// Opens (wParam 1) or closes (0) a combo box's list.
inline constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;
inline constexpr uint32_t WM_USER = 0x0400;

// ---- The runtime's own messages --------------------------------------------------------

// To a program's form.
inline constexpr uint32_t UM_ENDPROGRAM = 2025;
inline constexpr uint32_t UM_FIELDPRE = 2026;
inline constexpr uint32_t UM_RUNTRAP = 2027;
inline constexpr uint32_t UM_CHAINPROGRAM = 2028;
// To a program's main form when it is maximized; it has no effect.
inline constexpr uint32_t UM_MAINMAXIMIZED = 2029;
inline constexpr uint32_t UM_REFRESHFORM = 2030;
inline constexpr uint32_t UM_RUNLABEL = 2031;
inline constexpr uint32_t UM_POPUPMENU = 2032;

// From data-entry controls to their form, with screen coordinates.
inline constexpr uint32_t UM_CTLMOUSEMOVE = 2104;
inline constexpr uint32_t UM_CTLLBUTTONDOWN = 2105;
inline constexpr uint32_t UM_CTLRBUTTONDOWN = 2106;
inline constexpr uint32_t UM_CTLLBUTTONUP = 2107;
inline constexpr uint32_t UM_CTLRBUTTONUP = 2108;

// To the main window.
inline constexpr uint32_t UM_RUNDFLTPRG = 3025;
inline constexpr uint32_t UM_EXITALL = 3026;

// Inside the data grid.
inline constexpr uint32_t UM_GRIDGOTOLAST = 4025;
inline constexpr uint32_t UM_GRIDRUNTRAP = 4026;
inline constexpr uint32_t UM_GRIDGOTOROW = 4027;
inline constexpr uint32_t UM_GRIDFIRSTCOL = 4028;
inline constexpr uint32_t UM_GRIDGOTOCELL = 4029;
inline constexpr uint32_t UM_GRIDSCROLLBAR = 4030;
inline constexpr uint32_t UM_GRIDEDITCELL = 4031;
inline constexpr uint32_t UM_GRIDLASTCOL = 4032;
inline constexpr uint32_t UM_GRIDFOCUS = 4033;
inline constexpr uint32_t UM_GRIDNAVKEY = 4034;

// The collapsible task bar: its roll ended (wParam 1 collapsed, 0 expanded), and a grouped
// bar that expanded tells the others of its group (wParam the bar).
inline constexpr uint32_t UM_BARROLLED = WM_USER + 303;
inline constexpr uint32_t UM_BAREXPANDED = WM_USER + 304;

}  // namespace qel
