#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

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

} // namespace testsupport
