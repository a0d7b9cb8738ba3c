/*
 * Process-wide App, built once by app(); each trace message goes to an optional sink and to the
 * debug log.
 */
#include "app.h"

Q_LOGGING_CATEGORY(lcApp, "cirrulon.app", QtWarningMsg)

App::App() = default;
App::~App() = default;

void App::dbgOut(const QString &message) const
{
    if (traceSink)
        traceSink(message);
    qCDebug(lcApp).noquote() << message;
}

void App::updateOpenWindows()
{
    m_hooks->updateOpenWindows();
}

void App::setHooks(AppHooks *hooks)
{
    // A null argument falls back to the built-in m_noHooks, so updateOpenWindows always has a
    // target after this call.
    m_hooks = hooks ? hooks : &m_noHooks;
}

App &app()
{
    static App instance;
    return instance;
}
