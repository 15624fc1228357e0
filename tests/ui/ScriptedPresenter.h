#pragma once
// Installs itself as the modal presenter for its lifetime: answers every message box, file
// dialog and colour dialog from a script and records what was asked.

#include "platform/ui/CModalPresenter.h"

#include <QCursor>
#include <QGuiApplication>

#include <deque>
#include <string>
#include <vector>

class ScriptedPresenter final : public CModalPresenter
{
public:
    struct Answer
    {
        int result = IDCANCEL;
        std::string path;     // for a file dialog
        COLORREF color = 0;   // for a colour dialog
    };
    struct Question
    {
        std::string kind;     // "message", "file" or "color"
        std::string text;     // the message; the file dialog's initial name
        UINT type = 0;        // the message box type
        CFileDialogRequest file;
        COLORREF color = 0;   // the colour dialog's initial colour
        DWORD flags = 0;
        bool waiting = false; // the wait cursor showed when it was asked
    };

    ScriptedPresenter() : m_previous(AfxSetModalPresenter(this)) {}
    ~ScriptedPresenter() override { AfxSetModalPresenter(m_previous); }
    ScriptedPresenter(const ScriptedPresenter&) = delete;
    ScriptedPresenter& operator=(const ScriptedPresenter&) = delete;

    int ShowMessage(const CString& text, UINT type) override
    {
        asked.push_back({"message", text.ToUtf8(), type, {}, 0, 0, Waiting()});
        // A message with nothing scripted is acknowledged.
        return script.empty() ? IDOK : Next().result;
    }
    int ShowFileDialog(const CFileDialogRequest& request, CString& path) override
    {
        asked.push_back({"file", request.strFileName.ToUtf8(), 0, request, 0, request.dwFlags, Waiting()});
        const Answer answer = Next();
        path = CString::FromUtf8(answer.path);
        return answer.result;
    }
    int ShowColorDialog(COLORREF initial, DWORD dwFlags, COLORREF& chosen) override
    {
        asked.push_back({"color", "", 0, {}, initial, dwFlags, Waiting()});
        const Answer answer = Next();
        chosen = answer.color;
        return answer.result;
    }

    std::deque<Answer> script;  // answers in order; an empty script cancels
    std::vector<Question> asked;

private:
    static bool Waiting()
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor;
    }
    Answer Next()
    {
        if (script.empty())
            return Answer{};
        Answer answer = script.front();
        script.pop_front();
        return answer;
    }

    CModalPresenter* m_previous;
};
