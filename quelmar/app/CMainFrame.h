#pragma once
// The filter program's main frame: one image, loaded, filtered, shown and saved in place.

#include "shared/image/RgbaImage.h"
#include "shared/shell/CShellFrame.h"

class CMainFrame : public CShellFrame
{
public:
    CMainFrame();
    ~CMainFrame() override;

    CRgbaImage m_image;
    // A copy of the picture as loaded, before any Filter pass: for the view alone.
    CRgbaImage m_imageLoaded;

    CRgbaImage& ShownImage() override { return m_image; }
    const CRgbaImage& OriginalImage() override { return m_imageLoaded; }

protected:
    CRgbaImage& LoadedImage() override { return m_image; }
    void OnFileRead() override;

    afx_msg void OnSetFilter();

    DECLARE_MESSAGE_MAP()
};
