/*
 * Runs the built impulse tool as a child process through posix_spawn, with its standard streams
 * wired by a Streams value to files, a pseudo-terminal or nothing, and gathers the exit status and
 * captured text into an Outcome. RunTool builds the file actions and lowers this process's
 * file-size limit only while spawning, so that the child inherits it. It then polls the child to
 * its end, with a one-minute cap, and reads standard output and error back from files or the
 * terminal. The other helpers make inputs and compute with the libraries directly what the tool
 * should have written, for the tests to compare.
 */
#include "tests/tool/ToolFixture.h"

#include "mottlix/noise/NoiseCorruption.h"
#include "mottlix/noise/NoiseSamples.h"
#include "quelmar/filter/MedianFilter.h"
#include "quelmar/filter/MedianSamples.h"
#include "tests/support/RecordingMessages.h"
#include "tools/impulse/PngCodec.h"

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string Text(const std::string& path)
{
    const Bytes bytes = ReadAll(path);
    return {bytes.begin(), bytes.end()};
}

// A pseudo-terminal: the child gets the other side by path; what it wrote is read back here.
class Terminal
{
public:
    // Opens a pseudo-terminal master without making it this process's controlling terminal; if any
    // of the three steps fails, Path stays empty.
    Terminal() : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = ::ptsname(m_master);
    }
    ~Terminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& Path() const { return m_path; }
    // Called after the child has ended, so the master is made non-blocking and the loop stops at
    // the first empty read instead of waiting for more.
    std::string Drain()
    {
        std::string text;
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t got; (got = ::read(m_master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    int m_master;
    std::string m_path;
};

}  // namespace

Streams InFrom(const std::string& path)
{
    Streams streams;
    streams.in = path;
    return streams;
}

Streams OutTo(const std::string& path)
{
    Streams streams;
    streams.out = path;
    return streams;
}

Streams TerminalOn(int fd)
{
    Streams streams;
    streams.inTerminal = fd == 0;
    streams.outTerminal = fd == 1;
    streams.errTerminal = fd == 2;
    return streams;
}

Outcome RunTool(const TempDir& dir, const std::vector<std::string>& args, const Streams& streams)
{
    // argv[0] is the tool's path; the const_cast only meets posix_spawn's signature, and the
    // strings stay alive in args until the call returns.
    std::vector<char*> argv{const_cast<char*>(IMPULSE_PATH)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // An empty Streams::out means capturing into stdout.txt of the test folder, which is read back
    // into Outcome::out.
    const std::string out = streams.out.empty() ? dir.Path("stdout.txt") : streams.out;
    const std::string err = dir.Path("stderr.txt");
    Terminal terminal;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is always opened, either from the terminal or from streams.in, which defaults
    // to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, streams.inTerminal ? terminal.Path().c_str() : streams.in.c_str(), O_RDONLY, 0);
    if (streams.outTerminal)
        posix_spawn_file_actions_addopen(&actions, 1, terminal.Path().c_str(), O_RDWR, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | (streams.appendOut ? O_APPEND : O_TRUNC), 0644);
    if (streams.errClosed)
        posix_spawn_file_actions_addclose(&actions, 2);
    else if (streams.errTerminal)
        posix_spawn_file_actions_addopen(&actions, 2, terminal.Path().c_str(), O_RDWR, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child takes the limit with it; this process has it only while the child is made.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit changes, and previous is set back right after posix_spawn, whether or
    // not the spawn succeeded.
    rlimit limit = previous;
    limit.rlim_cur = streams.fileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    pid_t pid = 0;
    Outcome outcome;
    const int spawned = posix_spawn(&pid, IMPULSE_PATH, &actions, nullptr, argv.data(), environ);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    if (spawned == 0) {
        // A tool that blocks is ended after a minute, so that the case fails instead of the run.
        int status = 0;
        // Polls every 10 ms. After 6000 polls, about a minute, the child is killed, and the loop
        // goes on until waitpid reaps it.
        for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 6000)
                ::kill(pid, SIGKILL);
            ::usleep(10000);
        }
        // An exit gives its code, and death by a signal gives 128 plus the signal, as a shell
        // reports it, so 137 after SIGKILL. If the spawn failed, status keeps its default of -1.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // When out went to a named path, the caller reads that path itself, so Outcome::out stays
    // empty.
    outcome.out = streams.outTerminal ? terminal.Drain() : streams.out.empty() ? Text(out) : "";
    outcome.err = streams.errTerminal ? terminal.Drain() : streams.errClosed ? "" : Text(err);
    return outcome;
}

void SaveNoisyF(const TempDir& dir, const std::string& name, std::int32_t width, std::int32_t height)
{
    CRgbaImage picture;
    MakeF(picture, width, height);
    CRgbaImage noise;
    MakeRandom(noise, width, height, 17);
    // Every third pixel index counts straight across rows. For 5 x 5 that is indices 0, 3, ...,
    // 24, so nine pixels take the random picture's value.
    for (std::int32_t i = 0; i < width * height; i += 3)
        picture.m_pData[i] = noise.m_pData[i];
    ASSERT_TRUE(picture.SaveBmp(dir.WidePath(name)));
}

Outcome ImpulseTool::RunOnFiles(const std::string& command, const std::vector<std::string>& options)
{
    std::vector<std::string> args{command};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {Path("in.bmp"), Path("out.bmp")});
    return Run(args);
}

void ImpulseTool::Load(CRgbaImage& image, const std::string& name)
{
    RecordingMessages quiet;
    ASSERT_TRUE(image.LoadBmp(dir.WidePath(name))) << name;
}

void ReadBack(const std::string& path, Picture& picture)
{
    Failure failure;
    ASSERT_TRUE(ReadPicture(path, picture, failure)) << FormatFailure(failure);
}

void SavePng(const CRgbaImage& image, bool withAlpha, const std::string& path)
{
    PngBytes bytes;
    std::size_t size = 0;
    std::string reason;
    ASSERT_EQ(EncodePng(image, withAlpha, bytes, size, reason), PngResult::Ok) << reason;
    WriteAll(path, Bytes(bytes.get(), bytes.get() + size));
}

void Expected(Op op, const std::string& path, std::uint32_t noiseStart, Picture& picture)
{
    ReadBack(path, picture);
    // Filter2 runs the filter twice, on the record image or on the samples, wherever ReadBack put
    // the picture.
    if (op == Op::Filter2) {
        for (int pass = 0; pass < 2; ++pass)
            ASSERT_TRUE(picture.InRecord() ? FilterImage(picture.image) : FilterSamplesReference(picture.samples.View()));
        return;
    }
    // A second, untouched read is the source of both corruption rounds, and the one generator
    // advances across them.
    Picture original;
    ReadBack(path, original);
    CNoiseGenerator generator(noiseStart);
    for (int k = 0; k < 2; ++k) {
        if (picture.InRecord())
            CorruptImage(original.image, picture.image, 30, generator);
        else
            ASSERT_TRUE(CorruptSamplesReference(original.samples.View(), picture.samples.View(), 30, generator));
    }
}

testing::AssertionResult SameSamples(const Picture& a, const Picture& b, bool alphaToo)
{
    const SampleView x = a.View();
    const SampleView y = b.View();
    // Any difference in size, colour channels, depth or alpha fails before a single sample is
    // compared.
    if (x.width != y.width || x.height != y.height || a.ColourChannels() != b.ColourChannels() || a.Depth() != b.Depth() ||
        a.hasAlpha != b.hasAlpha)
        return testing::AssertionFailure() << "layouts differ";
    const int channels = a.ColourChannels() + (alphaToo && a.hasAlpha ? 1 : 0);
    for (std::int32_t row = 0; row < x.height; ++row)
        for (std::int32_t column = 0; column < x.width; ++column)
            for (int k = 0; k < channels; ++k) {
                // Colour channel k sits at index k, and the extra alpha channel maps to the view's
                // last index: with 4 channels in the view, k = 3 reads index 3.
                const int at = k < a.ColourChannels() ? k : x.channels - 1;
                if (x.Sample(column, row, at) != y.Sample(column, row, at))
                    return testing::AssertionFailure() << "sample " << k << " of (" << column << ", " << row << ") differs";
            }
    return testing::AssertionSuccess();
}

bool IsPng(const std::string& path)
{
    const Bytes bytes = ReadAll(path);
    return HasPngSignature(bytes);
}

void SaveSamples(const SampleView& view, const std::string& path)
{
    PngBytes bytes;
    std::size_t size = 0;
    std::string reason;
    ASSERT_EQ(EncodePngSamples(view, bytes, size, reason), PngResult::Ok) << reason;
    WriteAll(path, Bytes(bytes.get(), bytes.get() + size));
}
