#include "program_version.h"

#include <QCoreApplication>

QString programVersion()
{
    return QStringLiteral(CIRRULON_VERSION);
}

void installProgramIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("cirrulon"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("Pelorant.com"));
    QCoreApplication::setApplicationVersion(programVersion());
}
