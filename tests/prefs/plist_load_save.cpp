// Loads each preferences file named on the command line and saves it in place, as the program
// does at start and quit, so outside tools can check what a round trip through the store keeps.
// Exit status 1 when a file reported an error.
#include "plist.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        plist prefs(QString::fromLocal8Bit(argv[i]));
        if (!prefs.error)
            prefs.Save();
        if (prefs.error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qUtf8Printable(prefs.errorMessage));
            status = 1;
        }
    }
    return status;
}
