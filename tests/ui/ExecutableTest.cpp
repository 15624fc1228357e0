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
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The one deadline of every wait below: how long a loaded machine may take for what the test
// waits for. Each wait polls for its fact and ends as soon as it holds.
constexpr std::chrono::seconds kDeadline{60};

// Polls for `fact` until it holds (true) or the deadline has passed (false).
bool PollUntil(const std::function<bool()>& fact)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!fact()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The X server starts afresh whenever its last client has gone and refuses connections while it
// does, which a program started right after the previous test's would meet. The test holds a
// connection of its own for its whole run.
class DisplayConnection final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        PollUntil([&] { return (m_display = XOpenDisplay(nullptr)) != nullptr; });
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

// Runs the command in a shell; what it wrote on stdout.
std::string ShellOutput(const std::string& command)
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

// The child's exit status once it has ended (128 + the signal that ended it); -1 when it still
// runs at the deadline, and then it is killed.
int WaitForExit(pid_t pid)
{
    int status = 0;
    pid_t done = 0;
    PollUntil([&] { return (done = waitpid(pid, &status, WNOHANG)) != 0; });
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts the program with these arguments, in a child that has already set its environment.
[[noreturn]] void Exec(const char* path, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(path, argv.data());
    _exit(127);
}

// The program, started in a folder of its own; killed at the end whatever happened.
class RunningProgram
{
public:
    RunningProgram(const char* path, const std::string& folder, const std::vector<std::string>& arguments = {},
                   bool withoutStandardDescriptors = false)
    {
        m_pid = fork();
        if (m_pid == 0) {
            for (int fd = 0; withoutStandardDescriptors && fd <= 2; ++fd)
                close(fd);
            if (chdir(folder.c_str()) == 0)
                Exec(path, arguments);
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
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// The ids of the visible windows a search with these xdotool arguments finds.
std::set<std::string> VisibleWindows(const std::string& search)
{
    std::set<std::string> windows;
    const std::string found = ShellOutput("xdotool search --onlyvisible " + search + " 2>/dev/null");
    std::size_t start = 0;
    for (std::size_t end; (end = found.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start)
            windows.insert(found.substr(start, end - start));
    return windows;
}

std::set<std::string> WindowsOf(pid_t pid)
{
    return VisibleWindows("--pid " + std::to_string(pid));
}

// The id of a visible window with exactly this title other than `other`; empty when none came
// by the deadline.
std::string WaitForWindow(const std::string& title, const std::string& other = "")
{
    std::string window;
    PollUntil([&] {
        std::set<std::string> found = VisibleWindows("--name '^" + title + "$'");
        found.erase(other);
        window = found.empty() ? "" : *found.begin();
        return !window.empty();
    });
    return window;
}

// True once the program's window `window` has left the screen.
bool WaitUntilGone(pid_t pid, const std::string& window)
{
    return PollUntil([&] { return WindowsOf(pid).count(window) == 0; });
}

// Gives the window the keyboard (there is no window manager to do it) and presses the keys, one
// chord after the other; the window takes them in that order.
void Press(const std::string& window, const std::vector<std::string>& chords)
{
    std::string command = "xdotool windowfocus --sync " + window;
    for (const std::string& chord : chords)
        command += "; xdotool key " + chord;
    ShellOutput(command);
}

// Opens a menu of the program's window with its chord (alt+f) and, once the menu is on the
// screen, chooses the item of that key. False when no menu came.
bool ChooseFromMenu(pid_t pid, const std::string& window, const std::string& menu, const std::string& item)
{
    const std::set<std::string> before = WindowsOf(pid);
    Press(window, {menu});
    const bool opened = PollUntil([&] {
        for (const std::string& window : WindowsOf(pid))
            if (before.count(window) == 0)
                return true;
        return false;
    });
    if (!opened)
        return false;
    ShellOutput("xdotool key " + item);
    return true;
}

void Type(const std::string& window, const std::string& text)
{
    ShellOutput("xdotool windowfocus --sync " + window + "; xdotool key ctrl+a; xdotool type --delay 5 '" + text +
          "'; xdotool key Return");
}

// True once the file exists with `size` bytes; false when it has not by the deadline.
bool WaitForFile(const std::string& path, std::uintmax_t size)
{
    return PollUntil([&] {
        std::error_code error;
        return std::filesystem::file_size(path, error) == size && !error;
    });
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
    EXPECT_NE(ShellOutput("xwininfo -root -tree").find(std::string("\"") + program.title + "\""), std::string::npos);

    // Alt+F opens File, X chooses E&xit.
    EXPECT_TRUE(ChooseFromMenu(pid, window, "alt+f", "x")) << "no File menu";
    EXPECT_EQ(WaitForExit(pid), 0) << "still running after File > Exit, or failed";
}

// A signal mask as /proc shows it (SigIgn, SigBlk, ...) for the process or one of its threads.
unsigned long long SignalMask(const std::string& statusPath, const std::string& field)
{
    std::ifstream status(statusPath);
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return 0;
}

bool InMask(unsigned long long mask, int signal)
{
    return ((mask >> (signal - 1)) & 1) != 0;
}

// Started with stdin, stdout and stderr closed, the program gives them /dev/null before any
// file of its own could take their numbers; a write beyond the file-size limit fails as a
// write; the toolkit's event thread leaves the signals meant for the process to the program's
// own thread.
TEST_P(ExecutableTest, StartsWithTheStandardDescriptorsTheSignalsAndTheThreadsPrepared)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const Program program = GetParam();
    TempDir dir;
    RunningProgram running(program.path, dir.path(), {}, true);
    ASSERT_TRUE(running.Started());
    ASSERT_FALSE(WaitForWindow(program.title).empty());
    const std::string proc = "/proc/" + std::to_string(running.Pid());
    for (int fd = 0; fd <= 2; ++fd)
        EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/" + std::to_string(fd)), "/dev/null") << fd;
    EXPECT_TRUE(InMask(SignalMask(proc + "/status", "SigIgn"), SIGXFSZ));

    bool eventThreadSeen = false;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        const unsigned long long blocked = SignalMask(task.path() / "status", "SigBlk");
        const bool mainThread = task.path().filename() == std::to_string(running.Pid());
        if (!mainThread && comm != "QXcbEventQueue")
            continue;
        eventThreadSeen = eventThreadSeen || !mainThread;
        for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ, SIGPIPE})
            EXPECT_EQ(InMask(blocked, signal), !mainThread) << comm << " " << signal;
    }
    EXPECT_TRUE(eventThreadSeen);
}

// How a run of the program ended: exit status (-1: still running after the deadline, then
// killed), and what it wrote.
struct Ended
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with these arguments; `environment` sets ("NAME=value") or
// unsets ("NAME") variables first.
Ended RunToEnd(const char* path, const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    TempDir dir;
    const std::string out = dir.Path("out");
    const std::string err = dir.Path("err");
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& variable : environment) {
            const std::size_t equals = variable.find('=');
            if (equals == std::string::npos)
                unsetenv(variable.c_str());
            else
                setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        Exec(path, arguments);
    }
    Ended ended;
    ended.status = WaitForExit(pid);
    const Bytes outBytes = ReadAll(out);
    const Bytes errBytes = ReadAll(err);
    ended.out.assign(outBytes.begin(), outBytes.end());
    ended.err.assign(errBytes.begin(), errBytes.end());
    return ended;
}

