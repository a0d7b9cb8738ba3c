#pragma once

#include <QIcon>

// The program's icon, drawn for it as one scalable picture (the same file the installation puts
// into the icon theme for the desktop entry) and rendered at build time at the sizes that window
// frames, task bars and tray areas ask for. Window and tray icons take it from the application.
QIcon programIcon();
