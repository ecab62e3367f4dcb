// A stand-in for RED's decoder library, built in several variants (versions, ids, missing entry
// points, failing initialise phases). Its clips are small text files:
//   FAKE-R3D
//   width 64 / height 32 / frames 12 / fps 23.976 / timecode 01:00:00:00 / uuid ... /
//   audioblocks 2 / blocksize 1024 / samplerate 48000 / channel_mask 3 / decodems 0
// A decoded pixel carries the frame index and its position: 8-bit B = frame, G = x, R = y, A = 0x7F;
// 16-bit R = frame * 257, G = x * 257, B = y * 257. A file "redirect.txt" next to the library
// names the folder the library redirects to.
#include "FakeClip.h"
#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>

#ifndef FAKE_MAJOR
// One guard covers all three numbers, so a build that sets FAKE_MAJOR must set FAKE_MINOR and
// FAKE_PATCH as well. Setting FAKE_MINOR alone would collide with the definition here.
#define FAKE_MAJOR 6
#define FAKE_MINOR 1
#define FAKE_PATCH 0
#endif
#ifndef FAKE_MIN_STATIC_MINOR
// With the default, the minimum reported below is 6.0.0, under the static library's 6.1.0. A value
// of 2 or more makes a variant that asks for more than that static version.
#define FAKE_MIN_STATIC_MINOR 0
#endif
#ifndef FAKE_LIB_ID
#define FAKE_LIB_ID (0x52334410u)
#endif
#ifndef FAKE_FAIL_PHASE
// With -1, initialise phases numbered from 0 all succeed. A variant that sets 1 makes
// RED_LIB_INITIALIZE return 43 for phase 1 and 0 for the others, given a good store.
#define FAKE_FAIL_PHASE (-1)
#endif

using namespace pellix::R3DSDK;
using namespace fake;

// C linkage keeps the names unmangled, so they can be looked up as plain strings, and the
// visibility attribute exports them even when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Atomic because decodes may run on several threads while a test reads the hooks. Internal linkage
// gives each library variant loaded into the process its own set.
std::atomic<uint32_t> gLastMode{0};
std::atomic<int> gInitializeCalls{0};
std::atomic<int> gFinalizeCalls{0};
// Clips created and not yet released. R3D_ClipClose does not lower it, so a closed clip that was
// never released still shows up here.
std::atomic<int> gOpenClips{0};

// Asks the dynamic linker which file holds this very function, which gives the library's own path
// and not the host program's. Returns an empty string when that cannot be found out.
std::string ownFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ownFolder), &info) || !info.dli_fname) {
        return {};
    }
    std::string path = info.dli_fname;
    // Keeps the last slash so a file name can be appended directly: "/tmp/a/libx.so" gives
    // "/tmp/a/". Without a slash, find_last_of gives npos, npos + 1 wraps to 0 and the result is
    // empty, so look-ups fall to the current directory.
    return path.substr(0, path.find_last_of('/') + 1);
}

} // namespace

