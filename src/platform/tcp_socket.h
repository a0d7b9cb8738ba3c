#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <sys/socket.h>

// The framework's TCP client socket, used from fibers. Connect starts the connection and returns
// at once; waitConnected, Flush and Close park the calling fiber on the descriptor's readiness
// (never a polling loop) and each wait has a bound in real time, so a server that is unreachable,
// refuses or stops reading cannot hold a fiber for long. The connect time-out covers the name
// lookup and the connection. A plain non-blocking system socket: the two uploads that talk TCP
// need nothing more, and a networking library would be loaded at start for every user.
//
// Whatever the server sends is read and dropped as it arrives: a socket closed with unread bytes
// resets the connection, and the server could then drop the last lines it was sent.
class TcpSocket : public QObject
{
    Q_OBJECT
public:
    // The values of LastErrorCode; 0 while no error has occurred.
    enum ErrorCode {
        NoError = 0,
        ConnectionRefused = 1,
        HostNotFound = 2,
        TimedOut = 3,
        RemoteClosed = 4,
        NetworkUnreachable = 5,
        OtherError = 6,
    };
    // The one place where the system's socket errors (errno values) become the framework's codes.
    static ErrorCode errorCodeFor(int systemError);

    explicit TcpSocket(QObject *parent = nullptr);
    ~TcpSocket() override;

    // Where Connect goes: a host name or address, and a port.
    QString Address;
    quint16 Port = 0;

    // Starts the connection to Address and Port and returns at once; a socket that is connected
    // or connecting is aborted first.
    void Connect();
    bool IsConnected() const;
    // NoError while no error has occurred since the last Connect, else the last error's code.
    int LastErrorCode() const { return m_error; }

    // Parks the calling fiber until the connection is made, fails, or the connect time-out since
    // Connect has passed (which aborts the attempt with TimedOut). True when connected.
    bool waitConnected();
    // Queues the bytes for sending; nothing is sent unless the socket is connected.
    void Write(const QByteArray &bytes);
    // Parks until every queued byte has been handed to the system, the connection has failed or
    // the write time-out has passed. True when everything was handed over.
    bool Flush();
    // Ends the connection: bytes already queued are still delivered within the write time-out,
    // then the socket is released. Safe in any state, and also outside a fiber (it then drops
    // what is still queued).
    void Close();

    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms);
    int writeTimeoutMs() const { return m_writeTimeoutMs; }
    void setWriteTimeoutMs(int ms);
    static constexpr int defaultConnectTimeoutMs = 20000;
    static constexpr int defaultWriteTimeoutMs = 10000;
    // The time-outs new sockets start with, for the whole process; tests shorten them.
    static void setProcessTimeouts(int connectMs, int writeMs);

signals:
    // Any change a parked wait looks at: connected, failed, bytes handed over, closed.
    void changed();

private:
    enum State { Unconnected, LookingUp, Connecting, Connected, Closing };
    struct Lookup;

    // Parks until done() holds or the deadline passes, waking on every change. True when done()
    // holds.
    bool parkUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline);
    void abort();
    void fail(ErrorCode code);
    void lookedUp();
    // Starts a connection to the next address looked up; fails with the last attempt's error when
    // none is left.
    void connectNext();
    void onWritable();
    void onReadable();
    // Hands what it can of the queue to the system; false when the connection failed.
    bool writeQueued();
    void closeDescriptor();

    State m_state = Unconnected;
    int m_fd = -1;
    QByteArray m_queue;
    QSocketNotifier m_readable{QSocketNotifier::Read};
    QSocketNotifier m_writable{QSocketNotifier::Write};
    std::shared_ptr<Lookup> m_lookup;
    QSocketNotifier m_lookupDone{QSocketNotifier::Read};
    std::vector<sockaddr_storage> m_addresses;
    size_t m_nextAddress = 0;
    ErrorCode m_lastAttemptError = NoError;
    int m_error = NoError;
    QDeadlineTimer m_connectDeadline;
    int m_connectTimeoutMs;
    int m_writeTimeoutMs;
};