struct Start
{
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int status;
    const char* out;  // all of stdout
    const char* err;  // all of stderr
};

void PrintTo(const Start& start, std::ostream* out)
{
    *out << start.what;
}

class StartTest : public ::testing::TestWithParam<Start>
{
};

// Qt warns on stderr when the runtime folder a desktop session gives is missing; the runs
// below have one, as on a desktop, so that stderr holds only what the program says.
const std::string& RuntimeFolder()
{
    static const TempDir folder;
    return folder.path();
}

TEST_P(StartTest, EndsWithTheStatusAndTheWordsExpected)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const Start start = GetParam();
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + RuntimeFolder()};
    environment.insert(environment.end(), start.environment.begin(), start.environment.end());
    const Ended ended = RunToEnd(QUELMAR_PATH, start.arguments, environment);
    EXPECT_EQ(ended.status, start.status);
    EXPECT_EQ(ended.out, start.out);
    EXPECT_EQ(ended.err, start.err);
}

INSTANTIATE_TEST_SUITE_P(
    Quelmar, StartTest,
    ::testing::Values(
        Start{"version", {"--version"}, {"DISPLAY"}, 0, "quelmar 1.0.1.0\n", ""},
        Start{"help",
              {"--help"},
              {"DISPLAY"},
              0,
              "Usage: quelmar [FILE]\n"
              "Removes impulse (salt-and-pepper) noise from 24-bit BMP pictures with a 3x3 median filter.\n"
              "\n"
              "  FILE       a picture to open at start\n"
              "  --help     show this help and exit\n"
              "  --version  show the version and exit\n",
              ""},
        Start{"unknown_option", {"--bogus"}, {}, 2, "", "quelmar: unknown option '--bogus'\nUsage: quelmar [--help] [--version] [FILE]\n"},
        Start{"two_files", {"a.bmp", "b.bmp"}, {}, 2, "", "quelmar: more than one file given\nUsage: quelmar [--help] [--version] [FILE]\n"},
        Start{"no_display",
              {},
              {"DISPLAY", "WAYLAND_DISPLAY"},
              1,
              "",
              "quelmar: cannot start: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
        Start{"display_not_there", {}, {"DISPLAY=:9876"}, 1, "", "quelmar: cannot start: could not connect to display :9876\n"},
        Start{"no_opengl",
              {},
              {"QT_XCB_GL_INTEGRATION=none"},
              1,
              "",
              "quelmar: cannot start: no OpenGL on this display (QXcbIntegration: Cannot create platform OpenGL context, "
              "neither GLX nor EGL are enabled)\n"}),
    [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.what); });

