/*
 * Probes candidate folders for the decoder library and ranks what it finds. ProcessPath records a
 * folder, loads its library through the shared LIBRARY_LOADER, notes status and versions, then
 * calls itself for the folder the library names. The loader is reset for each probe, so the
 * lasting result is the entries, which byVersion orders for a later load.
 */
#include "readers/r3dsdk/R3DPaths.h"

#include "readers/r3dsdk/KeyValueStore.h"
#include "readers/r3dsdk/LibraryLoader.h"
#include "readers/r3dsdk/R3DImmortal.h"
#include "readers/r3dsdk/R3DDecoderInterface.h"
#include "readers/r3dsdk/R3DLog.h"
#include "readers/r3dsdk/R3DSDK.h"

#include <algorithm>

namespace pellix::R3DSDK {

namespace {
constexpr int kIgnoreRedirects = 2;

bool endsInSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}
} // namespace

int R3DPaths::ProcessPath(const std::string& path, int testRedirect)
{
    LOG("[LOAD PATH ] %s\n", path.c_str());
    // The limit also ends a long chain of redirections: the eleventh folder is refused.
    if (entries_.size() >= kMaximumPaths) {
        LOG("[FAIL INT. ] too many paths\n");
        return ISTooManyPaths;
    }
    // Only absolute folders: a redirection never leads to the current directory.
    if (path.empty() || path[0] != '/') {
        LOG("[FAIL INT. ] path '%s' is not absolute\n", path.c_str());
        return ISInvalidPath;
    }
    // One spelling per folder makes the duplicate test work: /opt/red and /opt/red/ both become
    // /opt/red/. That test also stops two libraries that redirect to each other.
    const std::string folder = endsInSeparator(path) ? path : path + "/";
    for (const Entry& entry : entries_) {
        if (entry.path == folder) {
            LOG("[FAIL INT. ] path '%s' already exists at index %u\n", folder.c_str(), unsigned(entry.index));
            return ISTooManyPaths;
        }
    }
    Entry& entry = entries_.emplace_back();
    entry.index = int(entries_.size() - 1);
    entry.path = folder;

    LibraryLoader& loader = LIBRARY_LOADER();
    loader.Reset();
    entry.status = loader.Load(folder + kDecoderLibraryName, kDecoderLibraryId, 0, &gSTORE());
    if (entry.status != ISInitializeOK) {
        return entry.status;
    }
    RedLibrary& library = loader.library(0);
    entry.version = library.version();
    entry.minimumStatic = library.minimumStaticVersion();
    entry.status = loader.ValidateLibraryVersion(0) ? ISInitializeOK : ISLibraryVersionMismatch;

    // Held as a string of its own, because the recursion resets the loader that holds this
    // library.
    const std::string redirect = library.redirect();
    if (testRedirect == kIgnoreRedirects) {
        LOG("[TEST  TEST] IGNORING REDIRECT %s\n", redirect.c_str());
        return entry.status;
    }
    const int status = entry.status;
    // The redirected folder's status becomes the answer, while entry.status keeps this folder's
    // own.
    return redirect.empty() ? status : ProcessPath(redirect, testRedirect);
}

std::vector<R3DPaths::Entry*> R3DPaths::byVersion()
{
    // These pointers survive further additions at the end of the deque, but not clear().
    std::vector<Entry*> ordered;
    for (Entry& entry : entries_) {
        ordered.push_back(&entry);
    }
    // Versions compare by major, minor, then patch, so 6.10.0 precedes 6.9.2. A folder whose
    // library did not load keeps 0.0.0 and sinks to the end.
    std::sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) {
        if (a->version != b->version) {
            return a->version > b->version;
        }
        return a->index > b->index;
    });
    return ordered;
}

void R3DPaths::DebugDumpPaths(const std::vector<Entry*>& entries) const
{
    LOG("----------------------\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = *entries[i];
        LOG("%d: idx = %u, status = %d, version = ", int(i), unsigned(e.index), e.status);
        LOG("%u.%u.%u", e.version.major, e.version.minor, e.version.patch);
        LOG(": %s\n", e.path.c_str());
    }
    LOG("----------------------\n");
}

R3DPaths& PATHS()
{
    static R3DImmortal<R3DPaths> paths;
    return paths.get();
}

} // namespace pellix::R3DSDK
