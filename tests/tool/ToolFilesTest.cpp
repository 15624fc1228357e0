// The impulse tool's files and streams, run as a child process: each failure told in one line,
// standard input and output, terminals, lists, links, limits, and outputs that are streams.
#include "quelmar/filter/MedianFilter.h"
#include "shared/image/BmpCodec.h"
#include "tests/support/PngFiles.h"
#include "tests/tool/ToolFixture.h"
#include "tools/impulse/PngCodec.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Each failure is one line in the tool's voice: the file, the routine's message, the side and,
// where there is one, the system's reason.
TEST_F(ImpulseTool, FailuresNameTheFileTheSideAndTheReason)
{
    // An 8-bit BMP parses as a BMP but is refused for not being 24-bit. The same bytes also serve
    // for the name that holds a newline.
    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    WriteAll(Path("eight.bmp"), eightBit.Build());
    WriteAll(Path("bad\nname.bmp"), eightBit.Build());
    // A width of 0 with a height of 4 gives a header that parses but describes no pixels.
    BmpBuilder noWidth(0, 4);
    WriteAll(Path("empty.bmp"), noWidth.Build());
    SaveNoisyF(dir, "good.bmp", 6, 6);
    WriteAll(Path("text.txt"), Bytes{'h', 'e', 'l', 'l', 'o'});
    std::vector<std::uint32_t> pixels;
    // Cutting 30 bytes off the end of a valid PNG removes its IEND chunk and more, so decoding
    // runs out of bytes.
    Bytes broken = MakePng({2, 8, false, false, 8, 8, 1}, pixels);
    broken.resize(broken.size() - 30);
    WriteAll(Path("broken.png"), broken);
    Bytes badCrc = MakePng({2, 8, false, false, 8, 8, 1}, pixels);
    // The file starts with an 8-byte signature, then the chunk's 4-byte length and 4-byte type,
    // then 13 bytes of header data. Index 29 is therefore the first CRC byte, and flipping its low
    // bit leaves the data intact but the checksum wrong.
    badCrc[8 + 8 + 13] ^= 1;  // the header chunk's CRC
    WriteAll(Path("badcrc.png"), badCrc);
    // A directory used once as an input and once as an output; opening it gives the system's "Is a
    // directory" on either side.
    std::filesystem::create_directory(Path("folder"));
    struct Case
    {
        std::vector<std::string> args;
        std::string err;
    };
    // Each err is the whole of standard error, so a second line or different quoting fails the
    // case.
    const Case cases[] = {
        {{"filter", Path("eight.bmp"), Path("out.bmp")}, "impulse: " + Path("eight.bmp") + ": The image is not of 24-bit format! (input)\n"},
        {{"corrupt", "--level", "5", Path("missing.bmp"), Path("out.bmp")},
         "impulse: " + Path("missing.bmp") + ": Cannot open a file! (input: No such file or directory)\n"},
        {{"filter", Path("folder"), Path("out.bmp")}, "impulse: " + Path("folder") + ": Cannot open a file! (input: Is a directory)\n"},
        {{"filter", Path("text.txt"), Path("out.bmp")}, "impulse: " + Path("text.txt") + ": The file is not a BMP, PNG, PNM, JPEG, TIFF or WebP image! (input)\n"},
        {{"filter", Path("broken.png"), Path("out.bmp")}, "impulse: " + Path("broken.png") + ": The PNG image is damaged! (input: the file ends too early)\n"},
        {{"filter", Path("badcrc.png"), Path("out.bmp")},
         "impulse: " + Path("badcrc.png") + ": The PNG image is damaged! (input: " + spng_strerror(SPNG_ECHUNK_CRC) + ")\n"},
        // compare names the file it refused, first or second.
        {{"compare", Path("good.bmp"), Path("eight.bmp")}, "impulse: " + Path("eight.bmp") + ": The image is not of 24-bit format! (input)\n"},
        {{"compare", Path("missing.bmp"), Path("good.bmp")}, "impulse: " + Path("missing.bmp") + ": Cannot open a file! (input: No such file or directory)\n"},
        {{"filter", Path("good.bmp"), Path("no/such/folder/out.bmp")},
         "impulse: " + Path("no/such/folder/out.bmp") + ": Cannot open a file! (output: No such file or directory)\n"},
        {{"filter", Path("good.bmp"), Path("folder")}, "impulse: " + Path("folder") + ": Cannot open a file! (output: Is a directory)\n"},
        // A name is one line whatever it holds.
        {{"filter", Path("bad\nname.bmp"), Path("out.bmp")},
         "impulse: $'" + Path("bad\\nname.bmp") + "': The image is not of 24-bit format! (input)\n"},
        // The reader refuses a zero width without a message of its own.
        {{"filter", Path("empty.bmp"), Path("out.bmp")}, "impulse: " + Path("empty.bmp") + ": no image with pixels in this file (input)\n"},
    };
    // Every case, input side or output side, must exit with 1 and print nothing on standard
    // output. The output-side cases name other files, so out.bmp must never appear at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(std::filesystem::exists(Path("out.bmp")));
    }
}

