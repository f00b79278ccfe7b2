// The priority recognition runs at: below the window and other interactive work, and still
// given its share next to other background work (a thread in the idle class was not).

#include <QtTest>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "platform/Proceso.h"

namespace {

struct Planificacion {
  int Politica = -1;
  int Nice = -100;
};

Planificacion DeEsteHilo() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
  return {::sched_getscheduler(0), errno == 0 ? nice : -100};
}

}  // namespace

class TstProceso : public QObject {
  Q_OBJECT

 private slots:
  // The thread that lowers itself, and the threads it then starts (the recognition engine's
  // own), run in batch at nice 19; the thread that started it is left as it was.
  void prioridadBajaSinInanicion() {
    const Planificacion antes = DeEsteHilo();
    Planificacion bajado, heredado;
    std::thread([&] {
      BajarPrioridadHilo();
      bajado = DeEsteHilo();
      std::thread([&] { heredado = DeEsteHilo(); }).join();
    }).join();
    QCOMPARE(bajado.Politica, SCHED_BATCH);
    QCOMPARE(bajado.Nice, 19);
    QCOMPARE(heredado.Politica, SCHED_BATCH);
    QCOMPARE(heredado.Nice, 19);
    const Planificacion despues = DeEsteHilo();
    QCOMPARE(despues.Politica, antes.Politica);
    QCOMPARE(despues.Nice, antes.Nice);
  }
};

QTEST_GUILESS_MAIN(TstProceso)
#include "tst_proceso.moc"
