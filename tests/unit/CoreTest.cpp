#include "platform/core/AfxMessageBox.h"
#include "platform/core/CFile.h"
#include "platform/core/CString.h"
#include "platform/core/ProcessStart.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        {u"level %d", -5, "level -5"},
        {u"%q", 1, "%q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CString s;
        s.Format(c.format, c.value);
        EXPECT_EQ(s.ToUtf8(), c.expected);
    }
}

// Names are bytes: whatever the system gives comes back exactly; a byte outside valid UTF-8
// is carried as U+DC00 + byte.
TEST(CString, CarriesEveryByteSequenceBothWays)
{
    struct Case
    {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},         // a surrogate pair
        {"caf\xE9", u"caf\xDCE9"},                     // Latin-1
        {"a\xFF" "b", u"a\xDCFF" "b"},
        {"\xC3", u"\xDCC3"},                           // cut short
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                 // overlong
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},       // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"}, // beyond U+10FFFF
        {"\xE2\x82" "x", u"\xDCE2\xDC82" "x"},           // a sequence broken off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const CString text = CString::FromUtf8(c.bytes);
        EXPECT_TRUE(text.Str() == c.text);
        EXPECT_EQ(text.ToUtf8(), c.bytes);
        std::string bytes = "stale";
        EXPECT_TRUE(text.ToBytes(bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Text that stands for no bytes (a surrogate outside the byte range, or one without its pair)
// shows as U+FFFD, but is no name: a substitute would be another file.
TEST(CString, RefusesAsANameTextThatStandsForNoBytes)
{
    for (const std::u16string& text : {std::u16string(u"a\xD800"), std::u16string(u"\xDC7F"), std::u16string(u"\xDE00x")}) {
        SCOPED_TRACE(testing::PrintToString(CString(text).ToUtf8()));
        std::string bytes;
        EXPECT_FALSE(CString(text).ToBytes(bytes));
        EXPECT_NE(CString(text).ToUtf8().find("\xEF\xBF\xBD"), std::string::npos);
    }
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

// Every refusal says why, in the system's terms.
TEST_F(CFileTest, RefusalsCarryTheSystemsReason)
{
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.Path("device").c_str()), 0);
    const std::string folder = dir.path();
    struct Case
    {
        CString path;
        UINT flags;
        int error;
    };
    const UINT save = CFile::modeCreate | CFile::modeWrite;
    const Case cases[] = {
        {dir.WidePath("missing"), CFile::modeRead, ENOENT},
        {CString::FromUtf8(folder), CFile::modeRead, EISDIR},
        {dir.WidePath("fifo"), CFile::modeRead, EINVAL},
        {dir.WidePath("device"), CFile::modeRead, EINVAL},
        {CString::FromUtf8(folder), save, EISDIR},
        {CString::FromUtf8(folder + "/"), save, EISDIR},
        {dir.WidePath("fifo"), save, EINVAL},
        {dir.WidePath("no/such/file"), save, ENOENT},
        {dir.WidePath("fifo/file"), save, ENOTDIR},
        {CString(u"") , CFile::modeRead, ENOENT},
        {CString::FromUtf8(folder) + CString(u"/a\xD800"), save, EILSEQ},
        {dir.WidePath("new"), CFile::modeWrite, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8());
        CFile file;
        EXPECT_FALSE(file.Open(c.path, c.flags));
        EXPECT_EQ(file.GetSystemError(), c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new")));
}

// Readers share a file; a save and anyone holding the file refuse each other.
TEST_F(CFileTest, ReadersShareAndASaveHoldsTheFileAlone)
{
    WriteAll(dir.Path("held"), {1});
    const CString held = dir.WidePath("held");
    CFile reader, second, writer;
    ASSERT_TRUE(reader.Open(held, CFile::modeRead));
    EXPECT_TRUE(second.Open(held, CFile::modeRead));
    EXPECT_FALSE(writer.Open(held, CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(writer.GetSystemError(), EWOULDBLOCK);
    reader.Close();
    second.Close();
    ASSERT_TRUE(writer.Open(held, CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(writer.GetSystemError(), 0);
    EXPECT_FALSE(reader.Open(held, CFile::modeRead));
    EXPECT_EQ(reader.GetSystemError(), EWOULDBLOCK);
    EXPECT_EQ(reader.Read(nullptr, 0), 0u);
    EXPECT_EQ(reader.GetSystemError(), EBADF);
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(reader.Open(held, CFile::modeRead));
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

// A write the system refuses gives its reason, and the commit refuses with it.
TEST_F(CFileTest, AFailedWriteIsToldByTheCommit)
{
    const int code = RunInChild(
        [&] {
            CFile file;
            if (!file.Open(dir.WidePath("big"), CFile::modeCreate | CFile::modeWrite))
                return 1;
            const std::uint8_t data[64] = {};
            file.Write(data, sizeof data);
            const bool told = file.HasError() && file.GetSystemError() == EFBIG;
            return told && !file.Close() && file.GetSystemError() == EFBIG ? 0 : 2;
        },
        {.fileSize = 16});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("big")));
}

// A program started with standard descriptors closed gets /dev/null on them, so that no file it
// opens takes their numbers; the open ones stay as they were. A write beyond the file-size limit
// fails instead of ending the process.
TEST(PrepareProcess, FillsClosedStandardDescriptorsAndIgnoresTheFileSizeSignal)
{
    TempDir dir;
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    // The child's answer: 0, or what went wrong.
    enum Wrong { kNone, kNotNull, kNotReadWrite, kOpenOneChanged, kLowNumber, kNoFailure };
    const std::vector<std::vector<int>> closings = {{0, 1, 2}, {2}, {1}, {0, 2}};
    for (const std::vector<int>& closed : closings) {
        SCOPED_TRACE(testing::PrintToString(closed));
        const int code = RunInChild([&] {
            // The open ones are a file of the test's, so a change is seen.
            const int kept = ::open(dir.Path("kept").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            for (int fd = 0; fd <= 2; ++fd)
                ::dup2(kept, fd);
            ::close(kept);
            for (int fd : closed)
                ::close(fd);
            // The child starts with the signal ignored, as the file-size limit has it: PrepareProcess
            // must ignore it of its own.
            std::signal(SIGXFSZ, SIG_DFL);
            PrepareProcess();
            for (int fd = 0; fd <= 2; ++fd) {
                struct stat st {};
                if (::fstat(fd, &st) != 0)
                    return static_cast<int>(kNotNull);
                const bool isNull = S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
                const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                if (wasClosed && !isNull)
                    return static_cast<int>(kNotNull);
                if (wasClosed && (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR)
                    return static_cast<int>(kNotReadWrite);
                if (!wasClosed && isNull)
                    return static_cast<int>(kOpenOneChanged);
            }
            const int opened = ::open(dir.Path("big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (opened < 3)
                return static_cast<int>(kLowNumber);
            const char data[32] = {};
            const bool refused = ::write(opened, data, sizeof data) == 16 && ::write(opened, data, 16) < 0 && errno == EFBIG;
            return static_cast<int>(refused ? kNone : kNoFailure);
        }, {.fileSize = 16});
        EXPECT_EQ(code, kNone);
    }
}
