/*
 * Shows a two-item list and stores the chosen item's number as the dialog ends. Both done() and
 * closeEvent() call Guardar, and m_guardado lets just the first call write, since QDialog's own
 * closeEvent can lead on to done(). There is no way to cancel without storing.
 */
#include "app/FIdioma.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/RutinasCampos.h"
#include "base/Registro.h"

FIdioma::FIdioma(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FIdioma"));
  setWindowTitle(QStringLiteral("Escoger IDIOMA"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  m_cIdioma = new QComboBox(this);
  m_cIdioma->setObjectName(QStringLiteral("CIdioma"));
  m_cIdioma->setEditable(false);
  m_bAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  m_bAceptar->setObjectName(QStringLiteral("BAceptar"));
  m_bAceptar->setDefault(true);
  auto* capa = new QHBoxLayout(this);
  capa->addWidget(m_cIdioma, 1);
  capa->addWidget(m_bAceptar);
  setMinimumWidth(226);  // 3390 twips

  // Each list opens with its count, 2; after it Castellano pairs with 1 and Catalán with 0.
  LlenarCombo(m_cIdioma, {2, QStringLiteral("Castellano"), QStringLiteral("Catalán")}, {2, 1, 0});
  SeleccionarCombo(m_cIdioma, 1);
  connect(m_bAceptar, &QPushButton::clicked, this, &QDialog::accept);
  m_cIdioma->setFocus();
}

void FIdioma::Guardar() {
  if (m_guardado) return;
  m_guardado = true;
  GrabarClaveReg(QStringLiteral("Idioma"), DatoCombo(m_cIdioma));
}

// Accepting, Esc and the frame's close button all store the choice shown.
void FIdioma::done(int r) {
  Guardar();
  QDialog::done(r);
}

void FIdioma::closeEvent(QCloseEvent* e) {
  Guardar();
  QDialog::closeEvent(e);
}
