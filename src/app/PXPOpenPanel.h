// The open panel: picks clip files and camera-card folders alike. Double-clicking a folder
// enters it; choosing a folder and pressing Open picks the folder itself.
#pragma once

#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace pellix {

class PXPOpenPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit PXPOpenPanel(QWidget* parent = nullptr);

    // Runs the panel modally; the first chosen item, or nothing when cancelled.
    std::optional<std::filesystem::path> runModal();

public slots:
    void accept() override;
};

} // namespace pellix
