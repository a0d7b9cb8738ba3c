#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace testsupport {

// The program's trace as a test reads it: the debug lines of the parts' categories (console,
// application, windows, settings, export) and the export's warnings, each handed to the sink as
// its text. captureTrace(sink) turns those categories' debug lines on and catches them (they are
// not printed); captureTrace(nullptr) stops and turns them off again. Other messages go on to the
// handler that was there before.
namespace tracecapture {

inline std::function<void(const QString &)> &sink()
{
    static std::function<void(const QString &)> s;
    return s;
}

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline bool traced(QtMsgType type, const char *category)
{
    const QByteArray name(category ? category : "");
    if (type == QtDebugMsg)
        return name == "cirrulon.console" || name == "cirrulon.app" || name == "cirrulon.windows"
            || name == "cirrulon.settings" || name == "cirrulon.export";
    return type == QtWarningMsg && name == "cirrulon.export";
}

inline QLoggingCategory::CategoryFilter &previousFilter()
{
    static QLoggingCategory::CategoryFilter filter = nullptr;
    return filter;
}

// Turns the traced categories' debug lines on over whatever else the rules say.
inline void filter(QLoggingCategory *category)
{
    if (previousFilter())
        previousFilter()(category);
    if (sink() && traced(QtDebugMsg, category->categoryName()))
        category->setEnabled(QtDebugMsg, true);
}

inline void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (sink() && traced(type, context.category)) {
        sink()(message);
        if (type == QtDebugMsg)
            return;
    }
    if (previous())
        previous()(type, context, message);
}

} // namespace tracecapture

inline void captureTrace(std::function<void(const QString &)> sink)
{
    const bool wasCapturing = static_cast<bool>(tracecapture::sink());
    tracecapture::sink() = std::move(sink);
    const bool capturing = static_cast<bool>(tracecapture::sink());
    if (capturing == wasCapturing)
        return;
    if (capturing) {
        tracecapture::previous() = qInstallMessageHandler(&tracecapture::handle);
        tracecapture::previousFilter() = QLoggingCategory::installFilter(&tracecapture::filter);
    } else {
        // Putting the previous filter back works every category out again without this one.
        QLoggingCategory::installFilter(tracecapture::previousFilter());
        tracecapture::previousFilter() = nullptr;
        qInstallMessageHandler(tracecapture::previous());
        tracecapture::previous() = nullptr;
    }
}

// The warnings of the program's own categories (what a user reads on stderr) while it lives,
// besides whatever else handles them; only those of `categories` when it names any.
class WarningLines
{
public:
    explicit WarningLines(QByteArrayList categories = {}) : m_categories(std::move(categories))
    {
        current() = this;
        m_previous = qInstallMessageHandler(&WarningLines::handle);
    }
    ~WarningLines()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    WarningLines(const WarningLines &) = delete;
    WarningLines &operator=(const WarningLines &) = delete;

    QStringList lines;

private:
    static WarningLines *&current()
    {
        static WarningLines *lines = nullptr;
        return lines;
    }

    bool heard(const QByteArray &category) const
    {
        return m_categories.isEmpty() ? category.startsWith("cirrulon.")
                                      : m_categories.contains(category);
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        WarningLines *self = current();
        if (self && type == QtWarningMsg
            && self->heard(QByteArray(context.category ? context.category : "")))
            self->lines << message;
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    QByteArrayList m_categories;
    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
