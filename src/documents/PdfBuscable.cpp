#include "documents/PdfBuscable.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <memory>

#include "base/Estado.h"
#include "platform/ReconocimientoTexto.h"
#include "printing/Impresora.h"
#include "ui/Mensajes.h"

// The compaction's stop button, in its words.
DialogoPdfBuscable::DialogoPdfBuscable(QWidget* parent)
    : DialogoTrabajo({"DPdfBuscable", Traduccion.SustMen(101, 57), Traduccion.SustMen(101, 58),
                      Traduccion.SustMen(101, 59), Traduccion.SustMen(5, 6), "BarraProgreso",
                      "BParar"},
                     parent) {}

bool SacarPdfBuscable(const QString& FicheroImagen, const QString& Destino, QWidget* ventana) {
  DialogoPdfBuscable dialogo(ventana ? ventana : QApplication::activeWindow());
  std::atomic<bool> parar{false};
  QObject::connect(&dialogo, &DialogoTrabajo::Parar, &dialogo, [&parar] { parar = true; });

  EstadoReconocimiento estado = EstadoReconocimiento::Fallido;
  dialogo.Ejecutar([&] {
    // An engine of its own: it belongs to the thread that uses it, and the languages' data is
    // loaded while the window is already up.
    Reconocedor reconocedor;
    int mostrado = -1;
    estado = reconocedor.PdfBuscable(FicheroImagen, Destino, [&](int porcentaje) {
      // Only a change of the share done goes to the window: the engine asks before every word.
      if (porcentaje != mostrado) {
        mostrado = porcentaje;
        QMetaObject::invokeMethod(
            &dialogo,
            [&dialogo, porcentaje] { dialogo.PonerProgreso(porcentaje < 1 ? -1 : porcentaje); },
            Qt::QueuedConnection);
      }
      return !parar.load();
    });
  });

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
