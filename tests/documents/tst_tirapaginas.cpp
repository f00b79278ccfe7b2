// The page strip's pictures are made on the strip's own thread: when the document changes, the
// pictures asked for the one before and not started are never made (their pages never read),
// and the strip's end waits for the picture being made, so that nothing reads the document's
// pages once the strip is gone.

#include <QSemaphore>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "documents/TiraPaginas.h"

namespace {

constexpr QSize Tamano{72, 96};

// A source that counts its reads and holds the first one until told.
struct FuenteRetenida {
  std::atomic<int> lecturas{0};
  std::atomic<bool> acabada{false};
  QSemaphore empezada, seguir;
  FuenteMiniatura Fuente() {
    return [this](int, const QSize& t) {
      if (lecturas++ == 0) {
        empezada.release();
        seguir.acquire();
      }
      QImage i(t, QImage::Format_RGB32);
      i.fill(Qt::blue);
      acabada = true;
      return i;
    };
  }
};

void PedirTodas(ModeloMiniaturas& m) {
  for (int i = 0; i < m.Total(); ++i) m.data(m.index(i), Qt::DecorationRole);
}

}  // namespace

class TstTiraPaginas : public QObject {
  Q_OBJECT

 private slots:
  void otroDocumentoDejaLasPedidas() {
    ModeloMiniaturas modelo;
    FuenteRetenida primera;
    modelo.Poner(10, primera.Fuente(), Tamano);
    PedirTodas(modelo);
    // The pictures are asked for once the page turns stop; the first is then being made, and
    // nine wait behind it.
    QTRY_VERIFY(primera.lecturas.load() > 0);
    primera.empezada.acquire();
    std::atomic<int> segunda{0};
    modelo.Poner(3, [&segunda](int, const QSize& t) {
      ++segunda;
      QImage i(t, QImage::Format_RGB32);
      i.fill(Qt::red);
      return i;
    }, Tamano);
    primera.seguir.release();
    PedirTodas(modelo);
    QTRY_VERIFY(modelo.Hecha(0) && modelo.Hecha(1) && modelo.Hecha(2));
    modelo.Esperar();
    QCOMPARE(primera.lecturas.load(), 1);
    QCOMPARE(segunda.load(), 3);
  }

  void finEsperaLaQueSeHace() {
    auto modelo = std::make_unique<ModeloMiniaturas>();
    FuenteRetenida fuente;
    modelo->Poner(5, fuente.Fuente(), Tamano);
    PedirTodas(*modelo);
    QTRY_VERIFY(fuente.lecturas.load() > 0);
    fuente.empezada.acquire();
    // Let go a moment after the model starts to go.
    std::thread soltar([&] {
      QThread::msleep(100);
      fuente.seguir.release();
    });
    modelo.reset();
    QVERIFY(fuente.acabada);
    soltar.join();
    QCOMPARE(fuente.lecturas.load(), 1);
  }
};

QTEST_MAIN(TstTiraPaginas)
#include "tst_tirapaginas.moc"
