/*
 * Loads decoder libraries from prepared folders and checks which one ends up bound, which status
 * comes back and what is logged, then tries the string and key-value helpers and the clip calls
 * that rest on a loaded decoder. InitializeSdk takes a folder, follows its redirect.txt, loads
 * what imports.txt lists and binds the entry point groups; Loaded() and GetSdkVersion() then show
 * the outcome. The bound groups and the SDK configuration are shared by the whole process, so a
 * test sees what the previous load left. The fixture therefore resets both after each of its
 * tests.
 */
#include "FakeR3D.h"
#include "readers/r3dsdk/Clip.h"
#include "readers/r3dsdk/KeyValueStore.h"
#include "readers/r3dsdk/LibraryPathSafety.h"
#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/R3DSDK.h"
#include "readers/r3dsdk/StringTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <unistd.h>

namespace pellix::R3DSDK {
namespace {

using test::FakeR3D;
using test::TempDir;

class R3DSDKLoaderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Configuration values outlive the test that sets them: a log level of 255 or a redirect
        // setting of 2 would change how the next test loads.
        SetSdkConfiguration(SdkLogLevel, 0);
        SetSdkConfiguration(SdkTestRedirect, 0);
        // Later tests of the same program use the decoder the program selected.
        InitializeSdk(FakeR3D::variantFolder("ok").c_str(), 0);
    }
    // With options 0 no optional group is asked for. The null and empty folder cases call
    // InitializeSdk directly, since a null pointer cannot be passed as a path.
    int initialize(const std::filesystem::path& folder, uint32_t options = 0)
    {
        return InitializeSdk(folder.c_str(), options);
    }
    TempDir dir;
};

struct VariantCase {
    const char* variant;
    int status;
};

TEST_F(R3DSDKLoaderTest, EachDecoderVariantGivesItsStatus)
{
    const VariantCase cases[] = {
            {"ok", ISInitializeOK},                    // 6.1.0
            {"newer", ISInitializeOK},                 // 7.0.0
            {"old", ISLibraryVersionMismatch},         // 6.0.5 is below the minimum
            {"staticnewer", ISLibraryVersionMismatch}, // wants a newer SDK than this one
            {"badid", ISInvalidLibrary},
            {"noentry", ISInvalidLibrary}, // a clip entry point is missing
            {"nodescriptor", ISInvalidLibrary},
            {"init0fail", 42}, // the library's own status comes back
            {"init1fail", 43},
    };
    // Both groups must be bound exactly when the status is OK, so a refused library may not leave
    // one of them usable. FinalizeSdk ends each round, so that no group bound by an earlier
    // variant can be mistaken for a result of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        EXPECT_EQ(initialize(FakeR3D::variantFolder(c.variant)), c.status);
        EXPECT_EQ(g_clip().Loaded(), c.status == ISInitializeOK);
        EXPECT_EQ(g_metadata().Loaded(), c.status == ISInitializeOK);
        FinalizeSdk();
    }
}

TEST_F(R3DSDKLoaderTest, MissingRelativeAndEmptyFoldersAreRefused)
{
    // An absolute folder without a library is a failed search. An empty, null or relative folder
    // is refused as a path and gets the other status.
    EXPECT_EQ(initialize(dir.path()), ISLibraryNotFound);
    EXPECT_EQ(InitializeSdk("", 0), ISInvalidPath);
    EXPECT_EQ(InitializeSdk(nullptr, 0), ISInvalidPath);
    // The current directory is never searched, even when it holds the library.
    const auto cwd = std::filesystem::current_path();
    // The working directory belongs to the process. The checks up to its restoration are EXPECTs,
    // which carry on after a failure, so the old directory is put back in any case.
    std::filesystem::current_path(FakeR3D::variantFolder("ok"));
    EXPECT_EQ(InitializeSdk(".", 0), ISInvalidPath);
    EXPECT_EQ(InitializeSdk("ok", 0), ISInvalidPath);
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(g_clip().Loaded());
}

