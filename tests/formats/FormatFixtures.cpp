/*
 * Builds small media samples on demand and remembers where each one lies. fixture() looks the
 * request up in a store shared by the whole process; on a miss make() runs ffmpeg with a recipe
 * from the table, or derives the file in its own way, and the resulting path is remembered. An
 * empty path stands for failure and is remembered too, so a sample that could not be made is not
 * tried again. scratchFolder() hands out named folders under the same root, which goes away with
 * the store at exit.
 */
#include "FormatFixtures.h"

#include "support/RunFFmpeg.h"

#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace pellix::test {
namespace {

struct FixtureRecipe {
    // For recipes that name no output format with -f, ffmpeg picks the container from this
    // extension, so renaming a file can change what it holds.
    const char* file;
    std::vector<std::string> arguments; // between "ffmpeg -v error -y" and the output file
};

// Holds the fixtures that one ffmpeg command can make. Cover art, the truncated MXF and the random
// bytes have no entry; make() handles those itself.
const std::map<Fixture, FixtureRecipe>& recipes()
{
    // Both sources run without end, so each recipe that uses them needs its -t: 0.4 s at 25 fps
    // gives 10 frames.
    const std::string video = "testsrc=size=64x48:rate=25";
    const std::string tone = "sine=frequency=440:sample_rate=48000";
    // The language builds this table once even if several threads arrive together, which can
    // happen because make() runs outside the store's lock.
    static const std::map<Fixture, FixtureRecipe> table{
            {Fixture::MP4,
             {"clip.mp4",
              {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-t", "0.4", "-c:v", "mpeg4", "-c:a",
               "aac"}}},
            {Fixture::MOVTimecode,
             {"timecode.mov",
              {"-f", "lavfi", "-i", video, "-t", "0.4", "-c:v", "mpeg4", "-timecode", "10:00:00:00"}}},
            {Fixture::MOVDropFrame,
             {"dropframe.mov", {"-f",        "lavfi",      "-i",     "testsrc=size=64x48:rate=30000/1001",
                                "-f",        "lavfi",      "-i",     tone,
                                "-t",        "0.4",        "-map",   "0",
                                "-map",      "1",          "-map",   "1",
                                "-c:v",      "mpeg4",      "-c:a:0", "aac",
                                "-b:a:0",    "96k",        "-c:a:1", "pcm_s16le",
                                "-timecode", "01:00:00;02"}}},
            {Fixture::MXF25,
             {"clip25.mxf",
              {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-t", "0.4", "-c:v", "mpeg2video",
               "-c:a", "pcm_s16le", "-timecode", "01:00:00:00", "-f", "mxf"}}},
            {Fixture::MXFDropFrame,
             {"clip2997.mxf",
              {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001", "-t", "0.4", "-c:v", "mpeg2video",
               "-timecode", "01:00:00;00", "-f", "mxf"}}},
            {Fixture::MXFAudioOnly,
             {"audio.mxf",
              {"-f", "lavfi", "-i", tone, "-t", "0.4", "-ac", "1", "-c:a", "pcm_s16le", "-f", "mxf_opatom"}}},
            {Fixture::WAV, {"audio.wav", {"-f", "lavfi", "-i", tone, "-t", "0.4", "-c:a", "pcm_s16le"}}},
            {Fixture::MKV,
             {"clip.mkv",
              {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-t", "0.4", "-c:v", "mpeg4", "-c:a",
               "pcm_s16le"}}},
            {Fixture::ProgramStream,
             {"clip.mpg",
              {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-t", "0.4", "-c:v", "mpeg2video",
               "-c:a", "mp2", "-f", "mpeg"}}},
    };
    return table;
}

// The mutex guards both root and made. The root stays empty until a first request creates it.
struct FixtureStore {
    std::mutex mutex;
    std::filesystem::path root;
    std::map<Fixture, std::filesystem::path> made;

    ~FixtureStore()
    {
        // Errors go to ec because an exception leaving a destructor would end the program.
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }

