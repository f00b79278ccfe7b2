#pragma once
// The recognition of the whole archive: queues every document whose text is still missing and
// follows the recognition's progress, with an estimate of the time left, until the backlog is
// done or the user stops it. The work itself is the recognition's worker (its threads), which
// goes on when this screen is closed and after the program is started again; a stop takes the
// documents not yet begun out of the queue, and starting again queues what is still missing.

#include <QElapsedTimer>
#include "ui/MarcoUtilidad.h"

class QLabel;
class QPushButton;
class QTimer;

class MReconocer : public MarcoUtilidad {
  Q_OBJECT
 public:
  explicit MReconocer(QWidget* parent = nullptr);

  // Queues the backlog and follows it. False when nothing could be queued (told to the user).
  bool Iniciar();
  // Takes the unbegun documents out of the queue.
  void Parar() override;
  // Reads the queue again and shows where the work is.
  void Actualizar();

  bool Trabajando() const { return m_trabajando; }
  QString TextoProgreso() const;
  QString TextoTiempo() const;

 protected:
  void Medir(QWidget* marco) override;
  QWidget* FocoInicial() override;

 private:
  void PonerTrabajando(bool trabajando);

  QLabel* m_lExplicacion;
  QLabel* m_nProgreso;
  QLabel* m_nTiempo;
  QPushButton* m_bIniciar;
  QTimer* m_reloj;
  bool m_trabajando = false;
  qint64 m_total = 0;      // the backlog when the screen began following it
  qint64 m_pendientes = 0;
  qint64 m_inicio = -1;    // pending when the clock started
  QElapsedTimer m_tiempo;
};

// "1 h 5 min", "3 min 20 s", "40 s": a time left in the catalogue's words.
QString TextoDuracion(qint64 segundos);
