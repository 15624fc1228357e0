// How saves and loads treat the user's files: who may read them, owners, hard and symbolic
// links, locks, names that are not UTF-8, and saves ended by a signal, on one thread or on
// several at once. Every save runs in a child process, as the user the case names; cases that
// need other users, or mounts of their own, are skipped where the machine does not allow them.

#include "platform/core/CFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/SimulatedFileSystem.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <pthread.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t kOwner = 40001;   // owns files that others save
constexpr uid_t kMember = 40002;  // saves; a member of kGroup
constexpr gid_t kGroup = 40010;

// How a save ended, as its child's exit code (a signal that ended it: 128 + the signal).
enum Outcome : int { kSaved = 0, kCannotOpen = 1, kCannotWrite = 2, kOtherEnd = 3 };

int OutcomeOf(bool saved, const RecordingMessages& messages)
{
    const auto texts = messages.Texts();
    if (saved)
        return texts.empty() ? kSaved : kOtherEnd;
    if (texts == std::vector<std::string>{"Cannot open a file!"})
        return kCannotOpen;
    return texts == std::vector<std::string>{"Cannot write a file!"} ? kCannotWrite : kOtherEnd;
}

struct Saver
{
    bool self = true;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};
const Saver kMemberSaves{false, kMember, kMember, {kGroup}};

enum class Needs { nothing, root, tmpfs, ramfs };

struct Scene
{
    std::string folder;  // holds the case's files
    std::string target;  // the path saved to; picture.bmp unless the case says otherwise
    Saver saver;
    CRgbaImage image;    // what is saved
    Bytes old;           // what the target held
    struct stat before {};
    std::string note;    // anything the case keeps from before the save
    std::function<int(const Scene&)> act;  // the save, in a child; SaveBmp when empty
};

struct SaveCase
{
    const char* name;
    Needs needs;
    bool unnamedFiles;  // the file system offers O_TMPFILE
    int expected;       // an Outcome, or how the child ends
    std::function<void(Scene&)> arrange;
    std::function<void(const Scene&)> check;
};

// The bytes a save of image must give.
Bytes Encoded(const CRgbaImage& image)
{
    BmpBuilder b(image.m_nWidth, image.m_nHeight);
    b.pixels = StoreRows(image, false, static_cast<std::uint32_t>((3 * image.m_nWidth + 3) / 4 * 4 - 3 * image.m_nWidth));
    return b.Build();
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat Status(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

int SaveAs(const Scene& s)
{
    return RunInChild([&] {
        if (!s.saver.self && !BecomeUser(s.saver.uid, s.saver.gid, s.saver.groups))
            return kChildSkipped;
        RecordingMessages messages;
        const bool saved = s.image.SaveBmp(CString::FromUtf8(s.target));
        return OutcomeOf(saved, messages);
    });
}

// No file in the folder, named or unnamed (those this process holds open), lets group or
// others in.
bool NothingOpenToOthers(const std::string& folder)
{
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if ((Status(e.path().string()).st_mode & 077) != 0)
            return false;
    }
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string opened = std::filesystem::read_symlink(e.path(), ignored).string();
        struct stat st {};
        if (opened.rfind(folder + "/", 0) == 0 && ::stat(e.path().c_str(), &st) == 0 && (st.st_mode & 077) != 0)
            return false;
    }
    return true;
}

const Bytes kWritten(1 << 20, 0x77);  // a large save's data

// Opens a save and writes a megabyte; then `signal` ends the child in the middle of the save. A
// handler of the program's own, when asked for, was installed before and ends it with code 42.
std::function<int(const Scene&)> SignalledDuringSave(int signal, bool programHandler = false)
{
    return [signal, programHandler](const Scene& s) {
        return RunInChild([&] {
            if (programHandler)
                std::signal(signal, [](int) { ::_exit(42); });
            CFile file;
            if (!file.Open(CString::FromUtf8(s.target), CFile::modeCreate | CFile::modeWrite))
                return static_cast<int>(kCannotOpen);
            file.Write(kWritten.data(), static_cast<UINT>(kWritten.size()));
            ::raise(signal);
            return static_cast<int>(kOtherEnd);
        });
    };
}

