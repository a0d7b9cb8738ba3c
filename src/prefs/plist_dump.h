#pragma once

#include <QString>

#include <functional>

class plist;

// The clipboard the dumps write to. The store links no GUI, so the application hands in the
// desktop clipboard; until it does, a text kept in the process stands in for it.
namespace plistClipboard {
void setAccess(std::function<QString()> read, std::function<void(const QString &)> write);
QString text();
void setText(const QString &text);
} // namespace plistClipboard

// Replaces the clipboard's text with the listing of the whole file: its header lines, the root's
// listing and the closing lines, each line ended by a carriage return.
void Dump(const plist &file);
