#pragma once

#include <cstddef>
#include <iterator>

// The kinds of window, in the order of their rows in window_kinds.def: the order in which the
// open windows hear news.
enum class WindowKind {
#define CIRRULON_WINDOW_KIND(kind, ...) kind,
#define CIRRULON_TRACKED_KIND(kind) kind,
#include "window_kinds.def"
};

// A kind's row of window_kinds.def. Kinds without a Window-menu item have a null item and no
// places.
struct WindowKindRow
{
    WindowKind kind;
    const char *menuItem;
    const char *menuNoun;
    const char *shortcut;
    const char *debugText;
    int menuPlace;
    int handlerPlace;
    int frontPlace;
};

// Every kind's row, indexed by the kind.
inline constexpr WindowKindRow kWindowKinds[] = {
#define CIRRULON_WINDOW_KIND(kind, item, noun, shortcut, debugText, menuPlace, handlerPlace, \
                             frontPlace) \
    {WindowKind::kind, item, noun, shortcut, debugText, menuPlace, handlerPlace, frontPlace},
#define CIRRULON_TRACKED_KIND(kind) {WindowKind::kind, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
#include "window_kinds.def"
};
inline constexpr std::size_t kWindowKindCount = std::size(kWindowKinds);

constexpr const WindowKindRow &windowKindRow(WindowKind kind)
{
    return kWindowKinds[static_cast<std::size_t>(kind)];
}
