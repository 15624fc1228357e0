#include "platform/ui/CQtMessageHold.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

CQtMessageHold* g_pHold = nullptr;
// Qt may log from its own threads too.
std::mutex g_mutex;

}  // namespace

CQtMessageHold::CQtMessageHold()
{
    const std::lock_guard lock(g_mutex);
    g_pHold = this;
    m_previous = qInstallMessageHandler(&CQtMessageHold::Handler);
}

CQtMessageHold::~CQtMessageHold()
{
    std::vector<Held> held;
    {
        const std::lock_guard lock(g_mutex);
        qInstallMessageHandler(m_previous);
        g_pHold = nullptr;
        held.swap(m_held);
    }
    for (const Held& message : held) {
        const QMessageLogger logger(nullptr, 0, nullptr, message.category.c_str());
        switch (message.type) {
        case QtDebugMsg:
            logger.debug("%s", qUtf8Printable(message.text));
            break;
        case QtInfoMsg:
            logger.info("%s", qUtf8Printable(message.text));
            break;
        case QtWarningMsg:
            logger.warning("%s", qUtf8Printable(message.text));
            break;
        default:
            logger.critical("%s", qUtf8Printable(message.text));
            break;
        }
    }
}

QString CQtMessageHold::Cause() const
{
    const std::lock_guard lock(g_mutex);
    return CauseLocked();
}

QString CQtMessageHold::CauseLocked() const
{
    // The platform plugin says what is wrong with the display; Qt's other messages on the way
    // (a missing runtime folder, say) come before it at times.
    for (const Held& message : m_held)
        if (message.category.rfind("qt.qpa", 0) == 0)
            return message.text;
    return m_held.empty() ? QString() : m_held.front().text;
}

void CQtMessageHold::Discard()
{
    const std::lock_guard lock(g_mutex);
    m_held.clear();
}

void CQtMessageHold::ExitOnFatal(std::string prefix)
{
    const std::lock_guard lock(g_mutex);
    m_strFatalPrefix = std::move(prefix);
    m_bExitOnFatal = true;
}

void CQtMessageHold::Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::unique_lock lock(g_mutex);
    if (!g_pHold)
        return;
    if (type == QtFatalMsg && g_pHold->m_bExitOnFatal) {
        const QString held = g_pHold->CauseLocked();
        const QString cause = held.isEmpty() ? text : held;
        std::fprintf(stderr, "%s%s\n", g_pHold->m_strFatalPrefix.c_str(), qUtf8Printable(cause));
        std::fflush(stderr);
        // Qt is half started: nothing of it may be torn down now.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        // Qt aborts after this; its text goes out where it would have.
        const QtMessageHandler previous = g_pHold->m_previous;
        lock.unlock();
        if (previous)
            previous(type, context, text);
        return;
    }
    g_pHold->m_held.push_back({type, context.category ? context.category : "default", text});
}
