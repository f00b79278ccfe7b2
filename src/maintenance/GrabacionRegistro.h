#pragma once
// The save of one record of a maintenance screen, apart from the screen: the key (typed, shown
// or drawn from the table's counter), the check of the stored row, the insert or update built
// from the fields' texts, and the transaction around them.
//
// Nothing here opens a window (the counter a screen gives may: it runs before the save's
// transaction opens). However a save ends, the main database's transaction and write
// lock are given back before Grabar answers, so the screen may then show what it likes while
// the other workstations go on. What went wrong is in the answer, and its report where
// MostrarErrores finds it (the shared connection's list or the current run-time error).

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

// What one save writes.
struct DatosGrabacion {
  int TipoOper = 0;      // 0 a new record, 1 the record shown
  QString Tabla;         // table of the record
  QString CampoClave;    // key field
  qint16 TipoClave = 0;  // kind of key: 2 date, 3 text, any other a number
  QStringList Campos;    // table fields saved
  QStringList Textos;    // the text shown for each field of Campos, in the same order
  // The key: a new record's as typed ("" draws the counter's next number), the shown record's
  // as the screen holds it.
  QString TextoClave;
  // A change: the stored row (every field, in the table's order) as it was shown. The change is
  // written only over that same row, so that what another user saved meanwhile is never
  // overwritten unseen.
  QVariantList FilaMostrada;
};

enum class EstadoGrabacion {
  Grabado,
  // The report is recorded (the engine's errors in the shared connection's list, or the
  // current run-time error: a name that may not go into a statement, a key that is no key of
  // its kind, a field the table lacks, a text its field cannot hold).
  Fallida,
  // The counter the screen gave drew no number, and has told the user why.
  ContadorFallido,
  // Another workstation held the counter through every retry; nothing is recorded.
  ContadorOcupado,
  // The opening hook failed and has told the user why itself; nothing more is to be shown.
  InicioRechazado,
  // A change found its record gone.
  RegistroBorrado,
  // A change found its record no longer as it was shown.
  RegistroCambiado,
  // Another workstation's save held the record (a server locks the rows a save writes, not
  // the whole archive) past the short wait; nothing is written, the errors are cleared.
  RegistroOcupado,
};

struct ResultadoGrabacion {
  EstadoGrabacion Estado = EstadoGrabacion::Fallida;
  // Saved: the record's key as a screen shows it ("7" for a number typed "007").
  QString Clave;
  bool Grabado() const { return Estado == EstadoGrabacion::Grabado; }
};

class GrabacionRegistro {
 public:
  // Opens the save's transaction. False with the errors in the shared connection's list, or
  // with the list empty when it has told the user why itself.
  using Inicio = std::function<bool()>;
  // Inside the transaction, with the values by lower-case field name: may add or change values
  // or store what goes with the record. False fails the save, with the engine's errors in the
  // shared connection's list or its own report recorded (base/Errores.h): the lock is still
  // held, so it shows nothing.
  using Complemento = std::function<bool(QVariantMap& valores)>;
  // A new record's number was drawn from the counter (given as text), before the transaction
  // opens: the number is spent whatever the save does next.
  using AvisoClave = std::function<void(const QString& clave)>;
  // Draws a new record's number: -1 on failure, with *ocupado true when another workstation
  // kept the counter's lock, else having told the user why (SiguienteContador, which may ask
  // for a table's first number). Without one, the counter's next number is taken without a
  // word, a table without a counter starting at 1, and a failure is recorded.
  using Contador = std::function<qint32(const QString& tabla, bool* ocupado)>;

  explicit GrabacionRegistro(DatosGrabacion datos);

  // Without one, the transaction is a write transaction that waits as ordinary statements do.
  void PonerInicio(Inicio inicio) { m_inicio = std::move(inicio); }
  void PonerComplemento(Complemento complemento) { m_complemento = std::move(complemento); }
  void PonerAvisoClave(AvisoClave aviso) { m_avisoClave = std::move(aviso); }
  void PonerContador(Contador contador) { m_contador = std::move(contador); }

  // Writes the record through the shared connection. A new record with an empty key takes the
  // counter's next number first (the counter takes and releases the write lock itself, before
  // this save's transaction opens). A new record
  // with a field Usuario stores 0 in it, a field Fecha gets today's date in either case. On any
  // failure nothing of the record is stored and no transaction is left open.
  ResultadoGrabacion Grabar();

 private:
  ResultadoGrabacion Fallo(EstadoGrabacion estado);
  ResultadoGrabacion FalloEscritura();

  DatosGrabacion m_datos;
  Inicio m_inicio;
  Complemento m_complemento;
  AvisoClave m_avisoClave;
  Contador m_contador;
};