// Several threads save at once through named siblings, each to a file of its own; one of them
// sends the signal just after it has made a sibling, before that save is armed for removal,
// and keeps the sibling so until the handler has begun (a save on another thread is refused),
// or the process has ended.
namespace amid {

enum class Receiver { process, startingThread, anotherSaver };

constexpr int kSavers = 4;
constexpr int kMadeBeforeTheSignal = 8;  // every saver is under way by then
const Bytes kSaved(4096, 0x42);

int g_signal = 0;
Receiver g_receiver{};
pthread_t g_starter;
pthread_t g_savers[kSavers];
std::atomic<int> g_made{0};
std::atomic<bool> g_refused{false};
thread_local int t_saver = -1;

std::string Copy(const std::string& folder, int saver)
{
    return folder + "/copy" + std::to_string(saver) + ".bmp";
}

void SignalWhileMade(const char*)
{
    if (t_saver < 0 || g_made.fetch_add(1) != kMadeBeforeTheSignal)
        return;
    if (g_receiver == Receiver::process)
        ::kill(::getpid(), g_signal);
    else
        ::pthread_kill(g_receiver == Receiver::startingThread ? g_starter : g_savers[(t_saver + 1) % kSavers], g_signal);
    // Bounded: a handler that neither ends the process nor refuses a save fails the case.
    for (int i = 0; i < 10000 && !g_refused.load(); ++i)
        ::usleep(1000);
}

void SaveRepeatedly(const std::string& target)
{
    for (int round = 0; round < 500; ++round) {
        CFile file;
        if (!file.Open(CString::FromUtf8(target), CFile::modeCreate | CFile::modeWrite)) {
            if (file.GetSystemError() == EINTR)
                g_refused = true;
            continue;
        }
        file.Write(kSaved.data(), static_cast<UINT>(kSaved.size()));
        file.Close();
    }
}

std::function<int(const Scene&)> SignalledAmidSaves(int signal, Receiver receiver)
{
    return [signal, receiver](const Scene& s) {
        return RunInChild([&] {
            g_signal = signal;
            g_receiver = receiver;
            g_starter = ::pthread_self();
            SimulatedFileSystem::created = SignalWhileMade;
            std::atomic<bool> go{false};
            std::vector<std::thread> savers;
            for (int i = 0; i < kSavers; ++i) {
                savers.emplace_back([&, i] {
                    t_saver = i;
                    while (!go)
                        std::this_thread::yield();
                    SaveRepeatedly(Copy(s.folder, i));
                });
                g_savers[i] = savers.back().native_handle();
            }
            go = true;
            for (std::thread& saver : savers)
                saver.join();
            return static_cast<int>(kOtherEnd);
        });
    };
}

// Each file in the folder is the old picture or a finished save: no sibling is left.
void NoSiblingRemains(const Scene& s)
{
    std::set<std::string> copies;
    for (int i = 0; i < kSavers; ++i)
        copies.insert(Copy(s.folder, i));
    EXPECT_EQ(ReadAll(s.target), s.old);
    for (const std::string& name : Entries(s.folder)) {
        const std::string path = s.folder + "/" + name;
        if (path == s.target)
            continue;
        if (copies.count(path) == 0)
            ADD_FAILURE() << "left behind: " << name;
        else
            EXPECT_EQ(ReadAll(path), kSaved) << name;
    }
}

}  // namespace amid

void OldFileAloneRemains(const Scene& s)
{
    EXPECT_EQ(Entries(s.folder), std::vector<std::string>{"picture.bmp"});
    EXPECT_EQ(ReadAll(s.target), s.old);
}

void HoldsTheNewImage(const Scene& s)
{
    EXPECT_EQ(ReadAll(s.target), Encoded(s.image));
}

void KeptItsIdentity(const Scene& s)
{
    const struct stat after = Status(s.target);
    EXPECT_EQ(after.st_ino, s.before.st_ino);
    EXPECT_EQ(after.st_uid, s.before.st_uid);
    EXPECT_EQ(after.st_gid, s.before.st_gid);
    EXPECT_EQ(after.st_mode, s.before.st_mode);
    HoldsTheNewImage(s);
}

// A link planted in a world-writable sticky folder, pointing at the saver's own picture.
std::function<void(Scene&)> PlantLink(uid_t linkOwner)
{
    return [linkOwner](Scene& s) {
        const std::string shared = s.folder + "/shared";
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        Own(shared, 0, 0, 01777);
        Own(s.target, kMember, kMember, 0644);
        ASSERT_EQ(::symlink(s.target.c_str(), (shared + "/trap.bmp").c_str()), 0);
        ASSERT_EQ(::lchown((shared + "/trap.bmp").c_str(), linkOwner, linkOwner), 0);
        s.note = s.target;
        s.target = shared + "/trap.bmp";
        s.saver = kMemberSaves;
    };
}

