/*
 * Returns the build's version and its short text from the splash's version record, and registers
 * name, organisation domain and version with Qt.
 */
#include "program_version.h"

#include "splash_window.h"

#include <QCoreApplication>

QString programVersion()
{
    return QStringLiteral(CIRRULON_VERSION);
}

QString programVersionText()
{
    return shortVersionText(splash::versionRecord());
}

void installProgramIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("cirrulon"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("Pelorant.com"));
    QCoreApplication::setApplicationVersion(programVersion());
}
