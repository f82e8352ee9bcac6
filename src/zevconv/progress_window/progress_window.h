// The small window that shows a conversion's progress: a text line and a 0 to 100 bar.
// The library runs no event loop of its own: the window is created, repainted and destroyed
// on the caller's thread during the conversion call.
#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <memory>
#include <string_view>

#include "zevconv/progress_window/conversion_progress.h"

namespace Ui {
class VProgressBarZEV;
}

namespace zev::conv {

inline constexpr QSize kProgressWindowSize{320, 90};

// The top-left corner that centres a window of `window` size on a screen of `screen` size.
QPoint CentredOrigin(QSize screen, QSize window);

// Makes sure windows can be made on the calling thread: the process runs a QApplication and
// this is its thread. Raises VXProgressBarZEVException ("Can't register VProgressBarZEV class")
// otherwise, where making a widget would end the process.
class VProgressBarZEVInit {
  public:
    VProgressBarZEVInit();
};

class VProgressBarZEV : public QWidget, public VWaitAbstract {
    Q_OBJECT

  public:
    // Shows the window centred on the primary screen; raises VXProgressBarZEVException ("Can't
    // create window") when there is no screen.
    explicit VProgressBarZEV(const VProgressBarZEVInit& registration);
    ~VProgressBarZEV() override;

    // Sets the text line.
    void SetText(std::string_view text);

    QString text() const;
    int progress() const;

  private:
    void showTitle(std::string_view text) override;
    void showProgress(int percent) override;

    std::unique_ptr<Ui::VProgressBarZEV> m_ui;
};

}  // namespace zev::conv