// A decoder library someone else could replace is never loaded: a folder on its path or the file
// itself writable by others, or belonging to another user. Root's sticky /tmp is no such folder.
TEST_F(R3DSDKLoaderTest, LibrariesOthersCouldChangeAreRefused)
{
    namespace fs = std::filesystem;
    // A bare number is enough for chown; no account with this id has to exist.
    constexpr uid_t kOther = 4242;
    const auto library = [](const fs::path& folder) { return folder / FakeR3D::library("ok").filename(); };
    // spoil changes one thing about a fresh install, and reason is the text the refusal must
    // contain, so a case cannot pass because of some other defect.
    const struct {
        const char* name;
        std::function<bool(const fs::path& folder)> spoil; // false: cannot be set up here
        const char* reason;
    } cases[] = {
            {"folder 0777",
             [](const fs::path& f) {
                 fs::permissions(f, fs::perms::all);
                 return true;
             },
             "writable by anyone"},
            {"file 0666",
             [&](const fs::path& f) {
                 fs::permissions(library(f), fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read | fs::perms::group_write |
                                                     fs::perms::others_read | fs::perms::others_write);
                 return true;
             },
             "writable by anyone"},
            {"parent folder 0777",
             [](const fs::path& f) {
                 // The library sits in outer/red, so this opens up outer while red and the file
                 // keep their modes. The check has to walk up the path to notice.
                 fs::permissions(f.parent_path(), fs::perms::all);
                 return true;
             },
             "writable by anyone"},
            {"folder of the group",
             [](const fs::path& f) {
                 // The write bit is added to the existing mode, and the uid of -1 leaves the owner
                 // as it is, so the foreign group is the only thing wrong with the folder.
                 fs::permissions(f, fs::perms::group_write, fs::perm_options::add);
                 return ::chown(f.c_str(), uid_t(-1), gid_t(kOther)) == 0;
             },
             "writable by its group"},
            {"file of another user",
             [&](const fs::path& f) { return ::chown(library(f).c_str(), kOther, 0) == 0; },
             "neither this user nor root"},
            {"folder of another user", [](const fs::path& f) { return ::chown(f.c_str(), kOther, 0) == 0; },
             "neither this user nor root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tree, because spoil leaves modes and owners changed.
        const TempDir root;
        const auto folder = FakeR3D::install(root, "ok", "outer/red");
        // Mode 0700 on the root rules it out as the reason for a refusal.
        fs::permissions(root.path(), fs::perms::owner_all);
        if (!c.spoil(folder))
            continue; // chown needs root
        EXPECT_EQ(initialize(folder), ISLibraryNotFound);
        EXPECT_FALSE(g_clip().Loaded());
        std::string why;
        // InitializeSdk reports just a status, so the path check is called directly to learn the
        // reason.
        EXPECT_FALSE(LibraryPathSafety::safeRealPath(library(folder), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Reached through a link from a safe folder, the real path still decides.
        const auto link = root.path() / "linked";
        // The link itself lies in the 0700 root, so judging the link's own folder would let the
        // library through.
        fs::create_directory_symlink(folder, link);
        EXPECT_EQ(initialize(link), ISLibraryNotFound);
        FinalizeSdk();
    }
    // The counterpart: the same install left unspoiled loads, which shows that the refusals above
    // come from the spoiling.
    const TempDir root;
    const auto folder = FakeR3D::install(root, "ok", "red");
    EXPECT_EQ(initialize(folder), ISInitializeOK);
    EXPECT_EQ(LibraryPathSafety::safeRealPath(library(folder)), fs::canonical(library(folder)));
}

TEST_F(R3DSDKLoaderTest, OptionalGroupsBindOnlyWhenAskedFor)
{
    ASSERT_EQ(initialize(FakeR3D::variantFolder("ok")), ISInitializeOK);
    // These two groups bind without an option bit when the library has their entry points, while
    // the REDCL group stays unbound with options 0.
    EXPECT_TRUE(g_async().Loaded());
    EXPECT_TRUE(g_rocket().Loaded());
    EXPECT_FALSE(g_dl_REDCL().Loaded());
    // The fake has no OpenCL, CUDA or GPU-decoder entry points.
    EXPECT_EQ(initialize(FakeR3D::variantFolder("ok"), OPTION_RED_OPENCL), ISRedOpenCLLibraryInvalid);
    EXPECT_EQ(initialize(FakeR3D::variantFolder("ok"), OPTION_RED_CUDA), ISRedCudaLibraryInvalid);
    EXPECT_EQ(initialize(FakeR3D::variantFolder("ok"), OPTION_RED_DECODER), ISR3DDecoderLibraryInvalid);
    // A missing optional group fails the whole load, so the clip group that was bound at the start
    // of the test is gone as well.
    EXPECT_FALSE(g_clip().Loaded());
}

TEST_F(R3DSDKLoaderTest, RedirectionsAreFollowedAndTheHighestVersionWins)
{
    const auto first = FakeR3D::install(dir, "ok", "first");
    const auto second = FakeR3D::install(dir, "minor", "second");
    dir.write("first/redirect.txt", second.string());
    // Both folders hold a usable library. The start folder is first, yet the version text names
    // the minor variant from the folder it points to.
    ASSERT_EQ(initialize(first), ISInitializeOK);
    EXPECT_NE(GetSdkVersion().find("FAKE minor"), std::string::npos) << GetSdkVersion();

    // Ignoring redirections keeps the first folder's library.
    SetSdkConfiguration(SdkTestRedirect, 2);
    ASSERT_EQ(initialize(first), ISInitializeOK);
    EXPECT_NE(GetSdkVersion().find("FAKE ok"), std::string::npos) << GetSdkVersion();
}

TEST_F(R3DSDKLoaderTest, ARedirectionLoopStopsButEarlierFoldersAreTried)
{
    const auto first = FakeR3D::install(dir, "ok", "first");
    const auto second = FakeR3D::install(dir, "minor", "second");
    dir.write("first/redirect.txt", second.string());
    // The trailing slash makes this a different spelling of the first folder, so the loop is not
    // closed by an identical text.
    dir.write("second/redirect.txt", first.string() + "/");
    EXPECT_EQ(initialize(first), ISInitializeOK);
    EXPECT_NE(GetSdkVersion().find("FAKE minor"), std::string::npos);
    // A redirection to a relative folder is refused, and the folder that named it still serves.
    dir.write("second/redirect.txt", ".");
    EXPECT_EQ(initialize(second), ISInitializeOK);
}

TEST_F(R3DSDKLoaderTest, ImportsAreLoadedFromTheSameFolder)
{
    const auto folder = FakeR3D::install(dir, "ok", "sdk");
    // A line holds a file name, a number for the library and its option bits. The file is not in
    // the folder yet, so the main library fails to load too, although it is present.
    dir.write("sdk/imports.txt", "REDHelper.so 52334411 0\n");
    EXPECT_EQ(initialize(folder), ISLibraryNotFound);
    FakeR3D::install(dir, "helper", "sdk");
    EXPECT_EQ(initialize(folder), ISInitializeOK);
    EXPECT_NE(GetSdkVersion().find("FAKE helper"), std::string::npos);
    // An import with an OpenCL option bit that cannot be found gets the OpenCL status.
    dir.write("sdk/imports.txt", "REDCL.so 52334412 2\n");
    // The option value 2 in place of 0 is what changes the status for a missing file from
    // ISLibraryNotFound to the OpenCL one.
    EXPECT_EQ(initialize(folder), ISRedOpenCLLibraryNotFound);
    // An import is a file of the folder, never a path elsewhere.
    dir.write("sdk/imports.txt", "../sdk/REDHelper.so 52334411 0\n");
    // This path leads back to the helper that loaded a moment ago, so it is refused for its form
    // and not because the file is missing.
    EXPECT_EQ(initialize(folder), ISInvalidPath);
}

TEST_F(R3DSDKLoaderTest, LogLinesAppearOnlyAtLevel255)
{
    // The log goes to standard output. A capture lasts until GetCapturedStdout, so each load that
    // is examined needs a new one.
    testing::internal::CaptureStdout();
    initialize(dir.path());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    SetSdkConfiguration(SdkLogLevel, 255);
    testing::internal::CaptureStdout();
    initialize(dir.path());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[LOAD PATH ] " + dir.path().string()), std::string::npos) << log;
    EXPECT_NE(log.find("[FAIL INIT ] error 2\n"), std::string::npos) << log;

    testing::internal::CaptureStdout();
    EXPECT_EQ(initialize(FakeR3D::variantFolder("ok")), ISInitializeOK);
    const std::string ok = testing::internal::GetCapturedStdout();
    EXPECT_NE(ok.find("[OK SYM    ] ClipApi\n"), std::string::npos) << ok;
    // Skipped is not failed: this group was not asked for, and the load still ends with OK INIT.
    EXPECT_NE(ok.find("[SKIP SYM  ] REDCLAPI\n"), std::string::npos) << ok;
    EXPECT_NE(ok.find("[OK INIT   ]\n"), std::string::npos) << ok;
    // The fake's static build name is longer than the field: it is cut with room for the zero.
    EXPECT_NE(ok.find("\tStatic lib in dyn name: FAKE STATIC NAME"), std::string::npos) << ok;
}

TEST(R3DSDKStrings, FixedFieldsKeepRoomForTheTerminator)
{
    char field[8];
    // The filler leaves no zero byte in the field, so a terminator that was not written would
    // show. Eight bytes hold seven letters and the zero, hence ABCDEFG.
    std::memset(field, 'x', sizeof field);
    SafeStringCopy(field, sizeof field, "ABCDEFGHIJK");
    EXPECT_STREQ(field, "ABCDEFG");
    SafeStringCopy(field, sizeof field, "AB");
    EXPECT_STREQ(field, "AB");
    // With size 0 there is no room even for the terminator, so the field must stay as it was.
    SafeStringCopy(field, 0, "ignored");
    EXPECT_STREQ(field, "AB");

    StringTransfer transfer;
    EXPECT_STREQ(transfer.Retrieve(), "");
    transfer.Store("a longer text first");
    // The shorter text follows a longer one to show that nothing of the longer one remains behind
    // it.
    transfer.Store("short");
    EXPECT_STREQ(transfer.Retrieve(), "short");
    transfer.Store(nullptr);
    EXPECT_STREQ(transfer.Retrieve(), "");
}

TEST(R3DSDKStore, MissingKeysReadZeroAndValuesAreReplaced)
{
    KeyValueStore store;
    // A missing key reads as 0, the same as a stored 0, so Exists is the way to tell them apart.
    EXPECT_FALSE(store.Exists(7));
    EXPECT_EQ(store.GetUint64(7), 0u);
    EXPECT_EQ(store.GetPointer(7), nullptr);
    store.AddUint64(7, 1);
    store.AddUint64(7, 2);
    EXPECT_EQ(store.GetUint64(7), 2u);
    const char text[] = "x";
    store.AddPointer(8, text);
    // Compares addresses, not text: the store gives back the very pointer it was handed.
    EXPECT_EQ(store.GetPointer(8), text);
}

TEST_F(R3DSDKLoaderTest, ClipsAnswerNothingWhileTheDecoderIsNotLoaded)
{
    // The file is a valid clip, so the missing decoder is the one reason for the answers below.
    // Sizes read 0, pointers null and flags false, while status calls give kClipSdkNotReady.
    FinalizeSdk();
    const auto file = dir.write("a.R3D", test::FakeR3DClip{}.text());
    Clip clip(file.c_str());
    EXPECT_EQ(clip.Status(), kClipSdkNotReady);
    EXPECT_EQ(clip.LoadFrom(file.c_str()), kClipSdkNotReady);
    EXPECT_EQ(clip.Width(), 0u);
    EXPECT_EQ(clip.Timecode(0), nullptr);
    char uuid[16];
    EXPECT_FALSE(clip.Uuid(uuid, sizeof uuid));
    VideoDecodeJob job;
    EXPECT_NE(clip.DecodeVideoFrame(0, job), 0);
}

TEST_F(R3DSDKLoaderTest, ClipForwardsToTheLibrary)
{
    ASSERT_EQ(initialize(FakeR3D::variantFolder("ok")), ISInitializeOK);
    test::FakeR3DClip fake;
    fake.audioBlocks = 3;
    fake.blockSize = 512;
    const auto file = dir.write("a.R3D", fake.text());
    Clip clip;
    ASSERT_EQ(clip.LoadFrom(file.c_str()), 0);
    EXPECT_EQ(clip.Status(), 0);
    EXPECT_EQ(clip.Width(), 64u);
    EXPECT_EQ(clip.Height(), 32u);
    EXPECT_EQ(clip.VideoFrameCount(), 12u);
    EXPECT_FLOAT_EQ(clip.VideoAudioFramerate(), 23.976f);
    EXPECT_STREQ(clip.Timecode(0), "01:00:00:00");
    size_t blockSize = 0;
    EXPECT_EQ(clip.AudioBlockCountAndSize(&blockSize), 3u);
    EXPECT_EQ(blockSize, 512u);
    EXPECT_EQ(clip.MetadataItemAsInt(std::string(RMD_SAMPLERATE)), 48000u);
    EXPECT_EQ(clip.MetadataItemAsString(std::string(RMD_CHANNEL_MASK)), "3");

    // A UUID longer than the caller's buffer is cut and terminated inside it.
    char small[9];
    ASSERT_TRUE(clip.Uuid(small, sizeof small));
    EXPECT_STREQ(small, "0F1E2D3C");

    // A decode job whose buffer is too small for the mode is refused by the library.
    alignas(16) uint8_t pixels[8 * 4 * 4];
    VideoDecodeJob job;
    // The 64 x 32 picture at one eighth is 8 x 4 pixels, and at 4 bytes each that fills the
    // 128-byte buffer exactly. A quarter is 16 x 8 and needs 512 bytes, so the second decode must
    // fail with the same buffer.
    job.mode = DECODE_EIGHT_RES_GOOD;
    job.pixelType = PixelType_8Bit_BGRA_Interleaved;
    job.outputBuffer = pixels;
    job.bytesPerRow = 8 * 4;
    job.outputBufferSize = sizeof pixels;
    EXPECT_EQ(clip.DecodeVideoFrame(5, job), 0);
    EXPECT_EQ(pixels[0], 5); // frame index in the blue byte
    job.mode = DECODE_QUARTER_RES_GOOD;
    EXPECT_NE(clip.DecodeVideoFrame(5, job), 0);
}

} // namespace
} // namespace pellix::R3DSDK
