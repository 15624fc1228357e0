#pragma once
// Holds Qt's own log messages back while a step that may fail runs, so that a failure can be
// told in one line of the program's own naming the cause Qt gave. When the step goes well, the
// held messages go out as they would have. One hold at a time.

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

class CQtMessageHold
{
public:
    CQtMessageHold();
    ~CQtMessageHold();  // the held messages go out, unless discarded
    CQtMessageHold(const CQtMessageHold&) = delete;
    CQtMessageHold& operator=(const CQtMessageHold&) = delete;

    // What names the cause of a failure: the first message held from Qt's platform plugin, else
    // the first held at all; empty when there was none.
    QString Cause() const;
    // The held messages are told in the caller's own words instead.
    void Discard();
    // A fatal message from Qt ends the process at once with status 1 and one line on stderr:
    // `prefix` and the cause (or the fatal message itself), instead of Qt's text and an abort.
    void ExitOnFatal(std::string prefix);

private:
    struct Held
    {
        QtMsgType type;
        std::string category;
        QString text;
    };
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    QString CauseLocked() const;

    std::vector<Held> m_held;
    std::string m_strFatalPrefix;
    bool m_bExitOnFatal = false;
    QtMessageHandler m_previous;
};
