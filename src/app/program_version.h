#pragma once

#include <QString>

// The program's version as the project's build description states it ("1.0.0").
QString programVersion();

// Gives the application its name, organisation and version. The version set here is the one
// that the command line, the About box and the CWOP packet's software tag read, so they cannot
// tell different numbers.
void installProgramIdentity();
