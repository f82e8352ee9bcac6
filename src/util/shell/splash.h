// The start-up splash: a borderless black window on top of the others, filled by a picture.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFEntrada;
}

namespace zev::util {

class TFEntrada : public QWidget {
    Q_OBJECT

  public:
    explicit TFEntrada(QWidget* parent = nullptr);
    ~TFEntrada() override;

    // Shows the splash centred on the screen of `over` (or the primary screen) and paints it at
    // once, before the caller goes on.
    void showCentred(const QWidget* over);

  private:
    std::unique_ptr<Ui::TFEntrada> m_ui;
};

}  // namespace zev::util
