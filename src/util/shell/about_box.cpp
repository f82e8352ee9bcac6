/*
 * Builds the about dialog from its form, and its back button accepts it. Each time the dialog is
 * shown, it renders the picture at the label's minimum size and the screen's pixel ratio, then
 * writes the version.
 */
#include "util/shell/about_box.h"

#include "ui_about_box.h"
#include "util/shell/pictures.h"
#include "util/shell/version.h"

namespace zev::util {

TFSobre::TFSobre(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFSobre>()) {
    m_ui->setupUi(this);
    connectSignals();
}

TFSobre::~TFSobre() = default;

void TFSobre::showEvent(QShowEvent* event) {
    m_ui->picture->setPixmap(
        renderPicture(kAboutPicture, m_ui->picture->minimumSize(), devicePixelRatio()));
    m_ui->version->setText(QStringLiteral("Versão ") + programVersion());
    QDialog::showEvent(event);
}

void TFSobre::connectSignals() {
    connect(m_ui->back, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace zev::util