// Identity.
FAKE_EXPORT uint32_t RED_LIB_ID()
{
    return FAKE_LIB_ID;
}
FAKE_EXPORT uint32_t RED_LIB_MAJOR_VERSION()
{
    return FAKE_MAJOR;
}
FAKE_EXPORT uint32_t RED_LIB_MINOR_VERSION()
{
    return FAKE_MINOR;
}
FAKE_EXPORT uint32_t RED_LIB_PATCH_VERSION()
{
    return FAKE_PATCH;
}
FAKE_EXPORT uint32_t RED_MINIMUM_MAJOR_VERSION()
{
    return 6;
}
FAKE_EXPORT uint32_t RED_MINIMUM_MINOR_VERSION()
{
    return FAKE_MIN_STATIC_MINOR;
}
FAKE_EXPORT uint32_t RED_MINIMUM_PATCH_VERSION()
{
    return 0;
}
FAKE_EXPORT uint32_t RED_STATICLIB_MAJOR_VERSION()
{
    return 6;
}
FAKE_EXPORT uint32_t RED_STATICLIB_MINOR_VERSION()
{
    return 1;
}
FAKE_EXPORT uint32_t RED_STATICLIB_PATCH_VERSION()
{
    return 0;
}
#ifndef FAKE_OMIT_DESCRIPTOR
FAKE_EXPORT const char* RED_LIB_BUILD_NAME()
{
    // FAKE_BUILD_NAME has no default here, so the build must define it unless it defines
    // FAKE_OMIT_DESCRIPTOR, which drops the whole symbol.
    return FAKE_BUILD_NAME;
}
#endif
FAKE_EXPORT const char* RED_STATICLIB_BUILD_NAME()
{
    return "FAKE STATIC NAME THAT IS LONGER THAN ONE HUNDRED AND TWENTY-EIGHT CHARACTERS SO THAT THE LOADER "
           "MUST CUT IT TO FIT ITS FIXED FIELD WITH ROOM FOR THE ZERO";
}

FAKE_EXPORT int RED_LIB_INITIALIZE(int phase, IKeyValueStore* store, void* const*, size_t)
{
    // Counted before the checks, so refused and failing phases are included in
    // FakeR3D_InitializeCalls.
    ++gInitializeCalls;
    // A missing store, or one that does not hold 6 under key 10, gives 40 whatever the phase. That
    // stays distinct from the forced failures, which start at 42 for phase 0.
    if (!store || store->GetUint64(10) != 6) {
        return 40;
    }
    return phase == FAKE_FAIL_PHASE ? 42 + phase : 0;
}
FAKE_EXPORT void RED_LIB_FINALIZE()
{
    ++gFinalizeCalls;
}

FAKE_EXPORT const char* RED_REDIRECT()
{
    // Valid until the next call. Not thread_local: LeakSanitizer crashes walking the thread-local
    // storage of a library that was unloaded.
    static std::mutex mutex;
    static std::string folder;
    std::lock_guard lock(mutex);
    // Read afresh on each call, so a test can add, change or remove the file while the library
    // stays loaded.
    std::ifstream in(ownFolder() + "redirect.txt");
    // getline leaves its string untouched when the file did not open. Without this clear, a
    // removed redirect.txt would still return the folder from the call before; with it the answer
    // is an empty string.
    folder.clear();
    std::getline(in, folder);
    return folder.c_str();
}

FAKE_EXPORT uint32_t RED_IMPORTS(ILibraryImport* imports)
{
    std::ifstream in(ownFolder() + "imports.txt");
    std::string name;
    unsigned id = 0, options = 0;
    // Each entry is a name without spaces, an id and options. std::hex stays in force on the
    // stream, so both numbers are hexadecimal: "libfoo.so 1F 10" passes 31 and 16. A missing file
    // adds nothing, and reading stops at the first entry that does not parse.
    while (in >> name >> std::hex >> id >> options) {
        imports->AddLibrary(name.c_str(), id, options);
    }
    return 0;
}

// Test hooks.
FAKE_EXPORT int FakeR3D_ActiveDecodes()
{
    return gActiveDecodes.load();
}
FAKE_EXPORT int FakeR3D_DecodeCount()
{
    return gDecodeCount.load();
}
FAKE_EXPORT uint32_t FakeR3D_LastDecodeMode()
{
    // Written when a decode starts, before its delay, so it can be read while that decode is still
    // running. With several at once it holds the mode of the last to start.
    return gLastMode.load();
}
FAKE_EXPORT int FakeR3D_InitializeCalls()
{
    return gInitializeCalls.load();
}
FAKE_EXPORT int FakeR3D_OpenClips()
{
    return gOpenClips.load();
}

