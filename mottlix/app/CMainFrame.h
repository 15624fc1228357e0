#pragma once
// The noise program's main frame: the image as loaded, the noise level, and the corrupted
// copy that is shown and saved.

#include "shared/image/RgbaImage.h"
#include "shared/shell/CShellFrame.h"

#include <cstdint>

class CMainFrame : public CShellFrame
{
public:
    CMainFrame();
    ~CMainFrame() override;

    std::int32_t m_nLevel = 0;  // noise level in per cent
    CRgbaImage m_imageOriginal;
    CRgbaImage m_imageShown;

    CRgbaImage& ShownImage() override { return m_imageShown; }
    const CRgbaImage& OriginalImage() override { return m_imageOriginal; }

protected:
    CRgbaImage& LoadedImage() override { return m_imageOriginal; }
    void OnFileRead() override;

    afx_msg void OnSetCorruption();
    afx_msg void OnUpdateSetCorruption(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()
};
