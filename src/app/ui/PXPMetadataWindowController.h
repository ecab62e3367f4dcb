// The metadata window: the clip's metadata as a two-column list of labels and values, titled
// with the clip's file name. Each loaded dictionary replaces every row.
#pragma once

#include "app/ui/PXPMetadataPair.h"
#include "base/Dictionary.h"

#include <QWidget>

#include <vector>

namespace pellix {

class PXPTransparentTableView;

class PXPMetadataWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PXPMetadataWindowController(QWidget* parent = nullptr);

    // Replaces the rows and the window title; a dictionary without "Media File" changes
    // nothing. May be called from any thread: the work then moves to the window's thread.
    void loadMetadataDictionary(const Dictionary& metadata);

    const std::vector<PXPMetadataPair>& metadataPairs() const { return pairs_; }
    PXPTransparentTableView* tableView() const { return table_; }

private:
    void showMetadata(const Dictionary& metadata);

    PXPTransparentTableView* table_ = nullptr;
    std::vector<PXPMetadataPair> pairs_;
};

} // namespace pellix