void LinkKept(const Scene& s, bool followed)
{
    EXPECT_TRUE(S_ISLNK(Status(s.target).st_mode));
    EXPECT_EQ(ReadAll(s.note), followed ? Encoded(s.image) : s.old);
}

const std::string kLongName = std::string(251, 'n') + ".bmp";  // 255 bytes, the most a name has

// A private picture saved with a umask that would open a new file to everyone: no file is ever
// created, or found open during the save, with a bit for group or others.
void SavePrivately(Scene& s)
{
    ::chmod(s.target.c_str(), 0600);
    s.act = [](const Scene& scene) {
        return RunInChild([&] {
            ::umask(0);
            SimulatedFileSystem::createdModes = 0;
            CFile file;
            if (!file.Open(CString::FromUtf8(scene.target), CFile::modeCreate | CFile::modeWrite))
                return static_cast<int>(kCannotOpen);
            file.Write(kWritten.data(), static_cast<UINT>(kWritten.size()));
            const bool closedToOthers = NothingOpenToOthers(scene.folder) && (SimulatedFileSystem::createdModes & 077) == 0;
            if (!file.Close())
                return static_cast<int>(kCannotWrite);
            return static_cast<int>(closedToOthers ? kSaved : kOtherEnd);
        });
    };
}

void SavedPrivately(const Scene& s)
{
    EXPECT_EQ(ReadAll(s.target), kWritten);
    EXPECT_EQ(Status(s.target).st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(s.folder), std::vector<std::string>{"picture.bmp"});
}

void ReplaceLongName(Scene& s)
{
    ::unlink(s.target.c_str());
    s.target = s.folder + "/" + kLongName;
    WriteAll(s.target, s.old);
}

void SavedUnderLongName(const Scene& s)
{
    HoldsTheNewImage(s);
    EXPECT_EQ(Entries(s.folder), std::vector<std::string>{kLongName});
}