TEST_F(ImpulseTool, StandardInputAndOutputCarryTheImage)
{
    SaveNoisyF(dir, "in.bmp", 300, 301);  // larger than the first block read from a pipe
    // This plain file-to-file run produces the reference that every stream variant below must
    // match byte for byte.
    ASSERT_EQ(Run({"filter", Path("in.bmp"), Path("file.bmp")}).status, 0);
    const Bytes file = ReadAll(Path("file.bmp"));

    // With "-" for both sides, standard input is the BMP opened as a regular file, and standard
    // output is captured in stdout.txt.
    const Outcome piped = Run({"filter", "-", "-"}, InFrom(Path("in.bmp")));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == file);

    // Through a real pipe, the writer feeding it while the tool reads.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    // The writer's open of the FIFO blocks until the child's spawn opens it for reading, so the
    // two meet while Run waits. The join comes only after Run returns.
    std::thread writer([&] { WriteAll(Path("fifo"), ReadAll(Path("in.bmp"))); });
    const Outcome fifo = Run({"filter", "-", Path("fromfifo.bmp")}, InFrom(Path("fifo")));
    writer.join();
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_TRUE(ReadAll(Path("fromfifo.bmp")) == file);

    // A PNG written to standard output has no file name to take an extension from, so --format
    // chooses it. Its decoded colours must equal those of the BMP reference.
    const Outcome png = Run({"filter", "--format", "png", Path("in.bmp"), "-"});
    EXPECT_EQ(png.status, 0) << png.err;
    ASSERT_TRUE(HasPngSignature(Bytes(png.out.begin(), png.out.end())));
    CRgbaImage decoded;
    PngDecoded info;
    ASSERT_EQ(DecodePng(Bytes(png.out.begin(), png.out.end()), decoded, info), PngResult::Ok);
    Picture expected;
    ReadBack(Path("file.bmp"), expected);
    EXPECT_TRUE(SameColours(decoded, expected.image));

    // compare reads one side from standard input; identical pictures give an infinite PSNR and
    // zero differences.
    const Outcome compared = Run({"compare", "-", Path("file.bmp")}, InFrom(Path("file.bmp")));
    EXPECT_EQ(compared.status, 0) << compared.err;
    EXPECT_EQ(compared.out, "psnr=inf ssim=1.000000 mse=0 mae=0 differing=0\n");
}

