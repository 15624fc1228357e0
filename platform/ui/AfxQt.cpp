/*
 * Converts resource pictures, window titles and menu texts into the forms Qt needs, or back; each
 * function works only on its own input.
 */
#include "platform/ui/AfxQt.h"

QImage AfxBitmapImage(const CBitmapResource& bitmap, int x0, int width, bool faceTransparent)
{
    constexpr COLORREF kButtonFace = RGB(192, 192, 192);
    QImage image(width, bitmap.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int index = bitmap.IndexAt(x0 + x, y);
            if (index < 0)
                continue;
            // IndexAt gives only 0 to 15 or -1, and -1 was skipped above, so the lookup always
            // stays inside the 16-entry palette.
            const COLORREF c = bitmap.palette[static_cast<std::size_t>(index)];
            if (faceTransparent && c == kButtonFace)
                continue;
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    return image;
}

QString AfxTitleToQt(LPCTSTR title)
{
    return AfxToQString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

CString AfxTitleFromQt(const QString& title)
{
    return AfxFromQString(QString(title).replace(QStringLiteral("[*][*]"), QStringLiteral("[*]")));
}

QString AfxStripMnemonics(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An "&" that has a character after it is dropped and that character is kept. So "&File"
        // gives "File" and "&&" gives "&", while a final lone "&" stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}
