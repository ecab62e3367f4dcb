// The time-display pop-up of the transport panel: a light grey button listing the display
// types in the order of the delegate's entry indexes 0 to 5.
#pragma once

#include <QComboBox>

namespace pellix {

class PXPTimingPopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit PXPTimingPopUpButton(QWidget* parent = nullptr);

    // The entry titles, index 0 to 5: elapsed time, frame count, timecode, non-drop timecode,
    // drop-frame timecode, absolute frame number.
    static QStringList entryTitles();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pellix
