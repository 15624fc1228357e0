/*
 * Holds the installed presenter in a file-local pointer and installs it as the message presenter
 * too, so both seams stay in step.
 */
#include "platform/ui/CModalPresenter.h"

namespace {

CModalPresenter* g_presenter = nullptr;

}  // namespace

CModalPresenter* AfxSetModalPresenter(CModalPresenter* presenter)
{
    CModalPresenter* previous = g_presenter;
    g_presenter = presenter;
    AfxSetMessagePresenter(presenter);
    return previous;
}

CModalPresenter* AfxGetModalPresenter()
{
    return g_presenter;
}
