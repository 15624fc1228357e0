#pragma once
// Installs itself as the message presenter for its lifetime and records every message.

#include "platform/core/AfxMessageBox.h"

#include <string>
#include <vector>

class RecordingMessages final : public CMessagePresenter
{
public:
    struct Message
    {
        std::string text;
        UINT type;
    };

    RecordingMessages() : m_previous(AfxSetMessagePresenter(this)) {}
    ~RecordingMessages() override { AfxSetMessagePresenter(m_previous); }
    RecordingMessages(const RecordingMessages&) = delete;
    RecordingMessages& operator=(const RecordingMessages&) = delete;

    int ShowMessage(const CString& text, UINT type) override
    {
        messages.push_back({text.ToUtf8(), type});
        return answer;
    }

    // The texts shown so far, oldest first.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : messages)
            texts.push_back(m.text);
        return texts;
    }

    std::vector<Message> messages;
    int answer = IDOK;

private:
    CMessagePresenter* m_previous;
};
