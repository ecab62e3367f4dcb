// File-system toolbox: running command-line programs (never through a shell), safe and unique
// path names, directory walks and counts, single-file queries, item locks, and the volume and
// disk-image operations of KRVVolumes and KRVDiskImages.
// Failures show as nullopt, false, 0 or an empty list, with one log line where a path was unusable.
#pragma once

#include "util/fs/KRVDiskImages.h"
#include "util/fs/KRVVolumes.h"
#include "util/fs/PosixPathText.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

class PixelBuffer;

class KRVFileSystemUtility {
public:
    KRVFileSystemUtility() = default;
    KRVFileSystemUtility(const KRVFileSystemUtility&) = delete;
    KRVFileSystemUtility& operator=(const KRVFileSystemUtility&) = delete;

    static KRVFileSystemUtility& sharedInstance();
    // A new instance on every call, not the shared one.
    static std::unique_ptr<KRVFileSystemUtility> fileSystemUtility();

    // Character lists, one character per byte.
    static std::string_view invalidFilePathCharacters();
    static std::string_view invalidFileNameCharacters();
    static std::string_view terminalEscapeCharacters();
    static std::string_view illegalLTFSFileCharacterSet();
    static std::string_view illegalMacFileCharacterSet();

    // Commands: a program path and its arguments.
    bool terminalCommandPathIsAvailable(const std::string& path) const;
    // Waits for the program, then returns its standard output with every newline removed.
    std::optional<std::string> executeTerminalCommand(const std::string& path,
                                                      const std::vector<std::string>& arguments,
                                                      bool ensureTerminalCommandIsValid = true) const;
    // The standard output with its newlines kept.
    std::optional<std::string>
    executeTerminalCommandWithDelimitedArguments(const std::string& path,
                                                 const std::vector<std::string>& arguments,
                                                 bool ensureTerminalCommandIsValid) const;
    // The program's path as "/usr/bin/whereis" reports it; nullopt when it knows none.
    std::optional<std::string> pathForTerminalCommand(const std::string& name) const;

    // Path names.
    std::string uniqueFileSystemPathForPath(const std::string& path) const;
    std::string createUniqueDirectoryPathForPath(const std::string& path) const;
    std::string directoryPathThatDoesNotYetExistsForPath(const std::string& path) const;
    std::string removeInvalidPathCharactersFromPath(std::string_view text) const;
    bool directoryNameIsValid(std::string_view name) const;
    std::string removeInvalidFileNameCharactersFromFile(std::string_view name) const;
    std::string escapeFilePathCharacters(std::string_view path) const;
    // The escaped folder part, "/", and the escaped last component.
    std::string escapeFilePathCharachters(std::string_view path) const;
    std::string removeNonNumericsFromString(std::string_view text, bool keepDecimal) const;
    bool filePathIsHidden(std::string_view path) const;
    // A mount root of external media: /Volumes/NAME, /media/USER/NAME, /run/media/USER/NAME, /mnt/NAME.
    bool directoryIsRootOfAMountedVolume(std::string_view path) const;
    bool pathIsPartOfSpotlightFolder(std::string_view path) const;
    // The target of a symbolic link, chains followed; otherwise the path itself.
    std::string resolvePath(const std::string& path) const;

    // Other.
    std::string generateUUID() const;
    // The item's icon from the desktop's icon themes (KRVItemIcon); null when there is none.
    std::shared_ptr<PixelBuffer> imageForItemAtPath(const std::string& path) const;
    // "%.2f %@" of the size in KB, MB, GB or TB (decimal units).
    static std::string fileSizeDescriptionFromRawSize(int64_t bytes);
    static std::string fileCopySpeedDescriptionFromPerSecondSpeed(double bytesPerSecond);

