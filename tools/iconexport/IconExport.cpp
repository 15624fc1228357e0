// iconexport: writes a program's icon as PNG files for the desktop's icon theme, one file per
// size at FOLDER/NxN/PROGRAM.png, from the same resource pictures the window shows. A size the
// resources do not hold is the largest picture that divides it, each pixel repeated as a
// square, so the icon stays as crisp as the original.
// Usage: iconexport quelmar|mottlix FOLDER SIZE...

#include "mottlix/resources/MottlixResources.h"
#include "quelmar/resources/QuelmarResources.h"
#include "shared/resources/Resource.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <optional>
#include <string_view>

namespace
{

// The picture with its own palette; an icon has every pixel, so one its rows do not reach
// leaves the image null.
QImage ToImage(const CBitmapResource& bitmap)
{
    QImage image(bitmap.width, bitmap.height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (COLORREF c : bitmap.palette)
        colours.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    image.setColorTable(colours);
    for (int y = 0; y < bitmap.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x) {
            const int index = bitmap.IndexAt(x, y);
            if (index < 0)
                return QImage();
            line[x] = static_cast<uchar>(index);
        }
    }
    return image;
}

constexpr int kMaxSize = 1024;

std::optional<int> ParseSize(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > kMaxSize)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (text.empty() || value == 0 || value > kMaxSize)
        return std::nullopt;
    return value;
}

// The largest square picture whose side divides `size`, or null.
const CBitmapResource* SourceFor(const CIconResource& icon, int size)
{
    const CBitmapResource* best = nullptr;
    for (const CBitmapResource& bitmap : icon.images) {
        if (bitmap.width == bitmap.height && size % bitmap.width == 0 && (!best || bitmap.width > best->width))
            best = &bitmap;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view program = argc >= 4 ? argv[1] : "";
    const CResourceSet* resources = program == "quelmar"   ? &QuelmarResources()
                                    : program == "mottlix" ? &MottlixResources()
                                                           : nullptr;
    if (!resources) {
        std::fputs("usage: iconexport quelmar|mottlix FOLDER SIZE...\n", stderr);
        return 2;
    }
    const CIconResource* icon = resources->FindIcon(IDR_MAINFRAME);
    if (!icon || icon->images.empty()) {
        std::fprintf(stderr, "iconexport: %s has no icon\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const std::optional<int> size = ParseSize(argv[i]);
        if (!size) {
            std::fprintf(stderr, "iconexport: a size is a whole number from 1 to %d, not \"%s\"\n", kMaxSize, argv[i]);
            return 2;
        }
        const CBitmapResource* source = SourceFor(*icon, *size);
        if (!source) {
            std::fprintf(stderr, "iconexport: no picture of the %s icon divides %d\n", argv[1], *size);
            return 1;
        }
        const QImage original = ToImage(*source);
        if (original.isNull()) {
            std::fprintf(stderr, "iconexport: the %s icon's %d x %d picture lacks pixels\n", argv[1], source->width,
                         source->height);
            return 1;
        }
        const QImage picture = original.scaled(*size, *size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QString folder = QStringLiteral("%1/%2x%2").arg(QString::fromLocal8Bit(argv[2])).arg(*size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(argv[1]));
        if (!QDir().mkpath(folder) || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "iconexport: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
