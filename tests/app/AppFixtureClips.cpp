/*
 * Makes small media clips for tests by running ffmpeg on synthetic sources, and keeps them in the
 * build folder for later runs. recipe() maps a clip to a file name and an argument list, and
 * appClip() runs that list only when the file is not there yet. The result is written under a
 * temporary name and then renamed, so the final name appears only after ffmpeg has succeeded. A
 * failed run gives nullopt, which callers must handle.
 */
#include "AppFixtureClips.h"

#include "base/Process.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace pellix::test {

namespace {

using Arguments = std::vector<std::string>;

// The picture input and the audio inputs, then how they are mapped and coded.
Arguments picture(const std::string& size, const std::string& rate, int seconds)
{
    return {"-f", "lavfi", "-i",
            "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds)};
}

// One mono channel; stereo clips merge two of these.
Arguments tone(int hz, int seconds)
{
    return {"-f", "lavfi", "-i",
            "sine=frequency=" + std::to_string(hz) +
                    ":sample_rate=48000:duration=" + std::to_string(seconds)};
}

// Order matters: ffmpeg numbers inputs as they appear, and labels such as [1:a] in the recipes
// count on the picture coming first.
Arguments joined(std::initializer_list<Arguments> parts)
{
    Arguments all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Two seconds at 25 fps, 1 kHz beeps of 0.1 s at frames 1 and 25, each from a zero crossing.
const Arguments kBeeps{"-f", "lavfi", "-i",
                       "aevalsrc=0.8*sin(2*PI*1000*t)*(between(t\\,0.04\\,0.1399)+between(t\\,1\\,1.0999))"
                       ":s=48000:d=2"};
// Two seconds of 320x180 at 25 fps, each frame's number n as a barcode across the middle, or as
// its grey level (luma 16 + 3n).
const Arguments kBarcodePicture{
        "-f", "lavfi", "-i",
        "color=c=black:size=320x180:rate=25:duration=2,geq=r=40:g='if(between(Y\\,3*H/8"
        "\\,5*H/8-1)\\,40+180*mod(floor(N/pow(2\\,7-floor(8*X/W)))\\,2)\\,90)':b=150"};
// The 50 frames, 0 to 49, run from luma 16 to 163, so no two share a level and none reaches the
// 8-bit limit.
const Arguments kNumberedPicture{"-f", "lavfi", "-i",
                                 "color=black:size=320x180:rate=25:duration=2,format=yuv420p,"
                                 "geq=lum='16+N*3':cb=128:cr=128"};
const Arguments kMpeg2Pcm{"-c:v", "mpeg2video", "-pix_fmt",  "yuv422p", "-b:v",
                          "8M",   "-c:a",       "pcm_s16le", "-f",      "mxf"};

const Arguments kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"};

// The extension of the file name matters: unless the arguments hold "-f" for the output, ffmpeg
// picks the container from it.
struct ClipRecipe {
    const char* file;
    Arguments arguments;
};

ClipRecipe recipe(AppClip clip)
{
    switch (clip) {
    // The merge puts 440 Hz in the first channel and 660 Hz in the second. With a filter graph
    // supplying the audio, both output streams are mapped by hand.
    case AppClip::Tones720p:
        return {"tones720p.mov",
                joined({picture("1280x720", "25", 8),
                        tone(440, 8),
                        tone(660, 8),
                        {"-filter_complex", "[1:a][2:a]amerge=inputs=2[a]", "-map", "0:v", "-map", "[a]"},
                        kH264})};
    case AppClip::Uhd4096:
        return {"uhd4096.mov", joined({picture("4096x2160", "25", 2), tone(440, 2), kH264})};
    case AppClip::Wide8192:
        return {"wide8192.mov", joined({picture("8192x400", "25", 2), tone(440, 2), kH264})};
    // Given as a fraction, since 30000/1001 is 29.97002... and a rounded decimal would drift from
    // it.
    case AppClip::Ntsc2997:
        return {"ntsc2997.mov", joined({picture("320x180", "30000/1001", 4), tone(440, 4), kH264})};
    case AppClip::StereoTones:
        return {"stereo-tones.mov",
                joined({picture("320x180", "25", 6),
                        tone(440, 6),
                        tone(1000, 6),
                        {"-filter_complex", "[1:a][2:a]amerge=inputs=2[a]", "-map", "0:v", "-map", "[a]"},
                        kH264})};
    // Has the same tones as StereoTones, but each map makes a separate mono stream instead of one
    // stream with two channels.
    case AppClip::MonoTracksMxf:
        return {"mono-tracks.mxf", joined({picture("320x180", "25", 6),
                                           tone(440, 6),
                                           tone(1000, 6),
                                           {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg2video",
                                            "-pix_fmt", "yuv422p", "-c:a", "pcm_s16le"}})};
    // With one picture and one tone, ffmpeg's default stream choice takes both, so no map is
    // needed.
    case AppClip::MonoTone:
        return {"mono-tone.mov", joined({picture("320x180", "25", 6), tone(440, 6), kH264})};
    // Shares its arguments with MonoTone; the extension alone changes the container.
    case AppClip::MonoToneMkv:
        return {"mono-tone.mkv", joined({picture("320x180", "25", 6), tone(440, 6), kH264})};
    case AppClip::MonoTone8s:
        return {"mono-tone-8s.mov", joined({picture("320x180", "25", 8), tone(440, 8), kH264})};
    case AppClip::KiloHertzSecondWav:
        return {"kilohertz-second.wav", joined({tone(1000, 1), {"-c:a", "pcm_s16le"}})};
    case AppClip::KiloHertzWav:
        return {"kilohertz.wav", joined({tone(1000, 6), {"-c:a", "pcm_s16le"}})};
    case AppClip::KiloHertzM4a:
        return {"kilohertz.m4a", joined({tone(1000, 6), {"-c:a", "aac", "-b:a", "96k"}})};
    // No picture here, so the tones are inputs 0 and 1 and the labels start at [0:a].
    case AppClip::StereoWav:
        return {"stereo.wav", joined({tone(440, 6),
                                      tone(660, 6),
                                      {"-filter_complex", "[0:a][1:a]amerge=inputs=2[a]", "-map", "[a]",
                                       "-c:a", "pcm_s16le"}})};
    case AppClip::TimecodeMxf:
        return {"timecode.mxf", joined({picture("320x180", "25", 4),
                                        tone(440, 4),
                                        {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-b:v", "8M", "-c:a",
                                         "pcm_s16le", "-timecode", "10:00:00:00", "-f", "mxf"}})};
    case AppClip::Fifty:
        return {"fifty.mov", joined({picture("320x180", "50", 6), tone(440, 6), kH264})};
    case AppClip::OneTwenty:
        return {"one-twenty.mov", joined({picture("320x240", "120", 6), tone(440, 6), kH264})};
    // A sample's value tells its time: t/20 climbs from 0 to 0.5 over ten seconds, so 0.25 lies at
    // 5 s. The second track is the negative of the first, which tells the two apart.
    case AppClip::RampTracksMxf:
        return {"ramp-tracks.mxf",
                joined({picture("320x180", "25", 10),
                        {"-f", "lavfi", "-i", "aevalsrc=t/20:sample_rate=48000:duration=10", "-f", "lavfi",
                         "-i", "aevalsrc=-t/20:sample_rate=48000:duration=10"},
                        {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg2video", "-pix_fmt",
                         "yuv422p", "-c:a", "pcm_s16le"}})};
    // Copies one noise channel into both, so left and right are identical sample for sample.
    case AppClip::TwinNoise:
        return {"twin-noise.mov",
                joined({picture("320x180", "25", 6),
                        {"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:duration=6:amplitude=0.5",
                         "-filter_complex", "[1:a]pan=stereo|c0=c0|c1=c0[a]", "-map", "0:v", "-map", "[a]"},
                        kH264})};
    // Spells out its coding options because "-bf 2" allows B-frames, which lets the stored frame
    // order differ from the shown one.
    case AppClip::TimecodeMov:
        return {"timecode.mov", joined({picture("320x180", "25", 4),
                                        tone(440, 4),
                                        {"-c:v", "libx264", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a",
                                         "pcm_s16le", "-timecode", "01:02:03:04"}})};
    // The barcode has eight columns of 40 pixels, highest bit on the left. Frame 5 is 00000101 in
    // binary, so columns 5 and 7, counted from 0, get green 220 and the other six get 40; outside
    // the band green is 90.
    case AppClip::BeepsBarcodeMxf:
        return {"beeps-barcode.mxf", joined({kBarcodePicture, kBeeps, kMpeg2Pcm})};
    case AppClip::BeepsNumberedMxf:
        return {"beeps-numbered.mxf", joined({kNumberedPicture, kBeeps, kMpeg2Pcm})};
    // "-ac 2" spreads the mono beeps over two channels before AAC coding.
    case AppClip::BeepsNumberedMov:
        return {"beeps-numbered.mov", joined({kNumberedPicture,
                                              kBeeps,
                                              {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                               "yuv420p", "-ac", "2", "-c:a", "aac", "-b:a", "128k"}})};
    }
    return {"", {}};
}

} // namespace

std::optional<std::filesystem::path> appClip(AppClip clip)
{
    // Finished clips are looked up by name alone. After a recipe changes, an existing file is
    // still returned until it is deleted or this folder name changes.
    const auto folder = std::filesystem::path(PELLIX_BINARY_DIR) / "test-fixtures" / "app-clips-v1";
    const ClipRecipe made = recipe(clip);
    const auto output = folder / made.file;
    std::error_code error;
    if (std::filesystem::exists(output, error))
        return output;
    std::filesystem::create_directories(folder, error);
    // The process id keeps test processes running side by side from writing to the same file. The
    // clip's name comes last so that the extension still tells ffmpeg the container.
    const auto temporary = folder / (".tmp-" + std::to_string(::getpid()) + "-" + output.filename().string());
    // "-nostdin" stops ffmpeg from reading the test's input, and "-y" lets it overwrite a leftover
    // temporary file without asking.
    Arguments argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), made.arguments.begin(), made.arguments.end());
    argv.push_back(temporary.string());
    ProcessOptions options;
    options.timeout = std::chrono::seconds(120);
    const ProcessResult result = runProcess(argv, options);
    if (!result.started || result.exitStatus != 0) {
        std::filesystem::remove(temporary, error);
        return std::nullopt;
    }
    // Both names are in one folder, so the rename replaces in one step and other processes don't
    // see a half-written clip.
    std::filesystem::rename(temporary, output, error);
    // A failed rename still counts as success if the clip is there, since another process may have
    // delivered it meanwhile.
    if (error && !std::filesystem::exists(output)) {
        std::filesystem::remove(temporary, error);
        return std::nullopt;
    }
    return output;
}

// Only builds the path and creates nothing. In process 4242, "a.xml" becomes "4242-a.xml"; the
// same name gives the same path again within that process.
std::filesystem::path ownTempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
}

} // namespace pellix::test
