// A table that draws no background of its own, so that the window behind it shows through.
// Read-only, whole rows selected, no row numbers.
#pragma once

#include <QTableWidget>

namespace pellix {

class PXPTransparentTableView : public QTableWidget {
    Q_OBJECT
public:
    explicit PXPTransparentTableView(QWidget* parent = nullptr);
};

} // namespace pellix
