#include "platform/core/AfxMessageBox.h"
#include "platform/core/CFile.h"
#include "platform/core/CString.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

TEST(CString, FormatsTheFormsTheProgramsUse)
{
    struct Case
    {
        LPCTSTR format;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {u"%d%%", 37, "37%"},
        {u"%d%%", 0, "0%"},
        {u"%d%%", 100, "100%"},
        {u"level %i of %u", -5, "level -5 of 7"},
        {u"%x", 255, "ff"},
        {u"%q", 1, "%q"},
    };
    for (const auto& c : cases) {
        CString s;
        s.Format(c.format, c.value, 7u);
        EXPECT_EQ(s.ToUtf8(), c.expected) << c.expected;
    }
    CString text;
    text.Format(u"%s : %s", static_cast<LPCTSTR>(u"Quelmar Filter"), static_cast<LPCTSTR>(u"lena"));
    EXPECT_EQ(text.ToUtf8(), "Quelmar Filter : lena");
}

TEST(CString, Utf8RoundTripsAndRepairsBadInput)
{
    const std::string samples[] = {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80 face"};
    for (const auto& s : samples)
        EXPECT_EQ(CString::FromUtf8(s).ToUtf8(), s);
    EXPECT_EQ(CString::FromUtf8("\xF0\x9F\x98\x80").GetLength(), 2);  // a surrogate pair
    EXPECT_EQ(CString::FromUtf8("a\xFF" "b").ToUtf8(), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(CString::FromUtf8("\xC3").ToUtf8(), "\xEF\xBF\xBD");           // cut short
    EXPECT_EQ(CString::FromUtf8("\xC0\xAF").ToUtf8(), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
}

TEST(CString, ConcatenatesAndCompares)
{
    CString title(u"Noise Mottlix");
    title += CString(u" : ") + CString(u"lena");
    EXPECT_TRUE(title == CString(u"Noise Mottlix : lena"));
    EXPECT_FALSE(title.IsEmpty());
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_TRUE(CString(static_cast<LPCTSTR>(nullptr)).IsEmpty());
}

TEST(AfxMessageBox, GoesToTheInstalledPresenterAndBack)
{
    {
        RecordingMessages messages;
        messages.answer = IDCANCEL;
        EXPECT_EQ(AfxMessageBox(u"Cannot open a file!", MB_ICONERROR), IDCANCEL);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, "Cannot open a file!");
        EXPECT_EQ(messages.messages[0].type, MB_ICONERROR);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox(u"to stderr"), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}

class CFileTest : public testing::Test
{
protected:
    TempDir dir;
};

TEST_F(CFileTest, ReadsInPiecesAndSeeks)
{
    WriteAll(dir.Path("a"), {1, 2, 3, 4, 5});
    CFile file;
    ASSERT_TRUE(file.Open(dir.WidePath("a"), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(file.GetLength(), 5);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(file.Seek(4, CFile::begin), 4);
    EXPECT_EQ(file.Read(buffer, 8), 1u);  // the end of the file is no error
    EXPECT_EQ(buffer[0], 5);
    EXPECT_FALSE(file.HasError());
    EXPECT_TRUE(file.Close());
}

TEST_F(CFileTest, RefusesMissingFilesFoldersAndFilesHeldOpen)
{
    CFile file;
    EXPECT_FALSE(file.Open(dir.WidePath("missing"), CFile::modeRead));
    EXPECT_FALSE(file.Open(CString::FromUtf8(dir.path()), CFile::modeRead));
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(file.Open(dir.WidePath("fifo"), CFile::modeRead));

    WriteAll(dir.Path("held"), {1});
    CFile holder;
    ASSERT_TRUE(holder.Open(dir.WidePath("held"), CFile::modeRead));
    EXPECT_FALSE(file.Open(dir.WidePath("held"), CFile::modeRead));
    EXPECT_FALSE(file.Open(dir.WidePath("held"), CFile::modeCreate | CFile::modeWrite));
    holder.Close();
    EXPECT_TRUE(file.Open(dir.WidePath("held"), CFile::modeRead));
}

TEST_F(CFileTest, WritingReplacesTheFileOnlyOnClose)
{
    WriteAll(dir.Path("out"), {9, 9, 9, 9, 9, 9});
    ::chmod(dir.Path("out").c_str(), 0640);
    {
        CFile file;
        ASSERT_TRUE(file.Open(dir.WidePath("out"), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        const std::uint8_t data[] = {1, 2};
        file.Write(data, 2);
        EXPECT_EQ(ReadAll(dir.Path("out")), (Bytes{9, 9, 9, 9, 9, 9}));
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadAll(dir.Path("out")), (Bytes{1, 2}));
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    {
        CFile abandoned;
        ASSERT_TRUE(abandoned.Open(dir.WidePath("out"), CFile::modeCreate | CFile::modeWrite));
        const std::uint8_t data[] = {7};
        abandoned.Write(data, 1);
    }  // never closed: discarded
    EXPECT_EQ(ReadAll(dir.Path("out")), (Bytes{1, 2}));
    // Nothing but the file itself is left in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(CFileTest, WritingThroughALinkReplacesTheLinkedFile)
{
    WriteAll(dir.Path("real"), {1});
    ASSERT_EQ(::symlink("real", dir.Path("link").c_str()), 0);
    CFile file;
    ASSERT_TRUE(file.Open(dir.WidePath("link"), CFile::modeCreate | CFile::modeWrite));
    const std::uint8_t data[] = {4, 2};
    file.Write(data, 2);
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link")));
    EXPECT_EQ(ReadAll(dir.Path("real")), (Bytes{4, 2}));
}

TEST_F(CFileTest, CannotCreateInAMissingFolder)
{
    CFile file;
    EXPECT_FALSE(file.Open(dir.WidePath("no/such/file"), CFile::modeCreate | CFile::modeWrite));
}
