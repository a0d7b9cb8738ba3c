#pragma once

#include "thread.h"

#include <QByteArray>
#include <QString>

#include <memory>

class SerialPort;

namespace weatherMod {
// A console reply without its leading CR and LF bytes, without trailing ones when trimEnd, and
// with leading "OK"s removed when removeOK; blanks and other bytes stay.
QByteArray cleanString(const QByteArray &s, bool removeOK, bool trimEnd);
// The settings' baud rows "1200" .. "19200" as the port's baud codes; no row selected is 19200.
int baudCodeForRow(int row);
// The station type that the WRD reply's second byte names.
QString stationTypeText(int value);
// One character per transmitter 1 to 8: its digit when the bit is set, "_" when clear.
QString transmitterMap(unsigned char receivers);
// The GETTIME reply's clock (seconds .. year - 1900 at bytes 2 to 7) as "9:05:07  April 3, 2008";
// the month name is left out when the month byte is not 1 to 12. The reply must be 9 bytes.
QString consoleTimeText(const QByteArray &reply);
} // namespace weatherMod

// The settings sheet's port test: takes the console's line, wakes the console on the port and
// rate chosen in the sheet and shows what the console reports about itself. The sheet gives the
// test its fields through the Fields interface, so this library needs no widgets.
class SettingsTestThread : public Thread
{
    Q_OBJECT
public:
    // What the test reads from and writes into the sheet.
    class Fields
    {
    public:
        enum Field { Test, DevType, Ver, Diag, Receivers, ConsoleTime };

        virtual ~Fields() = default;
        virtual int portRow() const = 0;
        virtual int baudRow() const = 0;
        // True: busy wheel and wait label shown, port, baud, Test, OK and Cancel disabled.
        // False restores them.
        virtual void setTesting(bool testing) = 0;
        virtual QString fieldText(Field field) const = 0;
        virtual void setFieldText(Field field, const QString &text) = 0;
        // The outcome of the wake-up; a passed test also hands over its port object, closed, with
        // the tested port and baud code.
        virtual void setTestOutcome(bool passed, const std::shared_ptr<SerialPort> &port) = 0;
    };

    explicit SettingsTestThread(QObject *parent = nullptr);
    ~SettingsTestThread() override;

    // The sheet sets itself here and clears it before it goes away; a test whose sheet has gone
    // finishes its conversation and releases the line without touching any field.
    void setFields(Fields *fields) { m_fields = fields; }

    // The port of the current or last test.
    std::shared_ptr<SerialPort> temptestport;

protected:
    void Event_Run() override;

private:
    void setField(Fields::Field field, const QString &text);
    QString fieldText(Fields::Field field) const;
    bool wakeUp(SerialPort &port);
    void runDiagnostics(SerialPort &port);

    Fields *m_fields = nullptr;
};