TEST(StartWithFile, AFileNamedOnTheCommandLineOpensInTheWindow)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TempDir dir;
    std::filesystem::copy_file(std::string(SAMPLES_DIR) + "/chelsea.bmp", dir.Path("chelsea.bmp"));
    // Named from the working folder, as a file manager or a shell passes it.
    RunningProgram program(MOTTLIX_PATH, dir.path(), {"chelsea.bmp"});
    ASSERT_TRUE(program.Started());
    EXPECT_FALSE(WaitForWindow("Noise Mottlix : chelsea").empty());
}

struct Demonstration
{
    const char* name;
    const char* path;
    const char* title;          // the main window's, before any load
    const char* caption;        // the program's name: the common dialogs' caption
    const char* sample;         // in samples/
    const char* imageItem;      // the key of the Set menu's image command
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
    // The program works in one folder and the picture lies in another, where Save starts.
    TempDir dir;
    const std::string work = dir.Path("work");
    const std::string pictures = dir.Path("pictures");
    std::filesystem::create_directory(work);
    std::filesystem::create_directory(pictures);
    const std::string sample = pictures + "/" + d.sample;
    std::filesystem::copy_file(std::string(SAMPLES_DIR) + "/" + d.sample, sample);
    const std::string stem = std::filesystem::path(d.sample).stem().string();
    RunningProgram program(d.path, work);
    ASSERT_TRUE(program.Started());
    const std::string main = WaitForWindow(d.title);
    ASSERT_FALSE(main.empty());

    const pid_t pid = program.Pid();

    // File > Load: a typed name of a file that is not there is taken, and the reader's message
    // box follows the open dialog.
    ASSERT_TRUE(ChooseFromMenu(pid, main, "alt+f", "l")) << "no File menu";
    std::string dialog = WaitForWindow(d.caption);
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    Type(dialog, work + "/missing.bmp");
    const std::string message = WaitForWindow(d.caption, dialog);
    ASSERT_FALSE(message.empty()) << "no message box";
    Press(message, {"Return"});
    ASSERT_TRUE(WaitUntilGone(pid, message)) << "the message box stays";

    // The sample's path typed into the open dialog.
    ASSERT_TRUE(ChooseFromMenu(pid, main, "alt+f", "l")) << "no File menu";
    dialog = WaitForWindow(d.caption, message);
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    Type(dialog, sample);
    ASSERT_FALSE(WaitForWindow(std::string(d.title) + " : " + stem).empty()) << "not loaded";

    ASSERT_TRUE(ChooseFromMenu(pid, main, "alt+s", d.imageItem)) << "no Set menu";
    if (d.dialog) {
        dialog = WaitForWindow(d.dialog);
        ASSERT_FALSE(dialog.empty()) << "no " << d.dialog << " dialog";
        Press(dialog, d.dialogKeys);
        ASSERT_TRUE(WaitUntilGone(pid, dialog)) << "the " << d.dialog << " dialog stays";
    }

    // File > Save: the name offered, in the loaded picture's folder, with the extension added.
    ASSERT_TRUE(ChooseFromMenu(pid, main, "alt+f", "s")) << "no File menu";
    dialog = WaitForWindow(d.caption, dialog);
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    Press(dialog, {"Return"});

    const std::string expected = dir.Path("expected.bmp");
    ASSERT_EQ(std::system((std::string(IMPULSE_PATH) + " " + d.impulse + " '" + sample + "' '" + expected + "'").c_str()), 0);
    const std::string saved = pictures + "/" + d.savedName;
    ASSERT_TRUE(WaitForFile(saved, std::filesystem::file_size(expected))) << saved;
    EXPECT_FALSE(std::filesystem::exists(work + "/" + d.savedName));
    EXPECT_TRUE(ReadAll(saved) == ReadAll(expected)) << "the saved file differs from the tool's";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DemonstrationTest,
    ::testing::Values(Demonstration{"quelmar", QUELMAR_PATH, "Quelmar Filter", "Quelmar", "chelsea.bmp", "f",
                                    nullptr, {}, "filter", "chelsea_restored.bmp"},
                      // Tab, Tab: from OK past Cancel to the slider; PageUp: one page, 20 per cent.
                      Demonstration{"mottlix", MOTTLIX_PATH, "Noise Mottlix", "Mottlix", "coffee.bmp", "c",
                                    "Noise Corruption", {"Tab", "Tab", "Prior", "Return"}, "corrupt --level 20",
                                    "coffee_corrupted.bmp"}),
    [](const ::testing::TestParamInfo<Demonstration>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Programs, ExecutableTest,
                         ::testing::Values(Program{"quelmar", QUELMAR_PATH, "Quelmar Filter"},
                                           Program{"mottlix", MOTTLIX_PATH, "Noise Mottlix"}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
