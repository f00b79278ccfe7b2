/*
 * Recognises one image on a temporary thread and compares the process's thread counts around it;
 * every early exit leaves -1.
 */
#include "recognition/HilosReconocimiento.h"

#include <QFile>
#include <thread>

#include "platform/Proceso.h"
#include "recognition/PaginaTexto.h"

int HilosPorPagina(const QString& fichero) {
  QFile f(fichero);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray datos = f.readAll();
  int hilos = -1;
  std::thread pagina([&] {
    Reconocedor reconocedor;
    if (!reconocedor.Iniciar()) return;
    // Taken after Iniciar, so threads already running then are left out: 5 before and 8 after give
    // 4.
    const int antes = HilosProceso();
    QList<TextoPagina> paginas;
    if (ReconocerImagen(reconocedor, datos, paginas) != FinReconocimiento::Hecho) return;
    if (paginas.isEmpty() || paginas.first().Motivo != MotivoSinTexto::Ninguno) return;
    const int despues = HilosProceso();
    // The page's own thread was counted before already.
    if (antes > 0 && despues > 0) hilos = 1 + despues - antes;
  });
  // The lambda holds hilos and datos by reference, so it must finish before either goes away.
  pagina.join();
  return hilos;
}
