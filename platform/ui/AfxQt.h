#pragma once
// The layer's conversions between the programs' data and Qt's: text, resource pictures and
// icon handles. Inside platform/ui only.

#include "platform/core/CString.h"
#include "platform/ui/AfxResource.h"
#include "platform/ui/AfxWinDefs.h"

#include <QIcon>
#include <QImage>
#include <QString>

// What an icon handle stands for.
struct HICON__
{
    QIcon icon;
};

// What a cursor handle stands for.
struct HCURSOR__
{
    Qt::CursorShape shape;
};

inline QString AfxToQString(LPCTSTR text)
{
    return text ? QString::fromUtf16(text) : QString();
}

inline CString AfxFromQString(const QString& text)
{
    return CString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// A window title as Qt must be given it so that it shows as typed: Qt takes "[*]" for the
// place of its modified mark and drops it, and shows a doubled one as one. And back.
QString AfxTitleToQt(LPCTSTR title);
CString AfxTitleFromQt(const QString& title);

inline QIcon AfxIconOf(HICON hIcon)
{
    return hIcon ? hIcon->icon : QIcon();
}

// The part of a 16-colour resource picture that starts at column x0 and is `width` wide; a
// pixel its rows do not reach stays transparent. With faceTransparent, light grey (192, 192,
// 192) becomes transparent so that the button face shows through, as the platform shows a
// toolbar bitmap's background.
QImage AfxBitmapImage(const CBitmapResource& bitmap, int x0, int width, bool faceTransparent);

// A menu or button text without its mnemonic markers ("&&" stays one "&").
QString AfxStripMnemonics(const QString& text);
