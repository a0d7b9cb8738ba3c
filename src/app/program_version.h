#pragma once

#include <QString>

// The program's version as the project's build description states it ("1.0.0").
QString programVersion();

// The version as the program tells it to a user, on the splash, in the About box and on the
// command line: major and minor number ("1.0"), with the stage letter of an unreleased version.
QString programVersionText();

// Gives the application its name, organisation and version. The version set here is the one
// that the command line, the About box and the CWOP packet's software tag read, so they cannot
// tell different numbers.
void installProgramIdentity();
