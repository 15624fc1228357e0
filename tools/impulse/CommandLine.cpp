/*
 * Reads argv into a Request by way of the kOptions table. Each row gives an option's long name,
 * short letter, kind of value, numeric range, the commands that accept it, and a callback that
 * stores the value. ParseCommandLine first looks for --help or --version anywhere before "--". It
 * then matches the command word and sends every argument that looks like an option through
 * TakeOption, in order. Only after all of them are read does CheckCombination judge how they fit
 * together, so a later option can still satisfy an earlier one. Any problem stops parsing and
 * becomes a one-line Usage result.
 */
#include "tools/impulse/CommandLine.h"

#include "tools/impulse/Messages.h"

#include <array>
#include <charconv>
#include <limits>
#include <string_view>

namespace {

// Printed as it stands by --help. The ranges it states for --level (0 to 100), --quality (1 to
// 100), --jobs (1 to 1024) and --seed (0 to 4294967295) are the min and max of the matching
// kOptions rows, so a change to one belongs in the other.
constexpr char kHelp[] =
    "Usage: impulse filter [--passes N] IN.bmp OUT.bmp\n"
    "  or:  impulse filter [OPTION]... (-o DIR | --in-place) IN...\n"
    "  or:  impulse corrupt --level L [--repeat K] IN.bmp OUT.bmp\n"
    "  or:  impulse corrupt --level L [OPTION]... (-o DIR | --in-place) IN...\n"
    "  or:  impulse compare [--json] [--diff OUT] A.bmp B.bmp\n"
    "  or:  impulse --help | --version\n"
    "Run the image operations of quelmar (remove impulse noise) and mottlix (add it) on BMP,\n"
    "PNG, PNM, JPEG, TIFF and WebP files: one file, or many into a folder or in place,\n"
    "several at once.\n"
    "\n"
    "Commands:\n"
    "  filter   N passes of the 3x3 plus-and-diagonal median filter over every colour\n"
    "           channel; alpha stays as it is (default 1; 0 saves the image as loaded)\n"
    "  corrupt  K corruptions in a row at level L (0 to 100 per cent), each starting again\n"
    "           from the loaded image, the noise sequence running on across them as in the\n"
    "           noise program after its start; saves the last (default 1; 0 saves the image\n"
    "           as loaded); noise pixels are opaque black or white\n"
    "  compare  prints psnr=<dB, or inf> ssim=<S> mse=<M> mae=<M> differing=<pixels> over\n"
    "           the colour channels, at the samples' depth; the images must have the same\n"
    "           size, channels and depth. SSIM is Wang et al.'s (Gaussian window of sigma\n"
    "           1.5, 11x11 pixels, the channels averaged; nan for a smaller image)\n"
    "\n"
    "Options:\n"
    "  -p, --passes=N        filter: passes of the filter (default 1)\n"
    "      --method=NAME     filter: multilevel (default), quelmar's filter, or detect:\n"
    "                        only the samples taken for impulses change, each from its\n"
    "                        noise-free neighbours, so that it holds to 95 per cent noise;\n"
    "                        black and white regions of the picture itself stay as they are\n"
    "  -l, --level=L         corrupt: noise level, 0 to 100 per cent (required)\n"
    "      --repeat=K        corrupt: corruptions in a row (default 1)\n"
    "      --seed=S          corrupt: start every file's noise sequence at state S, 0 to\n"
    "                        4294967295 (default 1, where mottlix starts)\n"
    "      --vary            corrupt: start each file at a state of its own, made from S\n"
    "                        and the file's name (see Noise sequences)\n"
    "      --json            compare: print one JSON object instead, numbers in full\n"
    "                        precision; psnr null for equal images, ssim for small ones\n"
    "      --diff=OUT        compare: also write |A - B| per colour channel to OUT, in A's\n"
    "                        channels and depth, in the format OUT's name says; never over\n"
    "                        A or B\n"
    "  -o, --output-dir=DIR  write each result to DIR/<the input's file name>; DIR is\n"
    "                        created when missing; an input is never overwritten\n"
    "      --in-place        write each result over its input\n"
    "      --from-list=FILE  more inputs from FILE, one path a line ('-': standard input);\n"
    "                        empty lines are skipped; a NUL inside a line is refused (a list\n"
    "                        from find -print0 needs -0); no entries: 'no input files'\n"
    "  -0, --null            paths in the list end with a NUL character, not a newline\n"
    "      --format=FORMAT   write FORMAT (bmp, png, pgm, ppm, pnm, pam, jpeg, tiff or\n"
    "                        webp) whatever the output's name (compare: with --diff)\n"
    "      --quality=Q       JPEG's quality, 1 to 100 (default 95); WebP is lossless\n"
    "                        unless Q is given, then lossy at Q\n"
    "      --depth=8         write 16-bit samples as 8-bit ones (v x 255 / 65535, rounded)\n"
    "                        where the output's format holds no more (compare: with --diff)\n"
    "      --flatten         drop alpha where the output's format holds none, each colour\n"
    "                        composited over the background\n"
    "      --background=COLOUR  for --flatten: white (default), black or #RRGGBB\n"
    "  -j, --jobs=N          files at once, 1 to 1024 (default and most: the processors)\n"
    "      --max-pixels=N    refuse a picture of more than N pixels, from its header,\n"
    "                        before any pixel memory is taken (default 268435456,\n"
    "                        2^28; 0: no limit)\n"
    "  -q, --quiet           no progress display\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Formats:\n"
    "  An input is read by its content: BMP (uncompressed, 24-bit), PNG (any colour type\n"
    "  and depth, interlaced or not), PNM (PBM, PGM, PPM, plain or raw, and PAM; a maxval\n"
    "  other than 255 or 65535 is scaled to the depth's whole range), JPEG (baseline or\n"
    "  progressive, grey or colour; CMYK is refused), TIFF (strips or tiles; none, LZW,\n"
    "  Deflate, PackBits or JPEG compression; grey, palette or RGB, with alpha or not,\n"
    "  planes together or apart; 1, 8 or 16 bits) or WebP (lossless or lossy, with alpha or\n"
    "  not). Samples are read as stored, without gamma or colour conversion; a file of more\n"
    "  than one picture (a second PNM picture, a second TIFF page, a WebP animation) is\n"
    "  refused. A picture keeps its channels and depth: grey, grey and alpha, RGB or RGBA,\n"
    "  8 or 16 bits (palettes become RGB, depths below 8 grey of 8 bits, PNG's tRNS alpha).\n"
    "  The filter works on every colour channel at that depth and never on alpha; noise\n"
    "  pixels are black or white at that depth, opaque. An output's format follows its\n"
    "  name's extension, in any case: .bmp, .png, .pgm, .ppm, .pam, .pnm, .jpg, .jpeg,\n"
    "  .jpe, .tif, .tiff or .webp; a name without one is BMP, and one with another extension\n"
    "  is refused (wrong usage for IN OUT, that file's failure with -o or --in-place)\n"
    "  rather than hold another format than its name says. --format chooses instead, and\n"
    "  with -o it also gives the output's name that extension. PNG, TIFF, PAM and PNM (PGM,\n"
    "  PPM or PAM as the picture needs) hold every layout; PGM holds grey (a colour picture\n"
    "  is refused); JPEG holds grey and colour at 8 bits; PPM, BMP and WebP hold colour\n"
    "  (grey is written as RGB), PPM at 8 or 16 bits, BMP and WebP at 8, WebP with alpha.\n"
    "  16-bit samples or alpha that the format cannot hold are refused before any work,\n"
    "  naming what would be lost, unless --depth 8 or --flatten asks for the conversion.\n"
    "  JPEG is lossy by its nature: a corrupted picture saved as JPEG no longer holds pure\n"
    "  impulse noise, and a filtered one is not the filter's exact result; TIFF is written\n"
    "  with Deflate (or the input TIFF's own lossless compression), WebP lossless unless\n"
    "  --quality is given. Metadata goes with the picture where the output can hold it: a\n"
    "  PNG's own chunks (gAMA, cHRM, sRGB, iCCP, pHYs, tEXt, zTXt, iTXt, tIME, eXIf) into a\n"
    "  PNG; across formats the ICC profile (PNG, JPEG, TIFF, WebP), EXIF (PNG, JPEG, WebP),\n"
    "  XMP (PNG, JPEG, TIFF, WebP), resolution (PNG, JPEG, TIFF), a TIFF's orientation, a\n"
    "  TIFF's description and a JPEG's comment (each a text chunk in a PNG). '-' as IN or\n"
    "  OUT is standard input or output (BMP unless --format says otherwise); an image is\n"
    "  never written to a terminal.\n"
    "\n"
    "Files:\n"
    "  An input is a regular file ('-' alone may be any stream); a FIFO, a device or a\n"
    "  socket is refused at once. Its size comes from its header and is checked before any\n"
    "  pixel memory is taken: more than --max-pixels, too large for the output's format, or\n"
    "  more than this process may use (available memory, control-group and address-space\n"
    "  limits) is refused; files at once wait for each other's memory. Nothing past what\n"
    "  the header promises is read. No input is ever written: an output that is, or leads\n"
    "  by a link to, any input of the run is refused (--in-place: each file is its own\n"
    "  output). OUT as /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N writes to\n"
    "  that descriptor as it stands (appending where it was opened to append), like '-';\n"
    "  a FIFO or a character device is written as a stream (a FIFO that no process reads is\n"
    "  refused). Names with control characters are shown quoted, as $'a\\nb.bmp'.\n"
    "\n"
    "Noise sequences:\n"
    "  The generator is mottlix's: state = state x 214013 + 2531011 (mod 2^32), giving\n"
    "  (state >> 16) & 32767. Every file starts at state 1, as mottlix does, so the same\n"
    "  command gives the same file; --seed S starts every file at S instead. With --vary a\n"
    "  file starts at H(S, NAME), NAME being its file name without folders ('-' for standard\n"
    "  input) and H the 64-bit FNV-1a hash of the 4 bytes of S, least significant first,\n"
    "  then the bytes of NAME, its two 32-bit halves combined by exclusive or. An output\n"
    "  depends only on its input, that name and the options: never on -j, the order of the\n"
    "  files or the machine.\n"
    "\n"
    "Progress (files done, time taken and left) goes to standard error when it is a\n"
    "terminal. Each failure is one line: impulse: PATH: MESSAGE (input|output: REASON).\n"
    "\n"
    "Exit status:\n"
    "  0  every file done\n"
    "  1  a file was refused or could not be written (the others are still done, and a\n"
    "     summary line counts the failures), or images of different sizes to compare\n"
    "  2  wrong usage\n";

// One bit per command, at the Command enumerator's position; ParseCommandLine builds the same bit
// from the parsed command and tests it against Option::commands.
constexpr unsigned kFilter = 1u << static_cast<int>(Command::Filter);
constexpr unsigned kCorrupt = 1u << static_cast<int>(Command::Corrupt);
constexpr unsigned kCompare = 1u << static_cast<int>(Command::Compare);
// Filter and corrupt share the batch options (-o, --in-place, --from-list, --jobs, --quiet and the
// output conversions); compare takes none of them.
constexpr unsigned kMany = kFilter | kCorrupt;
constexpr unsigned kAll = kMany | kCompare;
// The upper bound of counts stored as std::int32_t (--passes, --repeat), so Int never receives a
// value that the cast would change.
constexpr std::uint64_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// Nothing: a flag whose apply ignores both arguments; Number: checked by ParseNumber against min
// and max first; Text: passed to apply unchecked, which reports any problem itself.
enum class Takes { Nothing, Number, Text };

struct Option
{
    std::string_view name;  // "--passes"
    char letter;            // 'p' for -p, or 0
    Takes takes;
    std::uint64_t min, max;  // numbers only
    unsigned commands;       // the commands that accept it
    // Records the value; a non-empty result is what is wrong with a text value.
    std::string (*apply)(Request&, std::uint64_t number, std::string_view text);
};

// Only called with values already held to kMaxInt or 100 by ParseNumber, so the narrowing keeps
// the number.
std::int32_t Int(std::uint64_t n) { return static_cast<std::int32_t>(n); }

// "white", "black" or "#RRGGBB" in hexadecimal digits of either case.
bool ParseColour(std::string_view text, std::array<std::uint8_t, 3>& colour)
{
    // The two names are matched exactly and in lower case only; any other text must be the
    // hexadecimal form.
    if (text == "white" || text == "black") {
        colour.fill(text == "white" ? 255 : 0);
        return true;
    }
    std::uint32_t rgb = 0;
    const char* end = text.data() + text.size();
    // The length test and the end pointer together demand exactly six hexadecimal digits after
    // '#'. from_chars stops at the first non-digit, so "#12G456" leaves ptr short of end and is
    // refused.
    if (text.size() != 7 || text[0] != '#' || std::from_chars(text.data() + 1, end, rgb, 16).ptr != end)
        return false;
    // Bytes are taken from the top down, so "#FF8000" gives rgb 0xFF8000 and colour {255, 128, 0};
    // each cast keeps only the low eight bits of the shifted value.
    colour = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
    return true;
}

// FindOption scans this table in order and takes the first match, so each long name and each
// non-zero letter must appear once. When an option is given twice, the later value overwrites the
// earlier.
const Option kOptions[] = {
    {"--passes", 'p', Takes::Number, 0, kMaxInt, kFilter, [](Request& r, std::uint64_t n, std::string_view) { r.passes = Int(n); return std::string(); }},
    {"--method", 0, Takes::Text, 0, 0, kFilter,
     [](Request& r, std::uint64_t, std::string_view t) {
         // An unknown name leaves r.method as it was and returns the message, which
         // ParseCommandLine turns into a usage error.
         const std::optional<FilterMethod> method = FilterMethodNamed(t);
         if (method)
             r.method = *method;
         return method ? std::string() : std::string("--method takes ").append(kFilterMethodNames).append(", not \"").append(t).append("\"");
     }},
    {"--level", 'l', Takes::Number, 0, 100, kCorrupt, [](Request& r, std::uint64_t n, std::string_view) { r.level = Int(n); return std::string(); }},
    {"--repeat", 0, Takes::Number, 0, kMaxInt, kCorrupt, [](Request& r, std::uint64_t n, std::string_view) { r.repeat = Int(n); return std::string(); }},
    {"--seed", 0, Takes::Number, 0, std::numeric_limits<std::uint32_t>::max(), kCorrupt,
     [](Request& r, std::uint64_t n, std::string_view) { r.seed = static_cast<std::uint32_t>(n); return std::string(); }},
    {"--vary", 0, Takes::Nothing, 0, 0, kCorrupt, [](Request& r, std::uint64_t, std::string_view) { r.vary = true; return std::string(); }},
    {"--output-dir", 'o', Takes::Text, 0, 0, kMany,
     [](Request& r, std::uint64_t, std::string_view t) {
         // The value is stored even when empty, but the empty case returns a problem, so parsing
         // stops before it is used.
         r.outputDir = std::string(t);
         return t.empty() ? std::string("-o needs a folder") : std::string();
     }},
    {"--in-place", 0, Takes::Nothing, 0, 0, kMany, [](Request& r, std::uint64_t, std::string_view) { r.inPlace = true; return std::string(); }},
    {"--from-list", 0, Takes::Text, 0, 0, kMany,
     [](Request& r, std::uint64_t, std::string_view t) {
         r.listFile = std::string(t);
         return t.empty() ? std::string("--from-list needs a file, or - for standard input") : std::string();
     }},
    {"--null", '0', Takes::Nothing, 0, 0, kMany, [](Request& r, std::uint64_t, std::string_view) { r.nulSeparated = true; return std::string(); }},
    {"--format", 0, Takes::Text, 0, 0, kAll,
     [](Request& r, std::uint64_t, std::string_view t) {
         // On an unknown name r.format becomes empty as well as the message being returned; the
         // run never reaches a Request in that state.
         r.format = FormatNamed(t);
         return r.format ? std::string() : "--format takes one of " + FormatNames() + ", not \"" + std::string(t) + "\"";
     }},
    {"--jobs", 'j', Takes::Number, 1, 1024, kMany, [](Request& r, std::uint64_t n, std::string_view) { r.jobs = static_cast<unsigned>(n); return std::string(); }},
    {"--depth", 0, Takes::Number, 8, 8, kAll,
     [](Request& r, std::uint64_t, std::string_view) { r.conversions.toDepth8 = true; return std::string(); }},
    {"--quality", 0, Takes::Number, 1, 100, kMany,
     [](Request& r, std::uint64_t n, std::string_view) { r.conversions.quality = static_cast<int>(n); return std::string(); }},
    {"--flatten", 0, Takes::Nothing, 0, 0, kMany,
     [](Request& r, std::uint64_t, std::string_view) { r.conversions.flatten = true; return std::string(); }},
    {"--background", 0, Takes::Text, 0, 0, kMany,
     [](Request& r, std::uint64_t, std::string_view t) {
         // ParseColour writes into background only on success, so a refused colour leaves the
         // default in place.
         return ParseColour(t, r.conversions.background) ? std::string()
                                                         : "--background takes white, black or #RRGGBB, not \"" + std::string(t) + "\"";
     }},
    {"--max-pixels", 0, Takes::Number, 0, 1'000'000'000'000'000'000, kAll,
     [](Request& r, std::uint64_t n, std::string_view) { r.maxPixels = n; return std::string(); }},
    {"--json", 0, Takes::Nothing, 0, 0, kCompare, [](Request& r, std::uint64_t, std::string_view) { r.json = true; return std::string(); }},
    {"--diff", 0, Takes::Text, 0, 0, kCompare,
     [](Request& r, std::uint64_t, std::string_view t) {
         r.diff = std::string(t);
         return t.empty() ? std::string("--diff needs a file") : std::string();
     }},
    {"--quiet", 'q', Takes::Nothing, 0, 0, kMany, [](Request& r, std::uint64_t, std::string_view) { r.quiet = true; return std::string(); }},
};

struct CommandName
{
    std::string_view name;
    Command command;
};
// Command words match exactly and only as the first argument after the program's name.
constexpr CommandName kCommands[] = {{"filter", Command::Filter}, {"corrupt", Command::Corrupt}, {"compare", Command::Compare}};

// A whole number written in decimal digits only, from min to max.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t min, std::uint64_t max)
{
    // An empty value, such as "--passes=", is refused rather than read as zero.
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Leading zeros are accepted, so "007" is 7. No sign, space or other character is allowed.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after every digit ends the loop before the value can wrap. For --level with max
        // 100, "1000" fails at its fourth digit.
        if (value > max)
            return std::nullopt;
    }
    // The lower bound can only be judged once the whole number is read. --jobs with min 1 refuses
    // "0", and --depth with min and max both 8 accepts only "8" (or "08").
    if (value < min)
        return std::nullopt;
    return value;
}

