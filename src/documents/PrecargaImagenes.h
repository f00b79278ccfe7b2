#pragma once
// The images of the documents next to the one shown, read out of their volumes and decoded for
// the viewer on a thread of their own while the user looks at the current one, so that stepping
// with << and >> finds the next picture ready instead of reading and decoding it then.
//
// What was prepared is used only while it is still true: the volume's stamp must be the one it
// was read under (no change to the volume since, by this or any other workstation) and the box
// the size it was fitted to. At most the documents last asked for are held, so memory stays
// bounded however long the user browses.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "documents/VisorDocumento.h"
#include "platform/db/ConexionesGuardadas.h"
#include "volumes/VolumenesImagen.h"

class PrecargaImagenes : public QObject {
  Q_OBJECT
 public:
  // A document's image as read and decoded ahead.
  struct Imagen {
    QString Codigo;
    QString Volumen;  // the volume's full path
    LecturaImagen Lectura = LecturaImagen::NoDisponible;
    QByteArray Datos;  // the image's bytes, for printing and export
    bd::Sello Sello;   // of the volume when the bytes were read
    ImagenPreparada Preparada;
  };
  struct Peticion {
    QString Codigo;
    QString Volumen;
    bool operator==(const Peticion&) const = default;
  };

  explicit PrecargaImagenes(QObject* parent = nullptr);
  ~PrecargaImagenes() override;

  // Prepares these documents for a box of `caja` twips on a screen of that ratio, in order,
  // and forgets everything else prepared or waiting but `conservar` (the one shown, kept by
  // Guardar, which is not prepared again).
  void Anticipar(const QList<Peticion>& documentos, const QSize& caja, qreal escala,
                 const Peticion& conservar = {});
  // The document prepared ahead, when it was asked for, for this box, and its volume has not
  // changed since; waits while it is being prepared right now. Taken out of the store.
  std::optional<Imagen> Tomar(const QString& codigo, const QString& volumen, const QSize& caja,
                              qreal escala);
  // Keeps a document just shown as prepared, so that going back to it needs no new work.
  void Guardar(Imagen imagen);
  // Waits until nothing asked for is still being prepared.
  void Esperar();
  // Drops everything and waits for the work in hand to end.
  void Vaciar();

  // Reads and prepares one document now, on the calling thread; `nombre` names the picture in
  // messages.
  static Imagen Preparar(const Peticion& p, const QSize& caja, qreal escala,
                         const QString& nombre);

 struct Estado;  // shared with the workers, inside the implementation

 private:
  std::shared_ptr<Estado> d;
};
