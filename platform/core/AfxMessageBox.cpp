/*
 * Sends each AfxMessageBox call to the installed presenter, or else to a built-in one that prints
 * the text to stderr and answers IDOK.
 */
#include "platform/core/AfxMessageBox.h"

#include <cstdio>

namespace {

class CStderrPresenter final : public CMessagePresenter
{
public:
    int ShowMessage(const CString& text, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
        return IDOK;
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

int AfxMessageBox(LPCTSTR text, UINT type)
{
    // Null means no presenter is installed, so the stderr fallback answers; it ignores the type.
    CMessagePresenter* presenter = g_presenter ? g_presenter : &g_stderrPresenter;
    return presenter->ShowMessage(CString(text), type);
}
