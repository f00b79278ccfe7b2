#include "documents/PdfBuscable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "base/Estado.h"
#include "platform/ReconocimientoTexto.h"
#include "printing/Impresora.h"
#include "ui/Mensajes.h"

DialogoPdfBuscable::DialogoPdfBuscable(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DPdfBuscable"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(Traduccion.SustMen(101, 57));
  m_nTexto = new QLabel(Traduccion.SustMen(101, 58), this);
  m_nTexto->setObjectName(QStringLiteral("NTexto"));
  m_nTexto->setWordWrap(true);
  m_barra = new QProgressBar(this);
  m_barra->setObjectName(QStringLiteral("BarraProgreso"));
  m_barra->setRange(0, 0);
  // The compaction's stop button, in its words.
  m_bParar = new QPushButton(Traduccion.SustMen(5, 6), this);
  m_bParar->setObjectName(QStringLiteral("BParar"));
  m_bParar->setAutoDefault(false);
  m_bParar->setMinimumWidth(90);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bParar);
  botones->addStretch(1);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(m_nTexto);
  capa->addWidget(m_barra);
  capa->addLayout(botones);
  setMinimumWidth(380);
  connect(m_bParar, &QPushButton::clicked, this, &DialogoPdfBuscable::reject);
}

void DialogoPdfBuscable::PonerProgreso(int porcentaje) {
  if (m_parado || porcentaje < 1) return;
  m_barra->setRange(0, 100);
  m_barra->setValue(qMin(porcentaje, 100));
}

void DialogoPdfBuscable::Terminar() {
  m_terminado = true;
  accept();
}

void DialogoPdfBuscable::reject() {
  if (m_terminado) {
    QDialog::reject();
    return;
  }
  if (m_parado) return;
  m_parado = true;
  m_bParar->setEnabled(false);
  m_nTexto->setText(Traduccion.SustMen(101, 59));
  m_barra->setRange(0, 0);
  emit Parar();
}

void DialogoPdfBuscable::closeEvent(QCloseEvent* e) {
  if (m_terminado) {
    QDialog::closeEvent(e);
    return;
  }
  e->ignore();
  reject();
}

bool SacarPdfBuscable(const QString& FicheroImagen, const QString& Destino, QWidget* ventana) {
  DialogoPdfBuscable dialogo(ventana ? ventana : QApplication::activeWindow());
  std::atomic<bool> parar{false};
  QObject::connect(&dialogo, &DialogoPdfBuscable::Parar, &dialogo, [&parar] { parar = true; });

  EstadoReconocimiento estado = EstadoReconocimiento::Fallido;
  std::unique_ptr<QThread> hilo(QThread::create([&] {
    // An engine of its own: it belongs to the thread that uses it, and the languages' data is
    // loaded while the window is already up.
    Reconocedor reconocedor;
    int mostrado = -1;
    estado = reconocedor.PdfBuscable(FicheroImagen, Destino, [&](int porcentaje) {
      // Only a change of the share done goes to the window: the engine asks before every word.
      if (porcentaje != mostrado) {
        mostrado = porcentaje;
        QMetaObject::invokeMethod(
            &dialogo, [&dialogo, porcentaje] { dialogo.PonerProgreso(porcentaje); },
            Qt::QueuedConnection);
      }
      return !parar.load();
    });
  }));
  QObject::connect(hilo.get(), &QThread::finished, &dialogo, &DialogoPdfBuscable::Terminar,
                   Qt::QueuedConnection);
  // The compaction's busy cursor while the work runs; the box that tells its end comes without.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  hilo->start();
  dialogo.exec();
  hilo->wait();
  QApplication::restoreOverrideCursor();

  const QString titulo = Traduccion.SustMen(0, 3);
  switch (estado) {
    case EstadoReconocimiento::Hecho:
      Mensaje(Traduccion.SustMen(101, 53), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return true;
    case EstadoReconocimiento::Parado:
      Mensaje(Traduccion.SustMen(101, 52), QMessageBox::Information, Traduccion.SustMen(0, 10));
      return false;
    case EstadoReconocimiento::SinDatosIdioma:
      Mensaje(Traduccion.SustMen(101, 60), QMessageBox::Critical, titulo);
      return false;
    case EstadoReconocimiento::ImagenInvalida:
      Mensaje(Traduccion.SustMen(101, 61), QMessageBox::Critical, titulo);
      return false;
    case EstadoReconocimiento::NoEscrito:
      Mensaje(Traduccion.SustMen(101, 62) + QLatin1Char('\n') + TextoFicheroNoEscribible(Destino),
              QMessageBox::Critical, titulo);
      return false;
    case EstadoReconocimiento::Fallido:
      break;
  }
  Mensaje(Traduccion.SustMen(101, 63), QMessageBox::Critical, titulo);
  return false;
}
