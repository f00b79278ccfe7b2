/*
 * Asks for a passphrase and closes with success only when the caller's check accepts it. Aceptar
 * reads the field, runs the check and keeps the box open after a refusal; a good passphrase moves
 * to m_frase before done() empties the field. The caller sets the note and the remember option
 * before exec(), and afterwards takes the passphrase with TomarFrase.
 */
#include "app/FClaveArchivo.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "base/Estado.h"
#include "platform/db/ClaveCifrado.h"
#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"

namespace {

// The catalogue's number for this box, used both for its messages and for its captions.
constexpr int kForm = 311;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

}  // namespace

FClaveArchivo::FClaveArchivo(const QString& nombreArchivo, Comprobacion comprobar,
                             QWidget* parent)
    : QDialog(parent), m_comprobar(std::move(comprobar)) {
  setObjectName(QStringLiteral("FClaveArchivo"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  m_lExplicacion = new QLabel(M(6).arg(nombreArchivo), this);
  m_lExplicacion->setObjectName(QStringLiteral("LExplicacion"));
  m_lExplicacion->setWordWrap(true);
  m_lAviso = new QLabel(this);
  m_lAviso->setObjectName(QStringLiteral("LAviso"));
  m_lAviso->setWordWrap(true);
  m_lAviso->setFrameShape(QFrame::StyledPanel);
  m_lAviso->setMargin(6);
  // Takes no room in the layout until PonerAviso gives it a text.
  m_lAviso->hide();
  m_lClave = new QLabel(this);
  m_lClave->setObjectName(QStringLiteral("LClave"));
  m_tClave = new QLineEdit(this);
  m_tClave->setObjectName(QStringLiteral("TClave"));
  m_tClave->setEchoMode(QLineEdit::Password);
  // No input method guesses at a key, and no word of it goes to a dictionary.
  m_tClave->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  m_lClave->setBuddy(m_tClave);
  m_chRecordar = new QCheckBox(this);
  m_chRecordar->setObjectName(QStringLiteral("ChRecordar"));
  m_chRecordar->setChecked(true);
  m_bAceptar = new QPushButton(this);
  m_bAceptar->setObjectName(QStringLiteral("BAceptar"));
  m_bAceptar->setDefault(true);
  m_bCancelar = new QPushButton(this);
  m_bCancelar->setObjectName(QStringLiteral("BCancelar"));
  for (QPushButton* b : {m_bAceptar, m_bCancelar}) b->setMinimumWidth(100);

  auto* campo = new QHBoxLayout;
  campo->addWidget(m_lClave);
  campo->addWidget(m_tClave, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bAceptar);
  botones->addWidget(m_bCancelar);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(m_lExplicacion);
  capa->addWidget(m_lAviso);
  capa->addLayout(campo);
  capa->addWidget(m_chRecordar);
  capa->addStretch(1);
  capa->addLayout(botones);
  setTabOrder(m_tClave, m_chRecordar);
  setTabOrder(m_chRecordar, m_bAceptar);
  setTabOrder(m_bAceptar, m_bCancelar);

  // The labels and buttons were created without text, so their captions are loaded once they all
  // exist.
  Traduccion.CargarIniciales(kForm, this);
  setWindowTitle(TituloConAyuda(M(1)));
  PonerContextoAyuda(this, AyudaClaveInicio);
  setMinimumWidth(460);

  connect(m_bAceptar, &QPushButton::clicked, this, &FClaveArchivo::Aceptar);
  connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
  m_tClave->setFocus();
}

// Covers a passphrase that was accepted but never taken.
FClaveArchivo::~FClaveArchivo() { bd::cifrado::Borrar(m_frase); }

void FClaveArchivo::PonerAviso(const QString& aviso) {
  m_lAviso->setText(aviso);
  m_lAviso->setVisible(!aviso.isEmpty());
}

// Allowing it also ticks the box, so a later call overrides what the user chose.
void FClaveArchivo::PermitirRecordar(bool permitir) {
  m_chRecordar->setEnabled(permitir);
  m_chRecordar->setChecked(permitir);
}

// Leaves m_frase empty: a second call returns an empty text, and wiping the passphrase is from
// then on the caller's task.
QString FClaveArchivo::TomarFrase() {
  return std::exchange(m_frase, QString());
}

bool FClaveArchivo::Recordar() const { return m_chRecordar->isEnabled() && m_chRecordar->isChecked(); }

void FClaveArchivo::Aceptar() {
  QString frase = m_tClave->text();
  // An empty field never reaches the check.
  if (frase.isEmpty()) {
    Mensaje(M(8), QMessageBox::Information, M(1));
    m_tClave->setFocus();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Without a check function no passphrase is accepted. The busy cursor covers just this call and
  // is gone before a message box opens.
  const bool buena = m_comprobar && m_comprobar(frase);
  QApplication::restoreOverrideCursor();
  if (!buena) {
    // The local copy is wiped, but the field keeps its text, selected, so that typing replaces it.
    bd::cifrado::Borrar(frase);
    Mensaje(M(7), QMessageBox::Warning, M(1));
    m_tClave->selectAll();
    m_tClave->setFocus();
    return;
  }
  // A passphrase from an earlier run of the same box may still be here.
  bd::cifrado::Borrar(m_frase);
  // Has to come before accept(), which goes through done() and clears the field.
  m_frase = std::move(frase);
  accept();
}

void FClaveArchivo::done(int r) {
  // The field's text is dropped as soon as the box closes, whichever way.
  m_tClave->clear();
  QDialog::done(r);
}