    // Search.
    std::optional<std::string> firstFileMatchingPattern(std::string_view pattern,
                                                        const std::string& folder) const;
    bool fileSystemPathContainingSubPathSequence(std::string_view sequence,
                                                 const std::optional<std::string>& extension,
                                                 const std::string& folder,
                                                 bool sequenceRepresentsAnIntermediateDirectory,
                                                 bool ignoreHiddenPaths) const;
    bool directoryPathHasFilesContainingSubPath(const std::string& folder, std::string_view subPath,
                                                bool subPathIsSuffix,
                                                const std::optional<std::string>& extension) const;

    // Listings (full paths).
    std::vector<std::string> sourceFilesAtDirectory(const std::string& folder, bool recursiveSearch = true,
                                                    bool ignoreHiddenFiles = true,
                                                    bool ignoreSpotlightFiles = true) const;
    std::vector<std::string> sourceFilesAtDirectory(const std::string& folder, uint64_t& numberOfFiles,
                                                    uint64_t& sizeOfFiles) const;
    std::vector<std::string> sourceFilesAtDirectory(const std::string& folder, bool countDirectories,
                                                    uint64_t& numberOfFiles, uint64_t& sizeOfFiles) const;
    std::vector<std::string> fullFileSystemPathsForContentsOfDirectoryAtPath(const std::string& folder,
                                                                             bool ignoreHiddenFiles) const;
    void uncoverFileSystemPathsForContentsOfDirectoryAtPath(const std::string& folder, bool ignoreHiddenFiles,
                                                            std::vector<std::string>* files,
                                                            std::vector<std::string>* directories) const;
    std::vector<std::string> subDirectoriesAtDirectory(const std::string& folder) const;

    // Counting and sizes.
    int32_t numberOfFilesAtDirectory(const std::string& folder) const;
    uint64_t numberOfBytesAtDirectory(const std::string& folder) const;
    // Sum of the sizes of every regular file beneath the folder, hidden ones included.
    uint64_t fastFolderSizeAtFSRef(const std::string& folder) const;

    // Ordering; equal keys keep their input order.
    std::vector<std::string>
    orderFilePathsByAscendingNumericValue(const std::vector<std::string>& paths) const;
    std::vector<std::string> orderFilePathsByCreationDate(const std::vector<std::string>& paths) const;

    // Removal.
    bool removeContentsAtPath(const std::string& path) const;
    bool clearDirectoryContents(const std::string& folder) const;
    void removeDirectoriesAtPath(const std::string& folder) const;

    // Copy checks; names compare without regard to ASCII case, as on card file systems.
    bool
    pathToReplicateIsClearOfNoneConventionNamingConfilictsForSource(const std::string& source,
                                                                    const std::string& destination) const;
    bool pathToReplicateIsClearOfNoneConventionNamingConfilictsForSources(
            const std::optional<std::vector<std::string>>& sources, const std::string& destination) const;

    // Single files.
    bool filePathIsASymbolicLink(const std::string& path) const;
    bool isSymbolicLinkAtLocationAbsolute(const std::string& path) const;
    uint64_t sizeOfFileAtPath(const std::string& path) const;
    bool sizeOfFileAtPathEqualsSizeAtPath(const std::string& a, const std::string& b) const;
    // Compares the contents with the "cmp" program.
    bool bytesForFileAtPath(const std::string& a, const std::string& b) const;
    // The last byteRun bytes; nullopt when the file cannot be read or is shorter.
    std::optional<std::string> lastBytesinFile(const std::string& path, uint64_t byteRun) const;
    uint64_t freeSpaceAtPath(const std::string& path) const;
    std::optional<uint64_t> spaceRemainingAtDirectory(const std::string& folder) const;
    uint32_t directoryPosixPermissionsForPath(const std::string& path) const;
    bool filePathHasWritePermissions(const std::string& path) const;
    static bool filePathHasReadPermissions(const std::string& path);
    // Names without a namespace are read from the "user." namespace.
    std::optional<std::string> valueForExtendedAttribute(const std::string& attribute,
                                                         const std::string& path);

    // Locks: the immutable file flag, set or cleared on the item and everything beneath it.
    bool lockItemAtPath(const std::string& path) const;
    bool unlockFile(const std::string& path) const;
    bool unlockDirectory(const std::string& path) const;