TEST_F(ImpulseTool, NeverReadsOrWritesAnImageThroughATerminal)
{
    SaveNoisyF(dir, "in.bmp", 5, 5);
    struct Case
    {
        std::vector<std::string> args;
        Streams streams;
        const char* hint;
    };
    // The first two cases refuse to write to a terminal on standard output; the last two refuse to
    // read from one on standard input.
    const Case cases[] = {
        {{"filter", Path("in.bmp"), "-"}, TerminalOn(1), "will not write an image to a terminal"},
        {{"corrupt", "-l", "5", Path("in.bmp"), "-"}, TerminalOn(1), "will not write an image to a terminal"},
        {{"filter", "-", Path("out.bmp")}, TerminalOn(0), "will not read an image from a terminal"},
        {{"compare", Path("in.bmp"), "-"}, TerminalOn(0), "will not read an image from a terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const Outcome outcome = Run(c.args, c.streams);
        // Status 2, unlike the 1 of file failures, marks these refusals.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find(c.hint), std::string::npos) << outcome.err;
        // out holds what was drained from the terminal, and "BM", the start of every BMP file,
        // must not be in it.
        EXPECT_EQ(outcome.out.find("BM"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(Path("out.bmp")));
    }
}

TEST_F(ImpulseTool, AFailedWriteToStandardOutputFails)
{
    SaveNoisyF(dir, "in.bmp", 5, 5);
    // Each command writes to standard output: compare its metrics line, filter the image,
    // --version and --help their text.
    const std::vector<std::string> cases[] = {
        {"compare", Path("in.bmp"), Path("in.bmp")},
        {"filter", Path("in.bmp"), "-"},
        {"--version"},
        {"--help"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        // /dev/full accepts the open but fails every write with ENOSPC, so even --version and
        // --help must report it and exit 1.
        const Outcome outcome = Run(args, OutTo("/dev/full"));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "impulse: standard output: Cannot write a file! (output: No space left on device)\n");
    }
}

TEST_F(ImpulseTool, InputsFromListsAndOutputsInPlaceOrBesideThem)
{
    std::filesystem::create_directory(Path("in"));
    std::filesystem::create_directory(Path("other"));
    SaveNoisyF(dir, "in/a.bmp", 9, 9);
    SaveNoisyF(dir, "in/odd\nname.bmp", 7, 9);
    SaveNoisyF(dir, "other/a.bmp", 8, 9);
    const std::string a = Path("in/a.bmp");
    const std::string odd = Path("in/odd\nname.bmp");
    // Two entries with an empty line between them. Both have the base name a.bmp, so they would
    // collide in one output folder.
    WriteAll(Path("list.txt"), [&] { std::string t = a + "\n\n" + Path("other/a.bmp") + "\n"; return Bytes(t.begin(), t.end()); }());
    // NUL-terminated entries, one of them a name holding a newline, which a newline-separated list
    // could not carry.
    WriteAll(Path("list0"), [&] { std::string t = a + '\0' + odd + '\0'; return Bytes(t.begin(), t.end()); }());
    std::filesystem::create_directory(Path("ip"));
    // A copy, so that --in-place rewrites the copy and a stays as it was for the final check.
    std::filesystem::copy_file(a, Path("ip/a.bmp"));
    const Bytes original = ReadAll(a);

    struct Case
    {
        std::vector<std::string> args;
        Streams streams;
        int status;
        std::vector<std::string> written;  // files that must now hold the filtered input
        std::vector<std::string> absent;
    };
    // In the fourth case, -o in puts the output at in/a.bmp, which is the input itself.
    const Case cases[] = {
        {{"filter", "-o", Path("L"), "--from-list", Path("list.txt")}, {}, 1, {}, {"L/a.bmp"}},  // two a.bmp: both refused
        {{"filter", "-o", Path("N"), "-0", "--from-list", "-"}, InFrom(Path("list0")), 0, {"N/a.bmp", "N/odd\nname.bmp"}, {}},
        {{"filter", "--in-place", Path("ip/a.bmp")}, {}, 0, {"ip/a.bmp"}, {}},
        {{"filter", "-o", Path("in"), a}, {}, 1, {}, {}},  // its own input
        {{"filter", "--format", "png", "-o", Path("P"), a}, {}, 0, {"P/a.png"}, {"P/a.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const Outcome outcome = Run(c.args, c.streams);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        for (const auto& name : c.written) {
            Picture expected;
            // Only the -0 case writes the odd name. Every other written file comes from a or from
            // its copy, so the filtered a is the expectation.
            ReadBack(name.find("odd") != std::string::npos ? odd : a, expected);
            EXPECT_TRUE(FilterImage(expected.image));
            Picture written;
            ReadBack(Path(name), written);
            EXPECT_TRUE(SameColours(written.image, expected.image)) << name;
            // The file's signature must follow its extension: PNG only where --format png chose
            // .png.
            EXPECT_EQ(IsPng(Path(name)), name.ends_with(".png")) << name;
        }
        for (const auto& name : c.absent)
            EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
    }
    EXPECT_TRUE(ReadAll(a) == original);  // never overwritten without --in-place
    // The two refused runs are repeated here to check their messages, which the table does not
    // hold.
    EXPECT_NE(Run({"filter", "-o", Path("in"), a}).err.find("The output would overwrite its input!"), std::string::npos);
    EXPECT_NE(Run({"filter", "-o", Path("L"), "--from-list", Path("list.txt")}).err.find("Another input would be written to the same file!"),
              std::string::npos);
}

TEST_F(ImpulseTool, ShowsProgressOnlyOnATerminal)
{
    SaveNoisyF(dir, "a.bmp", 9, 9);
    SaveNoisyF(dir, "b.bmp", 9, 9);
    struct Case
    {
        std::vector<std::string> extra;
        bool terminal;
        bool progress;
    };
    // Progress shows by default on a terminal. -q and --quiet hide it, and with no terminal on
    // standard error none is shown.
    const Case cases[] = {{{}, true, true}, {{"-q"}, true, false}, {{"--quiet"}, true, false}, {{}, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.terminal ? "terminal" : "no terminal") << (c.extra.empty() ? "" : " " + c.extra[0]));
        std::vector<std::string> args{"filter", "-o", Path("out")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {Path("a.bmp"), Path("b.bmp")});
        // TerminalOn(2) puts standard error on the pseudo-terminal, so err is what was drained
        // from it.
        const Outcome outcome = Run(args, c.terminal ? TerminalOn(2) : Streams{});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        SCOPED_TRACE(outcome.err);
        EXPECT_EQ(outcome.err.find("2 of 2 files") != std::string::npos, c.progress);
        EXPECT_EQ(outcome.err.find("2 files done in") != std::string::npos, c.progress);
        // Without progress, standard error must be entirely empty when every file succeeds, with
        // no summary line either.
        if (!c.progress) {
            EXPECT_EQ(outcome.err, "");
        }
    }
}

namespace {

// A PNG that claims a size in its header chunk and holds no pixel data: the size alone must be
// refused, before anything is decoded.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType)
{
    // The PNG signature, then only IHDR and IEND. With no IDAT chunk there is nothing to decode,
    // so any refusal must come from the size alone.
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    // Width, then height, each stored as four bytes with the most significant byte first, as PNG
    // stores them.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
    // Depth and colour type as given, then the compression, filter and interlace methods, all
    // zero.
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    for (const Bytes& chunk : {MakePngChunk("IHDR", ihdr), MakePngChunk("IEND", {})})
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

Bytes AsBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

}  // namespace

// An output that leads to another input, through a symbolic or a hard link placed in the output
// folder, is refused before anything is written; the other input is still done.
TEST_F(ImpulseTool, NeverWritesAnInputThroughALinkInTheOutputFolder)
{
    for (const char* folder : {"src1", "src2"})
        std::filesystem::create_directory(Path(folder));
    SaveNoisyF(dir, "src1/a.bmp", 9, 7);
    SaveNoisyF(dir, "src2/c.bmp", 6, 11);
    const Bytes original = ReadAll(Path("src2/c.bmp"));
    struct Case
    {
        const char* folder;
        bool symbolic;
    };
    // Once as a symbolic link, once as a hard link that shares c.bmp's inode. Each case gets a
    // fresh folder, so neither sees the other's link.
    for (const Case& c : {Case{"symlinked", true}, Case{"hardlinked", false}}) {
        SCOPED_TRACE(c.folder);
        std::filesystem::create_directory(Path(c.folder));
        // The link takes the name that filtering src1/a.bmp would write into the folder.
        const std::string link = Path(std::string(c.folder) + "/a.bmp");
        // The symbolic link's target is relative, so it resolves from the link's own folder to
        // src2/c.bmp.
        ASSERT_EQ(c.symbolic ? ::symlink("../src2/c.bmp", link.c_str()) : ::link(Path("src2/c.bmp").c_str(), link.c_str()), 0);
        const Outcome outcome = Run({"filter", "-j", "1", "-o", Path(c.folder), Path("src1/a.bmp"), Path("src2/c.bmp")});
        EXPECT_EQ(outcome.status, 1);
        // The message names the link and then, after "it is", the input the link leads to.
        EXPECT_NE(outcome.err.find("impulse: " + link + ": The output would overwrite another input! (output: it is " + Path("src2/c.bmp") + ")\n"),
                  std::string::npos) << outcome.err;
        // c.bmp keeps its bytes, which shows that nothing was written through the link.
        EXPECT_TRUE(ReadAll(Path("src2/c.bmp")) == original);
        Picture expected;
        ReadBack(Path("src2/c.bmp"), expected);
        ASSERT_TRUE(FilterImage(expected.image));
        Picture written;
        // The other input is still filtered into the same folder under its own name.
        ReadBack(Path(std::string(c.folder) + "/c.bmp"), written);
        EXPECT_TRUE(SameColours(written.image, expected.image));
    }
}

// What an input may cost is known from its first bytes: a size beyond the limits, a file that is
// no regular file, or a stream that is no picture are refused at once, and nothing blocks.
TEST_F(ImpulseTool, RefusesCostlyOrEndlessInputsFromTheirFirstBytes)
{
    // 20000 x 20000 is 400000000 pixels, more than the default limit of 268435456 that the message
    // shows. The second file, at 40000 x 40000, goes further.
    WriteAll(Path("bomb.png"), PngHeaderOnly(20000, 20000, 1, 0));
    WriteAll(Path("huge.png"), PngHeaderOnly(40000, 40000, 1, 0));
    SaveNoisyF(dir, "nine.bmp", 9, 9);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    struct Case
    {
        std::vector<std::string> args;
        Streams streams;
        int status;
        std::string err;  // the whole of it
    };
    const std::string out = Path("out.bmp");
    // nine.bmp has 9 x 9 = 81 pixels: it is refused at 80 and accepted at 81, so a picture exactly
    // at the limit passes. A limit of 0 lifts the check, yet 40000 x 40000 still fails a BMP
    // output check. The FIFO and /dev/zero are refused by file type, so neither waits for a writer
    // nor reads forever. /dev/zero given as standard input is read, and its first bytes are no
    // picture.
    const Case cases[] = {
        {{"filter", Path("bomb.png"), out}, {}, 1,
         "impulse: " + Path("bomb.png") + ": The image is too large! (input: 20000 x 20000 pixels, more than --max-pixels 268435456)\n"},
        {{"filter", "--max-pixels", "0", Path("huge.png"), out}, {}, 1,
         "impulse: " + Path("huge.png") + ": The image is too large for a BMP file! (input: 40000 x 40000 pixels)\n"},
        {{"filter", "--max-pixels=80", Path("nine.bmp"), out}, {}, 1,
         "impulse: " + Path("nine.bmp") + ": The image is too large! (input: 9 x 9 pixels, more than --max-pixels 80)\n"},
        {{"compare", "--max-pixels=80", Path("nine.bmp"), Path("nine.bmp")}, {}, 1,
         "impulse: " + Path("nine.bmp") + ": The image is too large! (input: 9 x 9 pixels, more than --max-pixels 80)\n"},
        {{"filter", "--max-pixels=81", Path("nine.bmp"), out}, {}, 0, ""},
        {{"filter", "--max-pixels=0", Path("nine.bmp"), out}, {}, 0, ""},
        {{"filter", Path("fifo"), out}, {}, 1, "impulse: " + Path("fifo") + ": Cannot open a file! (input: a FIFO, not a regular file)\n"},
        {{"filter", "/dev/zero", out}, {}, 1, "impulse: /dev/zero: Cannot open a file! (input: a character device, not a regular file)\n"},
        {{"filter", "-", out}, InFrom("/dev/zero"), 1, "impulse: standard input: The file is not a BMP, PNG, PNM, JPEG, TIFF or WebP image! (input)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        // out.bmp is removed before each case, so the check below sees only this case's output.
        std::filesystem::remove(out);
        const Outcome outcome = Run(c.args, c.streams);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
        // The output exists exactly when the run succeeded, because every refusal comes before a
        // file is made.
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    }
}

// An output named as a stream is written to that stream, where it stands; a FIFO or device is
// written as one or refused saying why.
TEST_F(ImpulseTool, WritesStreamsNamedAsOutputAsStreams)
{
    SaveNoisyF(dir, "in.bmp", 7, 5);
    ASSERT_EQ(Run({"filter", Path("in.bmp"), Path("file.bmp")}).status, 0);
    const Bytes filtered = ReadAll(Path("file.bmp"));
    // Three names for descriptor 1, which the spawn opened on log with O_APPEND. The image must
    // follow the earlier line, so the tool writes to the open stream and does not truncate the
    // file behind it.
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        WriteAll(Path("log"), AsBytes("earlier line\n"));
        Streams streams = OutTo(Path("log"));
        streams.appendOut = true;
        const Outcome outcome = Run({"filter", Path("in.bmp"), name}, streams);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        Bytes expected = AsBytes("earlier line\n");
        expected.insert(expected.end(), filtered.begin(), filtered.end());
        EXPECT_TRUE(ReadAll(Path("log")) == expected);
    }

    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    // The test process holds an exclusive flock on held.bmp while the tool runs.
    const int held = ::open(Path("held.bmp").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    struct Case
    {
        std::string out;
        std::string err;
    };
    // A FIFO with no reader would block an open for writing, so it is refused with that reason.
    // /dev/full opens but fails the write.
    const Case cases[] = {
        {Path("fifo"), "impulse: " + Path("fifo") + ": Cannot open a file! (output: a FIFO that no process reads)\n"},
        {"/dev/full", "impulse: /dev/full: Cannot write a file! (output: No space left on device)\n"},
        {Path("held.bmp"), "impulse: " + Path("held.bmp") + ": Cannot open a file! (output: another program holds the file)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const Outcome outcome = Run({"filter", Path("in.bmp"), c.out});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err);
    }
    ::close(held);
    // /dev/null, although a device, is accepted as an output.
    EXPECT_EQ(Run({"filter", Path("in.bmp"), "/dev/null"}).status, 0);
}

// With standard error closed, failure lines go nowhere: never into an output that took its
// descriptor.
TEST_F(ImpulseTool, ClosedStandardErrorNeverLandsInAnOutput)
{
    std::filesystem::create_directory(Path("in"));
    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    // Six refused 8-bit files alternate with six good ones, so failure messages arise while
    // outputs are being opened.
    std::vector<std::string> args{"filter", "-j", "2", "-o", Path("out")};
    for (int i = 0; i < 6; ++i) {
        SaveNoisyF(dir, "in/good" + std::to_string(i) + ".bmp", 40 + i, 30);
        WriteAll(Path("in/bad" + std::to_string(i) + ".bmp"), eightBit.Build());
        args.insert(args.end(), {Path("in/bad" + std::to_string(i) + ".bmp"), Path("in/good" + std::to_string(i) + ".bmp")});
    }
    Streams streams;
    // With descriptor 2 closed, the next file the child opens can get descriptor 2, the lowest
    // free one. A failure line written there would land in that output.
    streams.errClosed = true;
    // Five rounds, since a collision depends on timing.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(Path("out"));
        EXPECT_EQ(Run(args, streams).status, 1);
        for (int i = 0; i < 6; ++i) {
            const std::string name = "good" + std::to_string(i) + ".bmp";
            CRgbaImage expected;
            Load(expected, "in/" + name);
            ASSERT_TRUE(FilterImage(expected));
            LargeArray<std::uint8_t> file;
            std::size_t size = 0;
            // These are the exact bytes the BMP encoder makes for the filtered picture, so a
            // single stray message byte in the output breaks the equality.
            ASSERT_EQ(EncodeBmp(expected, file, size), BmpResult::Ok);
            EXPECT_TRUE(ReadAll(Path("out/" + name)) == Bytes(file.get(), file.get() + size)) << name;
        }
    }
}

// A file-size limit fails the file that passes it, with its message; the others are written.
TEST_F(ImpulseTool, AFileSizeLimitFailsOnlyTheFilesPastIt)
{
    // 20 x 20 pixels at 3 bytes each make 1200 bytes of pixel data, under the 8192-byte limit. 100
    // x 100 make 30000, well past it.
    SaveNoisyF(dir, "small.bmp", 20, 20);
    SaveNoisyF(dir, "large.bmp", 100, 100);
    Streams streams;
    // The child gets this as its RLIMIT_FSIZE soft limit, in bytes. Writes past it fail with
    // EFBIG, whose text is "File too large".
    streams.fileSizeLimit = 8192;
    const Outcome outcome = Run({"filter", "-o", Path("out"), Path("small.bmp"), Path("large.bmp")}, streams);
    EXPECT_EQ(outcome.status, 1);
    // The large file's line comes first, then the summary counting one failure out of two inputs.
    EXPECT_EQ(outcome.err, "impulse: " + Path("out/large.bmp") + ": Cannot write a file! (output: File too large)\n" +
                               "impulse: 1 of 2 files failed\n");
    // Nothing of large.bmp, even the part written before the limit, may remain.
    EXPECT_FALSE(std::filesystem::exists(Path("out/large.bmp")));
    CRgbaImage expected;
    Load(expected, "small.bmp");
    ASSERT_TRUE(FilterImage(expected));
    CRgbaImage written;
    Load(written, "out/small.bmp");
    EXPECT_EQ(Pixels(written), Pixels(expected));
}

// A list says what is wrong with it: a NUL where lines were expected, a carriage return left on
// a name, no entries at all, or no end to its first line.
TEST_F(ImpulseTool, ListsSayWhatIsWrongWithThem)
{
    SaveNoisyF(dir, "a.bmp", 5, 5);
    SaveNoisyF(dir, "b.bmp", 5, 5);
    // Names ended by NUL, read here without -0.
    WriteAll(Path("nul.txt"), AsBytes(Path("a.bmp") + '\0' + Path("b.bmp") + '\0'));
    // A CRLF line end leaves a carriage return on the name, which the message quotes and then
    // points out.
    WriteAll(Path("crlf.txt"), AsBytes(Path("a.bmp") + "\r\n"));
    WriteAll(Path("empty.txt"), {});
    struct Case
    {
        std::string list;
        Streams streams;
        int status;
        std::string err;
    };
    // An empty list is not a failure: it exits with 0 and a notice. /dev/zero as standard input
    // never ends its first line, so reading stops at a bound. Named directly, /dev/zero is refused
    // by its type.
    const Case cases[] = {
        {Path("nul.txt"), {}, 1,
         "impulse: " + Path("nul.txt") + ": The list holds a NUL character! (input: line 1; a list that find -print0 wrote needs -0)\n"},
        {Path("crlf.txt"), {}, 1,
         "impulse: $'" + Path("a.bmp") + "\\r': Cannot open a file! (input: No such file or directory; the name ends in a carriage return)\n"},
        {Path("empty.txt"), {}, 0, "impulse: no input files\n"},
        {"-", InFrom("/dev/zero"), 1, "impulse: standard input: Cannot read the list of files! (input: line 1 is longer than any path)\n"},
        {"/dev/zero", {}, 1, "impulse: /dev/zero: Cannot read the list of files! (input: a character device, not a regular file)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const Outcome outcome = Run({"filter", "-o", Path("out"), "--from-list", c.list}, c.streams);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
        // No case may write anything into out.
        EXPECT_FALSE(std::filesystem::exists(Path("out/a.bmp")));
        EXPECT_FALSE(std::filesystem::exists(Path("out/b.bmp")));
    }
}
