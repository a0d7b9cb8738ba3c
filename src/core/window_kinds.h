#pragma once

#include <cstddef>
#include <iterator>

// The kinds of window, in the order of their rows in window_kinds.def: the order in which the
// open windows hear news.
enum class WindowKind {
#define CIRRULON_WINDOW_KIND(kind) kind,
#define CIRRULON_TRACKED_KIND(kind) kind,
#include "window_kinds.def"
};

// Every kind in that order.
inline constexpr WindowKind kWindowKinds[] = {
#define CIRRULON_WINDOW_KIND(kind) WindowKind::kind,
#define CIRRULON_TRACKED_KIND(kind) WindowKind::kind,
#include "window_kinds.def"
};
inline constexpr std::size_t kWindowKindCount = std::size(kWindowKinds);
