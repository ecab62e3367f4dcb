// The help window: shows the manual PDF made at build time. A missing or unreadable manual
// leaves the window empty.
#pragma once

#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfView;

namespace pellix {

class PXPHelpWindow : public QWidget {
    Q_OBJECT
public:
    // The manual's file name, beside the executable or in the build tree.
    static constexpr const char* kManualFileName = "Pellix 2 manual-final.pdf";

    explicit PXPHelpWindow(QWidget* parent = nullptr);

    // The manual beside the executable when there is one, else the one the build made;
    // empty when neither exists.
    static QString defaultManualPath();
    // Shows the PDF at the path; false (the view left empty) when it cannot be opened.
    bool loadTheHelpFile(const QString& path = defaultManualPath());
    // Brings the window to the front without taking the keyboard focus.
    void openTheHelpFile();

    QPdfDocument* document() const { return document_; }
    QPdfView* helpPDFView() const { return view_; }

private:
    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
};

} // namespace pellix