#ifndef FAKE_HELPER
// Clip group.
FAKE_EXPORT void* R3D_ClipCreate()
{
    ++gOpenClips;
    return new FakeClip;
}
FAKE_EXPORT void* R3D_ClipCreateFromPath(const char* path)
{
    auto* clip = new FakeClip;
    ++gOpenClips;
    // The result is dropped: the caller gets a non-null handle whatever load returned, and still
    // has to release it.
    clip->load(path);
    return clip;
}
FAKE_EXPORT void R3D_ClipRelease(void* clip)
{
    --gOpenClips;
    // clipOf restores the real type first, since deleting through a void pointer would not run the
    // clip's destructor.
    delete clipOf(clip);
}
FAKE_EXPORT int R3D_ClipLoadFrom(void* clip, const char* path)
{
    return clipOf(clip)->load(path);
}
#ifndef FAKE_OMIT_ENTRY
// FAKE_OMIT_ENTRY removes this one symbol and leaves the rest of the clip group in place, giving a
// library that is incomplete by a single entry point.
FAKE_EXPORT int R3D_ClipStatus(void* clip)
{
    return clipOf(clip)->status;
}
#endif
// The clip object survives with status 7, which is also the return value. As that is not 0, later
// decodes on the handle return 5.
FAKE_EXPORT int R3D_ClipClose(void* clip)
{
    clipOf(clip)->values.clear();
    return clipOf(clip)->status = 7;
}
FAKE_EXPORT int R3D_ClipCloseFileHandles(void*)
{
    return 0;
}
FAKE_EXPORT size_t R3D_ClipWidth(void* clip)
{
    return clipOf(clip)->number("width");
}
FAKE_EXPORT size_t R3D_ClipHeight(void* clip)
{
    return clipOf(clip)->number("height");
}
FAKE_EXPORT size_t R3D_ClipVideoFrameCount(void* clip)
{
    return clipOf(clip)->number("frames");
}
FAKE_EXPORT size_t R3D_ClipVideoTrackCount(void*)
{
    return 1;
}
FAKE_EXPORT size_t R3D_ClipAudioChannelCount(void* clip)
{
    // Only the four lowest mask bits count as channels: a mask of 3 gives 2, and 19 also gives 2
    // because its bit for 16 is dropped.
    return size_t(__builtin_popcount(clipOf(clip)->number("channel_mask") & 15));
}
FAKE_EXPORT uint64_t R3D_ClipAudioSampleCount(void*)
{
    return 0;
}
FAKE_EXPORT size_t R3D_ClipMinimumColorVersion(void*)
{
    return 1;
}
FAKE_EXPORT size_t R3D_ClipMarkerCount(void* clip)
{
    return clipOf(clip)->number("markers");
}
// Gives two answers, the block count as the result and the block size through the pointer, which
// must not be null.
FAKE_EXPORT size_t R3D_ClipAudioBlockCountAndSize(void* clip, size_t* size)
{
    *size = clipOf(clip)->number("blocksize");
    return clipOf(clip)->number("audioblocks");
}
FAKE_EXPORT float R3D_ClipVideoAudioFramerate(void* clip)
{
    return clipOf(clip)->real("fps");
}
FAKE_EXPORT float R3D_ClipTimecodeFramerate(void* clip)
{
    return clipOf(clip)->real("fps");
}
// The frame argument is ignored, so each frame reports the clip's one timecode, and null stands
// for a clip without any. The text belongs to the clip and must not be used after its release.
FAKE_EXPORT const char* R3D_ClipTimecode(void* clip, size_t)
{
    return clipOf(clip)->timecode.empty() ? nullptr : clipOf(clip)->timecode.c_str();
}
FAKE_EXPORT const char* R3D_ClipAbsoluteTimecode(void* clip, size_t frame)
{
    return R3D_ClipTimecode(clip, frame);
}
FAKE_EXPORT const char* R3D_ClipEdgeTimecode(void* clip, size_t frame)
{
    return R3D_ClipTimecode(clip, frame);
}
FAKE_EXPORT const char* R3D_ClipGetRmdPath(void*)
{
    return "";
}
// Without a uuid the buffer stays untouched. Otherwise the string's own closing zero is copied if
// it fits: 36 characters with a capacity of 64 copy 37 bytes, while a capacity of 36 copies the
// characters alone.
FAKE_EXPORT bool R3D_ClipUuid(void* clip, char* buffer, size_t capacity)
{
    const std::string& uuid = clipOf(clip)->uuid;
    if (uuid.empty()) {
        return false;
    }
    // Writes everything the capacity allows; the caller terminates.
    std::memcpy(buffer, uuid.data(), std::min(capacity, uuid.size() + 1));
    return true;
}
FAKE_EXPORT int R3D_ClipGetFrameMetadata(void*, void*, size_t)
{
    return 0;
}
FAKE_EXPORT int R3D_ClipDecodeVideoFrame(void* handle, size_t frame, const VideoDecodeJobRecord* job)
{
    const FakeClip& clip = *clipOf(handle);
    // Raised before the delay, so a test can catch the decode in flight through
    // FakeR3D_ActiveDecodes and see how many overlap.
    ++gActiveDecodes;
    gLastMode = job->mode;
    std::this_thread::sleep_for(std::chrono::milliseconds(clip.number("decodems")));
    // A clip whose status is not 0 or a frame past the end gives 5 and fillFrame is not called.
    // With 12 frames, frame 11 is filled and frame 12 is refused.
    const int status = clip.status != 0 || frame >= clip.number("frames") ? 5 : fillFrame(clip, frame, *job);
    // Counted before the active number drops, so whoever sees that number reach 0 also finds this
    // decode in the total. Refused frames count too.
    ++gDecodeCount;
    --gActiveDecodes;
    return status;
}
// The track number is ignored, in keeping with the single track reported above. Forwarding means
// the decode is counted once.
FAKE_EXPORT int R3D_ClipVideoTrackDecodeFrame(void* clip, size_t, size_t frame,
                                              const VideoDecodeJobRecord* job)
{
    return R3D_ClipDecodeVideoFrame(clip, frame, job);
}
// On entry size is the buffer's capacity, on success the bytes written. Block 1 with a capacity of
// 4096 and a blocksize of 1024 writes 1024 bytes of value 2 and sets size to 1024. A block out of
// range returns 5 and leaves both buffer and size alone.
FAKE_EXPORT int R3D_ClipDecodeAudioBlock(void* clip, size_t block, void* buffer, size_t* size)
{
    const size_t bytes = std::min(*size, clipOf(clip)->number("blocksize"));
    if (block >= clipOf(clip)->number("audioblocks")) {
        return 5;
    }
    // One is added so that block 0 differs from a zeroed buffer. memset keeps the low byte only,
    // so block 255 writes zeros.
    std::memset(buffer, int(block + 1), bytes);
    *size = bytes;
    return 0;
}
FAKE_EXPORT int R3D_ClipDecodeAudio(void*, uint64_t, size_t* samples, void*, size_t)
{
    *samples = 0;
    return 0;
}

