// Still pictures and numbered picture sequences made with the ffmpeg command at test time. Frame n
// of a sequence is a flat grey of level 2n (8-bit terms), so a picture tells which frame it is.
#pragma once

#include "media/image/AVMImage.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "support/RunFFmpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace pellix::test {

// A fresh empty folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("pellix-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++) + "-" + name))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter()
    {
        static int value = 0;
        return value;
    }
    std::filesystem::path path_;
};

// count frames, named pattern (a printf pattern such as "seq_%05d.jpg") numbered from start, grey
// level 2n. pixelFormat chooses the stored depth ("rgb48le" for 16-bit TIFF, "gbrp10le" or
// "rgb48le" for DPX); empty keeps the encoder's default.
inline bool makeGreySequence(const std::filesystem::path& folder, const std::string& pattern, int count,
                             int width = 64, int height = 36, const std::string& pixelFormat = {},
                             int start = 0)
{
    const std::string source = "color=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":r=25,format=rgb24,geq=r='2*N':g='2*N':b='2*N'";
    std::vector<std::string> args{"-f", "lavfi", "-i", source, "-frames:v", std::to_string(count)};
    if (!pixelFormat.empty()) {
        args.insert(args.end(), {"-pix_fmt", pixelFormat});
    }
    args.insert(args.end(), {"-start_number", std::to_string(start), (folder / pattern).string()});
    return runFFmpeg(args, std::chrono::seconds(120));
}

// One picture of a flat colour ("0x336699") in the file's format.
inline bool makeColourPicture(const std::filesystem::path& file, const std::string& colour, int width,
                              int height, const std::string& pixelFormat = {})
{
    std::vector<std::string> args{
            "-f",        "lavfi",
            "-i",        "color=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height),
            "-frames:v", "1",
            "-update",   "1"};
    if (!pixelFormat.empty()) {
        args.insert(args.end(), {"-pix_fmt", pixelFormat});
    }
    args.push_back(file.string());
    return runFFmpeg(args, std::chrono::seconds(120));
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Frame n of the sequences is grey 2n; the centre pixel of a decoded frame tells the picture (-1
// for a frame without an ARGB picture).
inline int greyPictureNumber(const std::shared_ptr<AVMMediaFrame>& frame)
{
    const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    if (!image || !image->pixelBuffer() || image->pixelFormat() != 32)
        return -1;
    const auto& b = image->pixelBuffer();
    const auto* p = static_cast<const uint8_t*>(b->baseAddress()) + b->height() / 2 * b->bytesPerRow() +
                    b->width() / 2 * 4;
    return (p[1] + 1) / 2;
}

// The files of a folder in name order.
inline std::vector<std::filesystem::path> sortedListing(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace pellix::test

#define PELLIX_REQUIRE_FFMPEG(made)                                                                          \
    if (!(made)) {                                                                                           \
        GTEST_SKIP() << "ffmpeg cannot make this fixture here";                                              \
    }