    // Volumes and drives (see KRVVolumes).
    std::vector<std::string> removableDrives() const { return KRVVolumes::removableDrives(); }
    std::vector<std::string> localVolumes() const { return KRVVolumes::localVolumes(); }
    bool driveIsRemovable(const std::string& path) const { return KRVVolumes::driveIsRemovable(path); }
    std::vector<std::string> allMountedVolumeURLs() const { return KRVVolumes::allMountedVolumeURLs(); }
    std::vector<std::string> allMountedVolumes() const { return KRVVolumes::allMountedVolumes(); }
    bool volumeMountedAtPath(const std::optional<std::string>& path) const
    {
        return KRVVolumes::volumeMountedAtPath(path);
    }
    uint64_t diskNumberForPath(const std::string& path) const { return KRVVolumes::diskNumberForPath(path); }
    std::optional<Dictionary> diskArbitrationAttributesForURL(const std::string& volume) const
    {
        return KRVVolumes::diskArbitrationAttributesForURL(volume);
    }
    std::optional<std::string> uuidForDiskRepresentingURL(const std::string& volume) const
    {
        return KRVVolumes::uuidForDiskRepresentingURL(volume);
    }
    bool removableDriveHasFilesContainingSubPath(const std::string& drive, const std::string& subPath,
                                                 bool subPathIsSuffix,
                                                 const std::optional<std::string>& extension) const
    {
        return KRVVolumes::removableDriveHasFilesContainingSubPath(*this, drive, subPath, subPathIsSuffix,
                                                                   extension);
    }
    bool removeSpotlightFilesFromDriveAtPath(const std::string& drive) const
    {
        return KRVVolumes::removeSpotlightFilesFromDriveAtPath(drive);
    }
    bool ejectDrive(const std::string& volumeName) const { return KRVVolumes::ejectDrive(volumeName); }
    std::optional<std::string> renameDrive(const std::string& newName, const std::string& oldName) const
    {
        return KRVVolumes::renameDrive(*this, newName, oldName);
    }
    std::optional<double> systemOffloadRateForPathInMegaBytesPerSecond(const std::string& path) const
    {
        return KRVVolumes::systemOffloadRateForPathInMegaBytesPerSecond(path);
    }

    // Disk images (see KRVDiskImages).
    bool mountDMGLocatatedAt(const std::string& image, const std::optional<std::string>& mountPoint) const
    {
        return KRVDiskImages::mountDMGLocatatedAt(image, mountPoint);
    }
    std::optional<std::string> createDiskImageForDirectoryAtPath(const std::string& source,
                                                                 const std::string& name,
                                                                 const std::string& outputFolder,
                                                                 const std::string& volumeName) const
    {
        return KRVDiskImages::createDiskImageForDirectoryAtPath(source, name, outputFolder, volumeName);
    }
    // The volume is named after the image name's last component.
    std::optional<std::string> createDiskImageForDirectoryAtPath(const std::string& source,
                                                                 const std::string& name,
                                                                 const std::string& outputFolder) const
    {
        return KRVDiskImages::createDiskImageForDirectoryAtPath(source, name, outputFolder,
                                                                PosixPathText::lastPathComponent(name));
    }
    // /x/Card makes /x/Card.dmg with the volume name Card.
    std::optional<std::string> createDiskImageForDirectoryAtPath(const std::string& folder) const
    {
        return createDiskImageForDirectoryAtPath(folder, PosixPathText::lastPathComponent(folder),
                                                 PosixPathText::deletingLastPathComponent(folder));
    }
    std::optional<std::string> createDiskImageAtDirectory(const std::string& folder, const std::string& name,
                                                          uint64_t size) const
    {
        return KRVDiskImages::createDiskImageAtDirectory(folder, name, size);
    }

    // Most bytes lastBytesinFile hands back.
    static constexpr uint64_t kMaxByteRun = 256ull << 20;

private:
    std::mutex attributeMutex_;
};

} // namespace pellix