// Long keys must match a name exactly, with no abbreviation; short keys match on their second
// character.
const Option* FindOption(std::string_view arg)
{
    for (const auto& option : kOptions) {
        // Short keys reach here only from TakeOption with two characters, because ParseCommandLine
        // sends only arguments of at least two characters that start with '-'. So arg[1] is the
        // letter: "-j" finds --jobs and "-x" finds nothing.
        if (arg.substr(0, 2) == "--" ? option.name == arg : option.letter != 0 && arg[1] == option.letter)
            return &option;
    }
    return nullptr;
}

// One option at args[i] (i moves past a separate value); a non-empty result is the problem.
std::string TakeOption(std::span<const char* const> args, std::size_t& i, Request& request, unsigned commandBit,
                       std::string_view commandName)
{
    const std::string_view arg = args[i];
    // A long option splits at its first '='. A short option is always its first two characters,
    // and any rest is its attached value, as in "-p3" or "-o/tmp".
    const bool isLong = arg.substr(0, 2) == "--";
    const std::size_t equals = isLong ? arg.find('=') : std::string_view::npos;
    const std::string_view key = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
    const Option* option = FindOption(key);
    if (option == nullptr)
        return "unknown option " + std::string(key);
    // An option known to the table but not to this command is still a usage error, naming the
    // command: "compare takes no --jobs".
    if ((option->commands & commandBit) == 0)
        return std::string(commandName) + " takes no " + std::string(option->name);

    std::optional<std::string_view> value;
    // An attached value is taken even when empty. "--diff=" then reaches apply as empty text and
    // is refused there, rather than taking the next argument.
    if (isLong && equals != std::string_view::npos)
        value = arg.substr(equals + 1);
    else if (!isLong && arg.size() > 2)
        value = arg.substr(2);
    // Flags refuse any attached value, so "--vary=1" and "-q5" are both errors, not silent flags.
    if (option->takes == Takes::Nothing) {
        if (value)
            return std::string(option->name) + " takes no value";
        return option->apply(request, 0, {});
    }
    // With no attached value, the next argument is the value whatever it looks like, so "-o -x"
    // sets the folder to "-x". Moving i here is what keeps the caller's loop from reading that
    // value again as a path.
    if (!value) {
        if (i + 1 >= args.size())
            return std::string(key) + (option->takes == Takes::Number ? " needs a number" : " needs a value");
        value = args[++i];
    }
    if (option->takes == Takes::Text)
        return option->apply(request, 0, *value);
    // Number errors name the long option and its range even when the short letter was used, as in
    // "-l 200" giving "--level takes a whole number from 0 to 100".
    const auto number = ParseNumber(*value, option->min, option->max);
    if (!number) {
        return std::string(option->name) + " takes a whole number from " + std::to_string(option->min) + " to " +
               std::to_string(option->max) + ", not \"" + std::string(*value) + "\"";
    }
    return option->apply(request, *number, {});
}

