// The table of reader families, one row each, in discovery order of their own recognisers.
// Recognition orders its decoders by it, the application picks a clip's family from it and the
// engine configures a player from the family's route. A new family is a folder under readers/
// and one row here.
#pragma once

#include "readers/ReaderFamily.h"

#include <memory>
#include <string>
#include <vector>

namespace pellix {

class ReaderFamilies {
public:
    ReaderFamilies() = delete;

    static const std::vector<ReaderFamily>& all();
    static const ReaderFamily& of(ReaderFamilyID id);
    // The family whose probes or played utilities include the utility of this name; null for none.
    static const ReaderFamily* recognisedBy(const std::string& utilityName);
    // A new file pipeline of the family (null for a folder family).
    static std::shared_ptr<AVMAssetFileIOPipeline> filePipelineOf(ReaderFamilyID id);
};

} // namespace pellix
