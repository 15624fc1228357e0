#include "platform/core/AfxMessageBox.h"

#include <cstdio>

namespace {

class CStderrPresenter final : public CMessagePresenter
{
public:
    int ShowMessage(const CString& text, UINT type) override
    {
        std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
        // Nobody can answer: a question counts as declined.
        const UINT buttons = type & 0x0F;
        return buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
};

CStderrPresenter g_stderrPresenter;
CMessagePresenter* g_presenter = nullptr;

}  // namespace

CMessagePresenter* AfxSetMessagePresenter(CMessagePresenter* presenter)
{
    CMessagePresenter* previous = g_presenter;
    g_presenter = presenter;
    return previous;
}

CMessagePresenter* AfxGetMessagePresenter()
{
    return g_presenter ? g_presenter : &g_stderrPresenter;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT /*helpContext*/)
{
    return AfxGetMessagePresenter()->ShowMessage(CString(text), type);
}
