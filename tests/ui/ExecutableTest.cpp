// The real executables under the X server the tests run on: the window appears with its
// title, and File > Exit, typed as a user would, ends the process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

struct Program
{
    const char* name;
    const char* path;
    const char* title;
};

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
    const std::string find = std::string("xdotool search --sync --onlyvisible --name '^") + program.title + "$'";
    std::string window = Shell("timeout 20 " + find + " | head -n 1");
    while (!window.empty() && window.back() == '\n')
        window.pop_back();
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

INSTANTIATE_TEST_SUITE_P(Programs, ExecutableTest,
                         ::testing::Values(Program{"quelmar", QUELMAR_PATH, "Quelmar Filter"},
                                           Program{"mottlix", MOTTLIX_PATH, "Noise Mottlix"}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
