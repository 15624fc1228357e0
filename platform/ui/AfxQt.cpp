#include "platform/ui/AfxQt.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

}  // namespace

QImage AfxBitmapImage(const CBitmapResource& bitmap, int x0, int width, bool faceTransparent)
{
    constexpr COLORREF kButtonFace = RGB(192, 192, 192);
    QImage image(width, bitmap.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < bitmap.height && y < static_cast<int>(bitmap.rows.size()); ++y) {
        const std::string_view row = bitmap.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width && x0 + x < static_cast<int>(row.size()); ++x) {
            const COLORREF c = bitmap.palette[static_cast<std::size_t>(HexDigit(row[static_cast<std::size_t>(x0 + x)]))];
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
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}
