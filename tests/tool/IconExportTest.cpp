// iconexport, run as a child process: each size it writes is the resource picture that divides
// it, every pixel repeated as a square of the whole factor, nothing smoothed.
#include "mottlix/resources/MottlixResources.h"
#include "quelmar/resources/QuelmarResources.h"
#include "shared/resources/Resource.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

int RunIconExport(const std::string& arguments)
{
    const int status = std::system((std::string(ICONEXPORT_PATH) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const CBitmapResource* IconPicture(const CResourceSet& resources, int side)
{
    for (const CBitmapResource& bitmap : resources.FindIcon(IDR_MAINFRAME)->images) {
        if (bitmap.width == side)
            return &bitmap;
    }
    return nullptr;
}

QRgb Colour(const CBitmapResource& bitmap, int x, int y)
{
    const COLORREF c = bitmap.palette[static_cast<std::size_t>(bitmap.IndexAt(x, y))];
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

TEST(IconExport, EachSizeIsTheDividingPictureScaledByWholeFactors)
{
    struct Case
    {
        int size;
        int source;  // the side of the resource picture it is made from
    };
    const Case cases[] = {{16, 16}, {32, 32}, {48, 16}, {64, 32}, {128, 32}, {256, 32}};
    const struct
    {
        const char* name;
        const CResourceSet& resources;
    } programs[] = {{"quelmar", QuelmarResources()}, {"mottlix", MottlixResources()}};

    // An ASSERT ends the size, not the test.
    const auto exported = [](const TempDir& dir, const char* program, const CResourceSet& resources, const Case& c) {
        const CBitmapResource* source = IconPicture(resources, c.source);
        ASSERT_NE(source, nullptr);
        const std::string size = std::to_string(c.size);
        const QImage icon(QString::fromStdString(dir.Path(size + "x" + size + "/" + program + ".png")));
        ASSERT_EQ(icon.width(), c.size);
        ASSERT_EQ(icon.height(), c.size);
        const int factor = c.size / c.source;
        int wrong = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x)
                wrong += icon.pixel(x, y) != Colour(*source, x / factor, y / factor) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        EXPECT_EQ(RunIconExport(std::string(program.name) + " " + dir.path() + " 16 32 48 64 128 256"), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at " << c.size);
            exported(dir, program.name, program.resources, c);
        }
    }
}

TEST(IconExport, RefusesSizesNoPictureDividesAndWrongUsage)
{
    TempDir dir;
    EXPECT_EQ(RunIconExport("quelmar " + dir.path() + " 24"), 1);
    EXPECT_EQ(RunIconExport("quelmar " + dir.path() + " 0"), 2);
    EXPECT_EQ(RunIconExport("quelmar " + dir.path() + " 32x"), 2);
    EXPECT_EQ(RunIconExport("quelmar " + dir.path()), 2);
    EXPECT_EQ(RunIconExport("gimp " + dir.path() + " 32"), 2);
}

}  // namespace
