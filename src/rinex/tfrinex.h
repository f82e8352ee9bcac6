// TFRinex: the progress window of a RINEX export ("Exportando arquivo para Rinex 2"): the RINEX
// version with the RINEX 3 naming, the log's path, the epoch counter, a progress bar and
// "Cancela". It is the conversion's progress object; the conversion runs on the window's thread
// and lets the window handle its input as it goes. The version shown is the one being written;
// a change is remembered at once (export_choice.h) for the exports that follow.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <memory>

#include "rinex/entry_window.h"
#include "rinex/export_choice.h"

namespace Ui {
class TFRinex;
}

class TFRinex : public QWidget, public zev::rinex::EntryWindow {
    Q_OBJECT

  public:
    explicit TFRinex(QWidget* parent = nullptr);
    ~TFRinex() override;

    std::string chooseLog() override;
    // Centred on the screen.
    void start(const std::string& logPath) override;
    void finish() override;

    void percentDone(int percent) override;
    void epochCounted(std::uint32_t count) override;
    bool cancelRequested() override;

  private slots:
    void handleCancel();
    void handleChoiceChanged();

  private:
    void showChoice(const zev::rinex::ExportChoice& choice);
    void processPendingInput();

    std::unique_ptr<Ui::TFRinex> m_ui;
    bool m_cancelled = false;
    std::uint32_t m_epochs = 0;
    QElapsedTimer m_sinceInput;
};