// What is wrong with the combination, once every option is read.
std::string CheckCombination(const Request& r, std::string_view commandName)
{
    // compare returns early: none of the batch rules apply to it, because its options table rows
    // already exclude -o, --in-place and the lists.
    if (r.command == Command::Compare) {
        if (r.paths.size() != 2)
            return "compare takes two files";
        // --format and --depth are also accepted by compare only because they shape the --diff
        // picture; without --diff they would do nothing, so they are refused.
        if (!r.diff && (r.format || r.conversions.toDepth8))
            return r.format ? "--format applies only to --diff" : "--depth applies only to --diff";
        return "";
    }
    // --level has no default, so its absence is only visible here, after every option has been
    // read.
    if (r.command == Command::Corrupt && !r.level)
        return "corrupt needs --level";
    if (r.outputDir && r.inPlace)
        return "-o and --in-place exclude each other";
    // IN OUT form: exactly two paths and no list. A third path, or a missing output, is a usage
    // error here rather than a per-file failure later.
    if (!r.Batch()) {
        if (r.listFile)
            return "--from-list needs -o DIR or --in-place";
        if (r.paths.size() != 2)
            return std::string(commandName) + " takes an input and an output file";
        return "";
    }
    // The rules from here on hold only for -o or --in-place runs.
    if (r.nulSeparated && !r.listFile)
        return "-0 applies only to --from-list";
    // --format would change the output's extension, which --in-place cannot do without writing a
    // file other than the input.
    if (r.inPlace && r.format)
        return "--in-place keeps every file's name, so it takes no --format";
    // Only the case with neither paths nor a list is caught here; a list that turns out empty
    // gives the same message when it is read.
    if (r.paths.empty() && !r.listFile)
        return kNoInputFiles;
    if (r.outputDir && *r.outputDir == "-")
        return "-o needs a folder, not standard output";
    // Batch outputs are named after the input's file name, and "-" has none, so standard input is
    // only accepted in the IN OUT form.
    for (const auto& path : r.paths) {
        if (path == "-")
            return "standard input has no file name to write under; use " + std::string(commandName) + " - OUT";
    }
    return "";
}

}  // namespace

