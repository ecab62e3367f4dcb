// The R3D SDK's entry: finds RED's decoder library in a folder (following its redirections),
// checks its identity and version, binds the entry points of the API groups and runs the
// library's initialise phases. The clip classes may be used once InitializeSdk answered 0.
#pragma once

#include <cstdint>
#include <string>

namespace pellix::R3DSDK {

enum InitializeStatus : int {
    ISInitializeOK = 0,
    ISTooManyLibraries = 1,
    ISLibraryNotFound = 2,
    ISRedCudaLibraryNotFound = 3,
    ISRedOpenCLLibraryNotFound = 4,
    ISR3DDecoderLibraryNotFound = 5,
    ISLibraryVersionMismatch = 6,
    ISInvalidLibrary = 7,
    ISRedCudaLibraryInvalid = 8,
    ISRedOpenCLLibraryInvalid = 9,
    ISR3DDecoderLibraryInvalid = 10,
    ISRedCudaLibraryTooOld = 11,
    ISRedOpenCLLibraryTooOld = 12,
    ISR3DDecoderLibraryTooOld = 13,
    ISLibraryTooOld = 14,
    ISInvalidPath = 15,
    ISTooManyPaths = 16,
};

enum SdkConfiguration : int {
    SdkLogLevel = 666,
    SdkTestRedirect = 667,
    SdkTestNoMatchVersion = 668,
};

inline constexpr uint32_t OPTION_RED_CUDA = 1;
inline constexpr uint32_t OPTION_RED_OPENCL = 2;
inline constexpr uint32_t OPTION_RED_DECODER = 4;

// Searches the folder (absolute; a relative or empty path is refused with ISInvalidPath, so the
// decoder is never taken from the current directory) and everything it redirects to.
int InitializeSdk(const char* path, uint32_t options);
// Unbinds every group, unloads every library and forgets the store and the folders.
void FinalizeSdk();
std::string GetSdkVersion();
const char* GetStaticVersion();
bool SetSdkConfiguration(SdkConfiguration setting, int value);
int GetSdkConfiguration(SdkConfiguration setting);

} // namespace pellix::R3DSDK
