// The name a snapshot is saved under in the Desktop folder: a name of the product, the clip's
// title, the displayed time and the wall-clock date and time (DesktopFiles writes it).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace pellix {

class PXPSnapshotFile {
public:
    // "Pellix  Snap Shot-TITLE-TIME-%Y-%m-%d at %I.%M.%S %p.png": the title without its
    // extension, every ":" of the time text as "-", the date and time local.
    static std::string fileName(const std::string& windowTitle, const std::string& timeText,
                                std::chrono::system_clock::time_point now);
};

} // namespace pellix
