/*
 * Command-line front end for the console simulator. It validates the options, routes SIGTERM and
 * SIGINT through a socket pair into the Qt event loop, starts the simulator and prints the pty
 * path, optionally behind a symbolic link. While running it reads "fault MODE[:N]" lines from
 * standard input. When the loop ends because of a signal or the hang-up fault, it stops the
 * simulator and removes the link if it still points at this device. Usage errors exit with 2 and
 * runtime failures with 1.
 */
#include "console_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to element 1, and the notifier in main watches element 0.
int signalPipe[2] = {-1, -1};

// The handler only calls write(), which may be used inside a signal handler. The byte's value does
// not matter, since any readable data triggers quit.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

bool installSignalHandlers()
{
    // SOCK_CLOEXEC keeps these descriptors out of any child process.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that a signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // Started in the background of a shell, reading the terminal must fail (and end the command
    // input) rather than stop the whole simulator.
    std::signal(SIGTTIN, SIG_IGN);
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

void writeLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushing after each line lets a script reading through a pipe see the device path and log
    // lines at once.
    std::fflush(stream);
}

// Control and non-ASCII bytes are shown as two lowercase hex digits in angle brackets. For
// example, WRD followed by 0x12 0x4D prints as "WRD<12>M".
QString printable(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("<%1>").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// A symlink at the requested path, replacing an earlier one but never a file or folder.
bool makeLink(const QString &linkPath, const QString &target, QString *error)
{
    const QFileInfo existing(linkPath);
    // isSymLink is checked first, so a link whose target has gone is still replaced.
    if (existing.isSymLink()) {
        if (!QFile::remove(linkPath)) {
            *error = QStringLiteral("cannot replace the link %1").arg(linkPath);
            return false;
        }
    } else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
        return false;
    }
    if (!QFile::link(target, linkPath)) {
        *error = QStringLiteral("cannot create the link %1").arg(linkPath);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cirrulon-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates the weather-station console on a pseudo-terminal and prints its device path.\n"
        "While running, a line \"fault MODE[:N]\" on standard input changes the fault mode."));
    parser.addHelpOption();
    const QCommandLineOption linkOption(
        QStringLiteral("link"), QStringLiteral("Make a symbolic link to the device at PATH."),
        QStringLiteral("PATH"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Fault mode: none, no-answer, answer-on-try:N, no-ack, truncated, "
                       "bad-crc, extra-bytes, garbage, lead-lf-cr, nak, hang-up."),
        QStringLiteral("MODE[:N]"), QStringLiteral("none"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the weather model."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption coldOption(QStringLiteral("cold"),
                                        QStringLiteral("Outside temperatures below freezing."));
    const QCommandLineOption dashedOption(QStringLiteral("dashed"),
                                          QStringLiteral("The outside sensors report nothing."));
    const QCommandLineOption delayOption(
        QStringLiteral("reply-delay"),
        QStringLiteral("Milliseconds before the first byte of each command reply."),
        QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption strayOption(
        QStringLiteral("stray"),
        QStringLiteral("Leave 30 stray bytes (LF CR OK LF CR, five times) waiting on the line for "
                       "the first client."));
    const QCommandLineOption streamOption(
        QStringLiteral("loop-stream"),
        QStringLiteral("Start sending LOOP packets every 2 s, as a console left in a LOOP run, "
                       "until a byte arrives."));
    const QCommandLineOption quietOption(
        QStringLiteral("quiet"), QStringLiteral("Do not log the traffic on standard error."));
    parser.addOptions({linkOption, faultOption, delayOption, seedOption, coldOption, dashedOption,
                       strayOption, streamOption, quietOption});
    parser.process(app);

    // A bad fault mode is reported with the text as given and exit status 2.
    const std::optional<ConsoleSimulator::FaultSetting> fault
        = ConsoleSimulator::parseFault(parser.value(faultOption));
    if (!fault) {
        writeLine(stderr,
                  QStringLiteral("cirrulon-sim: unknown fault mode \"%1\"")
                      .arg(parser.value(faultOption)));
        return 2;
    }
    const QByteArray seedText = parser.value(seedOption).toLatin1();
    WeatherModel::Options options;
    const auto [end, ec] = std::from_chars(seedText.constData(),
                                           seedText.constData() + seedText.size(), options.seed);
    // The whole text must parse as a number; for example, "12a" fails the end check.
    if (seedText.isEmpty() || ec != std::errc() || end != seedText.constData() + seedText.size()) {
        writeLine(stderr,
                  QStringLiteral(
                      "cirrulon-sim: the seed must be a number from 0 to 4294967295, not \"%1\"")
                      .arg(parser.value(seedOption)));
        return 2;
    }
    bool delayValid = false;
    const int replyDelayMs = parser.value(delayOption).toInt(&delayValid);
    // Negative values are rejected here, although setReplyDelayMs would clamp them to 0.
    if (!delayValid || replyDelayMs < 0) {
        writeLine(stderr,
                  QStringLiteral("cirrulon-sim: the reply delay must be a number of milliseconds, "
                                 "not \"%1\"")
                      .arg(parser.value(delayOption)));
        return 2;
    }
    options.cold = parser.isSet(coldOption);
    options.dashed = parser.isSet(dashedOption);
    const bool quiet = parser.isSet(quietOption);

    if (!installSignalHandlers()) {
        writeLine(stderr, QStringLiteral("cirrulon-sim: cannot install the signal handlers"));
        return 1;
    }
    // The write end is filled from the signal handler, so a signal leads to quit() and then to the
    // cleanup after app.exec().
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    ConsoleSimulator simulator;
    // Options and fault are set before start(). setModelOptions also reseeds the garbage bytes.
    simulator.setModelOptions(options);
    simulator.setFault(fault->fault, fault->argument);
    simulator.setReplyDelayMs(replyDelayMs);
    if (!simulator.start()) {
        writeLine(stderr, QStringLiteral("cirrulon-sim: %1").arg(simulator.errorString()));
        return 1;
    }
    // Put on the line straight after start(), so the bytes wait in the pty until the first client
    // reads.
    if (parser.isSet(strayOption))
        simulator.putOnLine(ConsoleSimulator::strayBytes());
    if (parser.isSet(streamOption))
        simulator.startLoopStream();
    // The link can only be made now, because its target is the slave path that start() chose.
    const QString linkPath = parser.value(linkOption);
    if (!linkPath.isEmpty()) {
        QString error;
        if (!makeLink(linkPath, simulator.slavePath(), &error)) {
            writeLine(stderr, QStringLiteral("cirrulon-sim: %1").arg(error));
            return 1;
        }
    }
    // Printed after the link exists, so a script that reads this line can open either path right
    // away.
    writeLine(stdout, simulator.slavePath());

    // The hang-up fault closes the pty, and the program then ends.
    QObject::connect(&simulator, &ConsoleSimulator::hungUp, &app, &QCoreApplication::quit);
    if (!quiet) {
        QObject::connect(&simulator, &ConsoleSimulator::requestHandled,
                         [](const QByteArray &request, const QByteArray &reply) {
                             writeLine(stderr,
                                       QStringLiteral("request \"%1\": %2 reply bytes")
                                           .arg(printable(request))
                                           .arg(reply.size()));
                         });
        QObject::connect(&simulator, &ConsoleSimulator::hungUp,
                         [] { writeLine(stderr, QStringLiteral("hanging up")); });
    }

    QSocketNotifier commandNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray commandLine;
    // Input is gathered in commandLine, and a partial line waits for its newline. Each complete
    // line is handled on its own, and a bad line only logs an error.
    QObject::connect(&commandNotifier, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Also covers a failed read, for example when running in the background with SIGTTIN
        // ignored.
        if (n <= 0) {
            // End of input (or no usable input at all): stop listening instead of spinning.
            commandNotifier.setEnabled(false);
            return;
        }
        commandLine.append(buffer, n);
        qsizetype newline;
        while ((newline = commandLine.indexOf('\n')) >= 0) {
            // Trimming accepts a trailing CR or blanks. parseFault trims again, so "fault  nak"
            // also works.
            const QString line = QString::fromLatin1(commandLine.left(newline)).trimmed();
            commandLine.remove(0, newline + 1);
            const QString prefix = QStringLiteral("fault ");
            const auto setting = line.startsWith(prefix)
                ? ConsoleSimulator::parseFault(line.mid(prefix.size()))
                : std::nullopt;
            if (!setting) {
                writeLine(stderr,
                          QStringLiteral("cirrulon-sim: expected \"fault MODE[:N]\", got \"%1\"")
                              .arg(line));
                continue;
            }
            simulator.setFault(setting->fault, setting->argument);
            if (!quiet)
                writeLine(stderr, QStringLiteral("fault mode %1").arg(line.mid(prefix.size())));
        }
    });

    const int status = app.exec();
    // The link is removed only if it is still a link to this slave path, so a link that something
    // else replaced in the meantime stays.
    simulator.stop();
    if (!linkPath.isEmpty() && QFileInfo(linkPath).isSymLink()
        && QFileInfo(linkPath).symLinkTarget() == simulator.slavePath())
        QFile::remove(linkPath);
    return status;
}
