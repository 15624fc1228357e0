#pragma once
// The wait cursor over every window of the program for the object's life, shown at once: the
// event loop does not run during the long command it covers. Modal questions asked meanwhile
// show the normal cursor.

class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bShown = false;
};