// The text lives in static storage, so the pointer stays valid for the whole run.
const char* HelpText()
{
    return kHelp;
}

Parsed ParseCommandLine(std::span<const char* const> args)
{
    Parsed parsed;
    // This pass runs before the command word is checked, so "impulse --help" and "impulse nonsense
    // -h" both print help. It stops at "--", after which "--help" is only a path.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            parsed.action = Parsed::Action::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.action = Parsed::Action::Version;
            return parsed;
        }
    }
    // Every problem leaves through this lambda, which returns parsed with the action set to Usage
    // and the one-line message. The partly filled request is returned but means nothing.
    auto usage = [&parsed](std::string problem) {
        parsed.action = Parsed::Action::Usage;
        parsed.problem = std::move(problem);
        return parsed;
    };
    // args[0] is the program's name, so fewer than two entries means no command word at all.
    if (args.size() < 2)
        return usage("no command given");
    const std::string_view commandName = args[1];
    const CommandName* command = nullptr;
    for (const auto& candidate : kCommands) {
        if (candidate.name == commandName)
            command = &candidate;
    }
    if (command == nullptr)
        return usage("unknown command \"" + std::string(commandName) + "\"");

    Request& request = parsed.request;
    request.command = command->command;
    // The same bit layout as kFilter, kCorrupt and kCompare, so TakeOption can test an option's
    // commands mask with one AND.
    const unsigned commandBit = 1u << static_cast<int>(command->command);
    bool optionsEnded = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // After "--", and for "-" alone or any argument not starting with '-', the argument is a
        // path. Paths and options may be mixed in any order.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            request.paths.emplace_back(arg);
            continue;
        }
        // Only the first "--" ends options; once optionsEnded is set, a later "--" takes the path
        // branch above.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // TakeOption may advance i past a separate value, so the loop's ++i then lands on the
        // argument after that value.
        std::string problem = TakeOption(args, i, request, commandBit, commandName);
        if (!problem.empty())
            return usage(std::move(problem));
    }
    // Runs once, after every option and path is known, so rules like "corrupt needs --level" do
    // not depend on argument order.
    std::string problem = CheckCombination(request, commandName);
    if (!problem.empty())
        return usage(std::move(problem));
    return parsed;
}
