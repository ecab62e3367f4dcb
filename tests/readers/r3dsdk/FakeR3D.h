// The test builds' stand-ins for RED's decoder library: where each variant lives, folders made of
// copies of them, fake clip files, and the fake's own counters.
#pragma once

#include "util/TempDir.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pellix::test {

struct FakeR3DClip {
    int width = 64;
    int height = 32;
    int frames = 12;
    std::string fps = "23.976";
    std::string timecode = "01:00:00:00";
    std::string uuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    int audioBlocks = 0;
    int blockSize = 0;
    int decodeMilliseconds = 0;

    std::string text() const
    {
        std::string out = "FAKE-R3D\n";
        out += "width " + std::to_string(width) + "\nheight " + std::to_string(height) + "\n";
        out += "frames " + std::to_string(frames) + "\nfps " + fps + "\n";
        if (!timecode.empty()) {
            out += "timecode " + timecode + "\n";
        }
        if (!uuid.empty()) {
            out += "uuid " + uuid + "\n";
        }
        out += "audioblocks " + std::to_string(audioBlocks) + "\nblocksize " + std::to_string(blockSize) +
               "\n";
        out += "samplerate 48000\nchannel_mask 3\ndecodems " + std::to_string(decodeMilliseconds) + "\n";
        return out;
    }
};

// The test programs load the fake "ok" decoder unless told otherwise.
inline const bool kFakeR3DDecoderSelected = [] {
    const auto folder = std::filesystem::path(PELLIX_BINARY_DIR) / "fake_r3d" / "ok";
    return ::setenv("PELLIX_R3D_DECODER_DIR", folder.c_str(), 0) == 0;
}();

class FakeR3D {
public:
    static std::filesystem::path variantFolder(const std::string& variant)
    {
        return std::filesystem::path(PELLIX_BINARY_DIR) / "fake_r3d" / variant;
    }
    static std::filesystem::path library(const std::string& variant)
    {
        return variantFolder(variant) / (variant == "helper" ? "REDHelper.so" : "REDR3D.so");
    }
    // Copies a variant's library into a folder of the temporary directory; returns the folder.
    static std::filesystem::path install(const TempDir& dir, const std::string& variant,
                                         const std::string& folder)
    {
        const auto target = dir.path() / folder;
        std::filesystem::create_directories(target);
        std::filesystem::copy_file(library(variant), target / library(variant).filename(),
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    // Tells the loaded fake how many cards and GPUs to pretend it has.
    static void setDevices(const std::filesystem::path& loadedLibrary, size_t count)
    {
        void* handle = dlopen(loadedLibrary.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (!handle) {
            return;
        }
        if (auto fn = reinterpret_cast<void (*)(size_t)>(dlsym(handle, "FakeR3D_SetDevices"))) {
            fn(count);
        }
        dlclose(handle);
    }

    // A counter of the loaded fake named by `function` (FakeR3D_DecodeCount, ...); -1 when no fake is loaded.
    static long counter(const std::filesystem::path& loadedLibrary, const char* function)
    {
        void* handle = dlopen(loadedLibrary.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (!handle) {
            return -1;
        }
        auto fn = reinterpret_cast<long (*)()>(dlsym(handle, function));
        const long value = fn ? fn() : -1;
        dlclose(handle);
        return value;
    }
};

} // namespace pellix::test