    // The caller must hold the mutex. The result is empty when no folder could be created, and the
    // next call then tries again.
    const std::filesystem::path& folder()
    {
        if (root.empty()) {
            // mkdtemp overwrites the six X in place, so it needs a writable string, which
            // afterwards holds the real name.
            std::string pattern = (std::filesystem::temp_directory_path() / "pellix-formats-XXXXXX").string();
            if (mkdtemp(pattern.data()))
                root = pattern;
        }
        return root;
    }
};

FixtureStore& store()
{
    static FixtureStore instance;
    return instance;
}

bool runFFmpeg(std::vector<std::string> arguments, const std::filesystem::path& output)
{
    arguments.push_back(output.string());
    std::error_code ec;
    // On error file_size returns the largest value of its type, which would pass the "> 0" test;
    // the check of ec, made last, catches that.
    return test::runFFmpeg(std::move(arguments)) && std::filesystem::file_size(output, ec) > 0 && !ec;
}

// Must be called without the store's lock, since one branch calls fixture() again. A value with
// neither a recipe nor a branch of its own ends up as random bytes.
std::filesystem::path make(Fixture which, const std::filesystem::path& folder)
{
    if (const auto recipe = recipes().find(which); recipe != recipes().end()) {
        const auto output = folder / recipe->second.file;
        return runFFmpeg(recipe->second.arguments, output) ? output : std::filesystem::path();
    }
    if (which == Fixture::M4ACoverArt) {
        const auto cover = folder / "cover.png";
        const auto output = folder / "cover.m4a";
        // The picture must exist before the second command reads it as input 1, so && skips that
        // command when the first fails. The attached_pic disposition marks the picture as cover
        // art instead of a normal video track.
        const bool made = runFFmpeg({"-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1"}, cover) &&
                          runFFmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100", "-i", cover.string(),
                                     "-t", "0.4", "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "png",
                                     "-disposition:v", "attached_pic"},
                                    output);
        return made ? output : std::filesystem::path();
    }
    if (which == Fixture::MXFTruncated) {
        const auto whole = fixture(Fixture::MXF25);
        if (whole.empty())
            return {};
        const auto output = folder / "truncated.mxf";
        // substr keeps the whole content if the source has fewer than 3000 bytes.
        writeBytes(output, readFileBytes(whole).substr(0, 3000));
        return output;
    }
    // The fixed seed gives the same 4096 bytes in every run, so a failure can be repeated.
    std::mt19937 generator(20261212);
    std::string bytes(4096, '\0');
    for (char& byte : bytes)
        byte = char(generator() & 0xFF);
    const auto output = folder / "random.bin";
    writeBytes(output, bytes);
    return output;
}

} // namespace

std::filesystem::path fixture(Fixture which)
{
    FixtureStore& fixtures = store();
    std::unique_lock lock(fixtures.mutex);
    if (const auto found = fixtures.made.find(which); found != fixtures.made.end())
        return found->second;
    const std::filesystem::path folder = fixtures.folder();
    lock.unlock(); // the truncated fixture asks for another one
    std::filesystem::path path = folder.empty() ? std::filesystem::path() : make(which, folder);
    lock.lock();
    // emplace leaves an entry alone that another thread added while the lock was open, so both
    // callers get the stored path.
    return fixtures.made.emplace(which, std::move(path)).first->second;
}

// The names also become parts of gtest test names, so they may hold only letters, digits and
// underscores.
const char* fixtureName(Fixture which)
{
    switch (which) {
    case Fixture::MP4:
        return "MP4";
    case Fixture::MOVTimecode:
        return "MOVTimecode";
    case Fixture::MOVDropFrame:
        return "MOVDropFrame";
    case Fixture::MXF25:
        return "MXF25";
    case Fixture::MXFDropFrame:
        return "MXFDropFrame";
    case Fixture::MXFAudioOnly:
        return "MXFAudioOnly";
    case Fixture::WAV:
        return "WAV";
    case Fixture::MKV:
        return "MKV";
    case Fixture::ProgramStream:
        return "ProgramStream";
    case Fixture::M4ACoverArt:
        return "M4ACoverArt";
    case Fixture::MXFTruncated:
        return "MXFTruncated";
    case Fixture::RandomBytes:
        return "RandomBytes";
    }
    return "?";
}

std::filesystem::path scratchFolder(const std::string& name)
{
    FixtureStore& fixtures = store();
    std::lock_guard lock(fixtures.mutex);
    const auto folder = fixtures.folder() / name;
    std::error_code ec;
    // Asking for the same name again wipes what an earlier caller left there.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The parent folder has to exist already. The temporary stream closes at the end of the
    // statement, so the file can be read right after the call.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace pellix::test