const SaveCase kSaveCases[] = {
    {"PrivateFileNeverOpenToOthersWhileUnnamed", Needs::nothing, true, kSaved, SavePrivately, SavedPrivately},
    {"PrivateFileNeverOpenToOthersWhileNamed", Needs::nothing, false, kSaved, SavePrivately, SavedPrivately},
    {"RootSavingAUsersFileKeepsOwnerGroupAndMode", Needs::root, true, kSaved,
     [](Scene& s) { Own(s.target, kOwner, kGroup, 0640); },
     [](const Scene& s) {
         const struct stat after = Status(s.target);
         EXPECT_EQ(after.st_uid, kOwner);
         EXPECT_EQ(after.st_gid, kGroup);
         EXPECT_EQ(after.st_mode & 07777, 0640u);
         HoldsTheNewImage(s);
     }},
    {"GroupMemberSavingAnotherOwnersFileWritesInPlace", Needs::root, true, kSaved,
     [](Scene& s) {
         Own(s.target, kOwner, kGroup, 0664);
         s.saver = kMemberSaves;
     },
     KeptItsIdentity},
    {"HardLinkSeesTheNewData", Needs::nothing, true, kSaved,
     [](Scene& s) { ASSERT_EQ(::link(s.target.c_str(), (s.folder + "/second.bmp").c_str()), 0); },
     [](const Scene& s) {
         KeptItsIdentity(s);
         EXPECT_EQ(ReadAll(s.folder + "/second.bmp"), Encoded(s.image));
         EXPECT_EQ(Entries(s.folder), (std::vector<std::string>{"picture.bmp", "second.bmp"}));
     }},
    {"WritableFileInAFolderClosedToTheSaverWritesInPlace", Needs::root, true, kSaved,
     [](Scene& s) {
         Own(s.target, kMember, kMember, 0644);
         ::chmod(s.folder.c_str(), 0555);
         s.saver = kMemberSaves;
     },
     KeptItsIdentity},
    {"InPlaceSaveIntoAFullFileSystemRefusesBeforeChangingAByte", Needs::tmpfs, true, kCannotWrite,
     [](Scene& s) {
         s.old = Bytes(20000, 0x33);
         WriteAll(s.target, s.old);
         ASSERT_EQ(::link(s.target.c_str(), (s.folder + "/second.bmp").c_str()), 0);
         MakeRandom(s.image, 150, 150, 3);  // 66 KiB: more than the file system has left
     },
     [](const Scene& s) {
         EXPECT_EQ(ReadAll(s.target), s.old);
         EXPECT_EQ(ReadAll(s.folder + "/second.bmp"), s.old);
         EXPECT_EQ(Entries(s.folder), (std::vector<std::string>{"picture.bmp", "second.bmp"}));
     }},
    {"InPlaceSaveWithoutSpaceReservationsWritesTheWholeFile", Needs::ramfs, true, kSaved,
     [](Scene& s) {
         s.old = Bytes(100, 0x33);  // shorter than the new file: the part beyond it goes first
         WriteAll(s.target, s.old);
         ASSERT_EQ(::link(s.target.c_str(), (s.folder + "/second.bmp").c_str()), 0);
         MakeRandom(s.image, 40, 40, 5);
     },
     [](const Scene& s) {
         KeptItsIdentity(s);
         EXPECT_EQ(ReadAll(s.folder + "/second.bmp"), Encoded(s.image));
     }},
    {"LongestNameIsCreated", Needs::nothing, true, kSaved,
     [](Scene& s) {
         ::unlink(s.target.c_str());
         s.target = s.folder + "/" + kLongName;
     },
     SavedUnderLongName},
    {"LongestNameIsReplacedThroughAnUnnamedFile", Needs::nothing, true, kSaved, ReplaceLongName, SavedUnderLongName},
    {"LongestNameIsReplacedThroughANamedSibling", Needs::nothing, false, kSaved, ReplaceLongName, SavedUnderLongName},
    {"DanglingLinkCreatesTheFileItNames", Needs::nothing, true, kSaved,
     [](Scene& s) {
         ::unlink(s.target.c_str());
         s.target = s.folder + "/link.bmp";
         ASSERT_EQ(::symlink("made.bmp", s.target.c_str()), 0);
     },
     [](const Scene& s) {
         EXPECT_TRUE(std::filesystem::is_symlink(s.target));
         EXPECT_EQ(std::filesystem::read_symlink(s.target), "made.bmp");
         EXPECT_EQ(ReadAll(s.folder + "/made.bmp"), Encoded(s.image));
     }},
    {"LinkPlantedByAnotherUserInAStickyFolderIsRefused", Needs::root, true, kCannotOpen, PlantLink(kOwner),
     [](const Scene& s) { LinkKept(s, false); }},
    {"LinkTheSaverOwnsInAStickyFolderIsFollowed", Needs::root, true, kSaved, PlantLink(kMember),
     [](const Scene& s) { LinkKept(s, true); }},
    {"LinkTheFolderOwnerOwnsInAStickyFolderIsFollowed", Needs::root, true, kSaved, PlantLink(0),
     [](const Scene& s) { LinkKept(s, true); }},
    {"NameWithByteE9IsReadAndWrittenAsGiven", Needs::nothing, true, kSaved,
     [](Scene& s) {
         ::unlink(s.target.c_str());
         s.note = s.folder + "/caf\xEF\xBF\xBD.bmp";  // where a lossy name would land
         WriteAll(s.note, s.old);
         s.target = s.folder + "/caf\xE9.bmp";
     },
     [](const Scene& s) {
         HoldsTheNewImage(s);
         EXPECT_EQ(ReadAll(s.note), s.old);
         RecordingMessages messages;
         CRgbaImage loaded;
         EXPECT_TRUE(loaded.LoadBmp(CString::FromUtf8(s.target)));
         EXPECT_TRUE(SameColours(loaded, s.image));
     }},
    {"ExtendedAttributesAndTheAccessAclAreKept", Needs::nothing, true, kSaved,
     [](Scene& s) {
         // user::rw-, user:40001:r--, group::r--, mask::r--, other::---
         const std::uint8_t acl[] = {2, 0, 0, 0, 1, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 4, 0, 0x41, 0x9C, 0, 0,
                                     4, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
         if (::setxattr(s.target.c_str(), "user.comment", "kept", 4, 0) != 0 ||
             ::setxattr(s.target.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0)
             GTEST_SKIP() << "this file system keeps no user attributes or ACLs";
         s.note.assign(reinterpret_cast<const char*>(acl), sizeof acl);
     },
     [](const Scene& s) {
         char value[64] = {};
         EXPECT_EQ(::getxattr(s.target.c_str(), "user.comment", value, sizeof value), 4);
         EXPECT_STREQ(value, "kept");
         EXPECT_EQ(::getxattr(s.target.c_str(), "system.posix_acl_access", value, sizeof value), static_cast<ssize_t>(s.note.size()));
         EXPECT_EQ(std::string(value, s.note.size()), s.note);
         EXPECT_EQ(Status(s.target).st_mode, s.before.st_mode);
         HoldsTheNewImage(s);
     }},
    {"FoldersDefaultAclDoesNotGiveTheFileAnAclItHadNot", Needs::nothing, true, kSaved,
     [](Scene& s) {
         // default: user::rwx, user:40001:rwx, group::r-x, mask::rwx, other::r-x
         const std::uint8_t acl[] = {2, 0, 0, 0, 1, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 7, 0, 0x41, 0x9C, 0, 0,
                                     4, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x20, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF};
         if (::setxattr(s.folder.c_str(), "system.posix_acl_default", acl, sizeof acl, 0) != 0)
             GTEST_SKIP() << "this file system keeps no ACLs";
     },
     [](const Scene& s) {
         EXPECT_LT(::getxattr(s.target.c_str(), "system.posix_acl_access", nullptr, 0), 0);
         EXPECT_EQ(Status(s.target).st_mode, s.before.st_mode);
         HoldsTheNewImage(s);
     }},
    {"KillDuringALargeSaveLeavesNoStrayFile", Needs::nothing, true, 128 + SIGKILL,
     [](Scene& s) { s.act = SignalledDuringSave(SIGKILL); }, OldFileAloneRemains},
    {"TermDuringANamedSaveRemovesTheSibling", Needs::nothing, false, 128 + SIGTERM,
     [](Scene& s) { s.act = SignalledDuringSave(SIGTERM); }, OldFileAloneRemains},
    {"InterruptDuringANamedSaveRemovesTheSibling", Needs::nothing, false, 128 + SIGINT,
     [](Scene& s) { s.act = SignalledDuringSave(SIGINT); }, OldFileAloneRemains},
    {"HangUpDuringANamedSaveRemovesTheSibling", Needs::nothing, false, 128 + SIGHUP,
     [](Scene& s) { s.act = SignalledDuringSave(SIGHUP); }, OldFileAloneRemains},
    {"ProgramsOwnHandlerRunsAfterTheSiblingIsRemoved", Needs::nothing, false, 42,
     [](Scene& s) { s.act = SignalledDuringSave(SIGTERM, true); }, OldFileAloneRemains},
    {"InterruptForTheProcessAmidSavesOnSeveralThreadsLeavesNoSibling", Needs::nothing, false, 128 + SIGINT,
     [](Scene& s) { s.act = amid::SignalledAmidSaves(SIGINT, amid::Receiver::process); }, amid::NoSiblingRemains},
    {"TermForTheStartingThreadAmidSavesOnSeveralThreadsLeavesNoSibling", Needs::nothing, false, 128 + SIGTERM,
     [](Scene& s) { s.act = amid::SignalledAmidSaves(SIGTERM, amid::Receiver::startingThread); }, amid::NoSiblingRemains},
    {"HangUpForAnotherSavingThreadLeavesNoSibling", Needs::nothing, false, 128 + SIGHUP,
     [](Scene& s) { s.act = amid::SignalledAmidSaves(SIGHUP, amid::Receiver::anotherSaver); }, amid::NoSiblingRemains},
    {"TargetTheSaverMayNotWriteIsRefused", Needs::root, true, kCannotOpen,
     [](Scene& s) {
         Own(s.target, kMember, kMember, 0444);
         s.saver = kMemberSaves;
     },
     [](const Scene& s) { EXPECT_EQ(ReadAll(s.target), s.old); }},
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class FileSave : public testing::TestWithParam<SaveCase>
{
protected:
    void TearDown() override
    {
        SimulatedFileSystem::unnamedFiles = true;
        if (!m_mount.empty())
            ::umount2(m_mount.c_str(), MNT_DETACH);
    }

    TempDir m_dir;
    std::string m_mount;
};

TEST_P(FileSave, KeepsWhatTheUserExpects)
{
    const SaveCase& c = GetParam();
    if (c.needs != Needs::nothing && ::geteuid() != 0)
        GTEST_SKIP() << "needs root: to give files to other users, or to mount a file system";
    Scene s;
    s.folder = m_dir.Path("f");
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(s.folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(s.folder.c_str(), 0777), 0);
    if (c.needs == Needs::tmpfs || c.needs == Needs::ramfs) {
        const char* type = c.needs == Needs::tmpfs ? "tmpfs" : "ramfs";
        if (!EnterPrivateMounts() || ::mount(type, s.folder.c_str(), type, 0, "size=64k,mode=0777") != 0)
            GTEST_SKIP() << "this machine does not allow private mounts";
        m_mount = s.folder;
    }
    SimulatedFileSystem::unnamedFiles = c.unnamedFiles;
    s.target = s.folder + "/picture.bmp";
    s.old = Bytes(3000, 0x5A);  // longer than the new file: a save must cut it
    WriteAll(s.target, s.old);
    ::chmod(s.target.c_str(), 0644);
    MakeF(s.image, 8, 8);
    c.arrange(s);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;
    ::lstat(s.target.c_str(), &s.before);

    const int outcome = s.act ? s.act(s) : SaveAs(s);
    if (outcome == kChildSkipped)
        GTEST_SKIP() << "this machine does not let the test become another user";
    EXPECT_EQ(outcome, c.expected);
    c.check(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSave, testing::ValuesIn(kSaveCases),
                         [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// A child forked while another thread is registering a save has no such thread: its handler
// does not wait for it, and a signal ends the child at once.
TEST(SaveRegistration, AChildForkedMeanwhileEndsOnItsSignal)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs no signal handler in a child forked from several threads";
#endif
    TempDir dir;
    static std::atomic<int> stage{0};  // 1: a save is between its claim and its arming; 2: the child ended
    const int code = RunInChild([&] {
        SimulatedFileSystem::unnamedFiles = false;
        SimulatedFileSystem::created = [](const char*) {
            stage = 1;
            for (int i = 0; i < 10000 && stage != 2; ++i)
                ::usleep(1000);
        };
        std::thread saver([&] {
            CFile file;
            file.Open(CString::FromUtf8(dir.Path("picture.bmp")), CFile::modeCreate | CFile::modeWrite);
        });
        while (stage != 1)
            std::this_thread::yield();
        // The alarm bounds a child that waits for the missing thread.
        const int child = RunInChild([] {
            ::alarm(10);
            ::raise(SIGINT);
            for (;;)
                ::pause();
            return 0;
        });
        stage = 2;
        saver.join();
        return child;
    });
    EXPECT_EQ(code, 128 + SIGINT);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
}

struct ReadCase
{
    const char* name;
    int lockError;      // flock's answer on this file system; 0: locks work
    int saveWhileHeld;  // the Outcome of a save while the readers hold the file
};

const ReadCase kReadCases[] = {
    {"ManyReadersAtOnceAllRead", 0, kCannotOpen},
    {"FileSystemWithoutLocksLoadsAndSaves", ENOLCK, kSaved},
    {"FileSystemWithoutFlockLoadsAndSaves", EOPNOTSUPP, kSaved},
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class FileRead : public testing::TestWithParam<ReadCase>
{
protected:
    void TearDown() override { SimulatedFileSystem::lockError = 0; }

    TempDir m_dir;
};

TEST_P(FileRead, ReadersNeverRefuseEachOther)
{
    const ReadCase& c = GetParam();
    RecordingMessages messages;
    CRgbaImage first, second;
    MakeF(first, 7, 5);
    MakeRandom(second, 9, 4, 8);
    const std::string path = m_dir.Path("shared.bmp");
    ASSERT_TRUE(first.SaveBmp(CString::FromUtf8(path)));
    SimulatedFileSystem::lockError = c.lockError;

    CFile readers[8];
    for (CFile& reader : readers) {
        ASSERT_TRUE(reader.Open(CString::FromUtf8(path), CFile::modeRead | CFile::typeBinary));
        char magic[2] = {};
        EXPECT_EQ(reader.Read(magic, 2), 2u);
        EXPECT_EQ(std::string(magic, 2), "BM");
    }
    CRgbaImage loaded;
    EXPECT_TRUE(loaded.LoadBmp(CString::FromUtf8(path)));
    EXPECT_TRUE(SameColours(loaded, first));
    const bool saved = second.SaveBmp(CString::FromUtf8(path));
    for (CFile& reader : readers)
        EXPECT_TRUE(reader.Close());
    EXPECT_EQ(OutcomeOf(saved, messages), c.saveWhileHeld);
    EXPECT_EQ(ReadAll(path), Encoded(saved ? second : first));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

}  // namespace
