// The about box: the product's name, a picture and the program's version.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFSobre;
}

namespace zev::util {

class TFSobre : public QDialog {
    Q_OBJECT

  public:
    explicit TFSobre(QWidget* parent = nullptr);
    ~TFSobre() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void connectSignals();

    std::unique_ptr<Ui::TFSobre> m_ui;
};

}  // namespace zev::util