// Metadata look-ups: a clip answers its file's values; a metadata set is empty.
namespace {
std::map<std::string, std::string> valuesOf(void* owner, bool isClip)
{
    // The owner is looked at only for a clip. A metadata handle points to a plain int, so passing
    // it to clipOf would read memory that is no clip.
    return isClip ? clipOf(owner)->values : std::map<std::string, std::string>{};
}
// The index follows the map's sorted keys, not the order in the clip file: with width, height and
// fps, index 0 is fps and 2 is width. Clamping to size() keeps advance from stepping past the end,
// and such an index gives an empty key.
std::string keyAt(const std::map<std::string, std::string>& values, size_t index)
{
    auto it = values.begin();
    std::advance(it, std::min(index, values.size()));
    return it == values.end() ? std::string() : it->first;
}
// An unknown key gives an empty string, which the numeric getters below then turn into 0.
std::string valueFor(const std::map<std::string, std::string>& values, const std::string& key)
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}
} // namespace

// Writes one full set of metadata entry points with the prefix P. The At forms turn an index into
// a key and then share the look-up of the For forms. Numbers are parsed from the text up to the
// first character that does not fit, so "23.976" is 23 as an int and 23.976 as a float. The
// reported type is 1 for any item, even a missing one.
#define FAKE_METADATA_ITEMS(P, isClip)                                                                       \
    FAKE_EXPORT size_t P##MetadataCount(void* o)                                                             \
    {                                                                                                        \
        return valuesOf(o, isClip).size();                                                                   \
    }                                                                                                        \
    FAKE_EXPORT bool P##MetadataExists(void* o, const char* k)                                               \
    {                                                                                                        \
        return valuesOf(o, isClip).count(k) != 0;                                                            \
    }                                                                                                        \
    FAKE_EXPORT void P##MetadataItemKey(void* o, size_t i, IStringTransfer* t)                               \
    {                                                                                                        \
        t->Store(keyAt(valuesOf(o, isClip), i).c_str());                                                     \
    }                                                                                                        \
    FAKE_EXPORT void P##MetadataItemAsStringAt(void* o, size_t i, IStringTransfer* t)                        \
    {                                                                                                        \
        const auto v = valuesOf(o, isClip);                                                                  \
        t->Store(valueFor(v, keyAt(v, i)).c_str());                                                          \
    }                                                                                                        \
    FAKE_EXPORT void P##MetadataItemAsStringFor(void* o, const char* k, IStringTransfer* t)                  \
    {                                                                                                        \
        t->Store(valueFor(valuesOf(o, isClip), k).c_str());                                                  \
    }                                                                                                        \
    FAKE_EXPORT uint32_t P##MetadataItemAsIntAt(void* o, size_t i)                                           \
    {                                                                                                        \
        const auto v = valuesOf(o, isClip);                                                                  \
        return uint32_t(std::strtoul(valueFor(v, keyAt(v, i)).c_str(), nullptr, 10));                        \
    }                                                                                                        \
    FAKE_EXPORT uint32_t P##MetadataItemAsIntFor(void* o, const char* k)                                     \
    {                                                                                                        \
        return uint32_t(std::strtoul(valueFor(valuesOf(o, isClip), k).c_str(), nullptr, 10));                \
    }                                                                                                        \
    FAKE_EXPORT float P##MetadataItemAsFloatAt(void* o, size_t i)                                            \
    {                                                                                                        \
        const auto v = valuesOf(o, isClip);                                                                  \
        return std::strtof(valueFor(v, keyAt(v, i)).c_str(), nullptr);                                       \
    }                                                                                                        \
    FAKE_EXPORT float P##MetadataItemAsFloatFor(void* o, const char* k)                                      \
    {                                                                                                        \
        return std::strtof(valueFor(valuesOf(o, isClip), k).c_str(), nullptr);                               \
    }                                                                                                        \
    FAKE_EXPORT int P##MetadataItemTypeAt(void*, size_t)                                                     \
    {                                                                                                        \
        return 1;                                                                                            \
    }                                                                                                        \
    FAKE_EXPORT int P##MetadataItemTypeFor(void*, const char*)                                               \
    {                                                                                                        \
        return 1;                                                                                            \
    }

// The prefix is pasted before names that already begin with Metadata, so this makes
// R3D_ClipMetadataCount and the next line R3D_MetadataMetadataCount.
FAKE_METADATA_ITEMS(R3D_Clip, true)
FAKE_METADATA_ITEMS(R3D_Metadata, false)

FAKE_EXPORT void* R3D_MetadataCreate()
{
    // Only the address matters: it is a non-null handle shared by all callers, which is why the
    // release has nothing to free.
    static int set;
    return &set;
}
FAKE_EXPORT void R3D_MetadataRelease(void*) {}

#endif
