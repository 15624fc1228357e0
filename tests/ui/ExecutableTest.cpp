// The real executables under the X server the tests run on, driven with xdotool as a user
// would: the window appears with its title and File > Exit ends the process; a sample goes
// through the real open dialog, the program's image command and the real save dialog, and
// the file saved is the one the impulse tool makes from the same input.

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The X server starts afresh whenever its last client has gone and refuses connections while it
// does, which a program started right after the previous test's would meet. The test holds a
// connection of its own for its whole run.
class DisplayConnection final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (int i = 0; i < 100 && !m_display; ++i) {
            m_display = XOpenDisplay(nullptr);
            if (!m_display)
                usleep(100000);
        }
    }
    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

private:
    Display* m_display = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_display = ::testing::AddGlobalTestEnvironment(new DisplayConnection);

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The program, started in a folder of its own; killed at the end whatever happened.
class RunningProgram
{
public:
    RunningProgram(const char* path, const std::string& folder)
    {
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(folder.c_str()) == 0)
                execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RunningProgram()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// The id of a visible window with exactly this title other than `other`, or empty after
// `seconds`.
std::string WaitForWindow(const std::string& title, const std::string& other = "", int seconds = 20)
{
    for (int i = 0; i < seconds * 10; ++i) {
        const std::string found = Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
        std::size_t start = 0;
        for (std::size_t end; (end = found.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string window = found.substr(start, end - start);
            if (!window.empty() && window != other)
                return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Gives the window the keyboard (there is no window manager to do it) and types the keys, one
// chord at a time, with a moment for each menu to open.
void Keys(const std::string& window, const std::vector<std::string>& chords)
{
    std::string command = "xdotool windowfocus --sync " + window + "; sleep 0.2";
    for (const std::string& chord : chords)
        command += "; xdotool key " + chord + "; sleep 0.3";
    Shell(command);
}

void Type(const std::string& window, const std::string& text)
{
    Shell("xdotool windowfocus --sync " + window + "; sleep 0.2; xdotool key ctrl+a; xdotool type --delay 5 '" + text +
          "'; xdotool key Return");
}

// True once the file exists with `size` bytes, false after `seconds`.
bool WaitForFile(const std::string& path, std::uintmax_t size, int seconds = 20)
{
    for (int i = 0; i < seconds * 10; ++i) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) == size && !error)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct Program
{
    const char* name;
    const char* path;
    const char* title;
};

// Test names and failure messages show the program's name, not the parameter's bytes.
void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

class ExecutableTest : public ::testing::TestWithParam<Program>
{
};

TEST_P(ExecutableTest, ShowsItsTitledWindowAndExitsFromTheFileMenu)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const Program program = GetParam();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(program.path, program.path, static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string window = WaitForWindow(program.title);
    EXPECT_FALSE(window.empty());
    EXPECT_NE(Shell("xwininfo -root -tree").find(std::string("\"") + program.title + "\""), std::string::npos);

    // Alt+F opens File, X chooses E&xit.
    Shell("xdotool windowfocus --sync " + window + "; sleep 0.3; xdotool key alt+f; sleep 0.5; xdotool key x");
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0)
            usleep(100000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(done, pid) << "still running after File > Exit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct Demonstration
{
    const char* name;
    const char* path;
    const char* title;          // the main window's, before any load
    const char* caption;        // the program's name: the common dialogs' caption
    const char* sample;         // in samples/
    std::vector<std::string> imageCommand;  // keys of the Set menu's image command
    const char* dialog;         // the command's own dialog, or null
    std::vector<std::string> dialogKeys;    // what is typed into it
    const char* impulse;        // the same operation by the tool: arguments before IN OUT
    const char* savedName;      // what Save offers, with the extension the dialog adds
};

void PrintTo(const Demonstration& demonstration, std::ostream* out)
{
    *out << demonstration.name;
}

class DemonstrationTest : public ::testing::TestWithParam<Demonstration>
{
};

TEST_P(DemonstrationTest, LoadTheImageCommandAndSaveThroughTheRealDialogsGiveTheToolsFile)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const Demonstration d = GetParam();
    TempDir dir;
    const std::string sample = std::string(SAMPLES_DIR) + "/" + d.sample;
    const std::string stem = std::filesystem::path(d.sample).stem().string();
    RunningProgram program(d.path, dir.path());
    ASSERT_TRUE(program.Started());
    const std::string main = WaitForWindow(d.title);
    ASSERT_FALSE(main.empty());

    // File > Load: a typed name of a file that is not there is taken, and the reader's message
    // box follows the open dialog.
    Keys(main, {"alt+f", "l"});
    std::string dialog = WaitForWindow(d.caption);
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    Type(dialog, dir.Path("missing.bmp"));
    const std::string message = WaitForWindow(d.caption, dialog);
    ASSERT_FALSE(message.empty()) << "no message box";
    Keys(message, {"Return"});

    // The sample's path typed into the open dialog.
    Keys(main, {"alt+f", "l"});
    dialog = WaitForWindow(d.caption, message);
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    Type(dialog, sample);
    ASSERT_FALSE(WaitForWindow(std::string(d.title) + " : " + stem).empty()) << "not loaded";

    Keys(main, d.imageCommand);
    if (d.dialog) {
        dialog = WaitForWindow(d.dialog);
        ASSERT_FALSE(dialog.empty()) << "no " << d.dialog << " dialog";
        Keys(dialog, d.dialogKeys);
    }

    // File > Save: the name offered, in the program's folder, with the extension added.
    Keys(main, {"alt+f", "s"});
    dialog = WaitForWindow(d.caption, dialog);
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    Shell("xdotool windowfocus --sync " + dialog + "; sleep 0.2; xdotool key Return");

    const std::string expected = dir.Path("expected.bmp");
    ASSERT_EQ(std::system((std::string(IMPULSE_PATH) + " " + d.impulse + " '" + sample + "' '" + expected + "'").c_str()), 0);
    const std::string saved = dir.Path(d.savedName);
    ASSERT_TRUE(WaitForFile(saved, std::filesystem::file_size(expected))) << saved;
    EXPECT_TRUE(ReadAll(saved) == ReadAll(expected)) << "the saved file differs from the tool's";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DemonstrationTest,
    ::testing::Values(Demonstration{"quelmar", QUELMAR_PATH, "Quelmar Filter", "Quelmar", "chelsea.bmp", {"alt+s", "f"},
                                    nullptr, {}, "filter", "chelsea_restored.bmp"},
                      // Tab, Tab: from OK past Cancel to the slider; PageUp: one page, 20 per cent.
                      Demonstration{"mottlix", MOTTLIX_PATH, "Noise Mottlix", "Mottlix", "coffee.bmp", {"alt+s", "c"},
                                    "Noise Corruption", {"Tab", "Tab", "Prior", "Return"}, "corrupt --level 20",
                                    "coffee_corrupted.bmp"}),
    [](const ::testing::TestParamInfo<Demonstration>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Programs, ExecutableTest,
                         ::testing::Values(Program{"quelmar", QUELMAR_PATH, "Quelmar Filter"},
                                           Program{"mottlix", MOTTLIX_PATH, "Noise Mottlix"}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
