// iconexport: writes a program's icon as PNG files for the desktop's icon theme, one file per
// size at FOLDER/WxH/PROGRAM.png, from the same resource data the window shows.
// Usage: iconexport quelmar|mottlix FOLDER

#include "mottlix/resources/MottlixResources.h"
#include "quelmar/resources/QuelmarResources.h"
#include "shared/shell/Resource.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <string_view>

namespace
{

QImage ToImage(const CBitmapResource& bitmap)
{
    QImage image(bitmap.width, bitmap.height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (COLORREF c : bitmap.palette)
        colours.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    image.setColorTable(colours);
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (int y = 0; y < bitmap.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x)
            line[x] = static_cast<uchar>(digits.find(bitmap.rows[y][x]));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view program = argc == 3 ? argv[1] : "";
    const CResourceSet* resources = program == "quelmar"   ? &QuelmarResources()
                                    : program == "mottlix" ? &MottlixResources()
                                                           : nullptr;
    if (!resources) {
        std::fputs("usage: iconexport quelmar|mottlix FOLDER\n", stderr);
        return 2;
    }
    const CIconResource* icon = resources->FindIcon(IDR_MAINFRAME);
    if (!icon || icon->images.empty()) {
        std::fprintf(stderr, "iconexport: %s has no icon\n", argv[1]);
        return 1;
    }
    for (const CBitmapResource& bitmap : icon->images) {
        const QString folder =
            QStringLiteral("%1/%2x%3").arg(QString::fromLocal8Bit(argv[2])).arg(bitmap.width).arg(bitmap.height);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(argv[1]));
        if (!QDir().mkpath(folder) || !ToImage(bitmap).save(file, "PNG")) {
            std::fprintf(stderr, "iconexport: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
